// The walk of the folder search: walker, reader and sink on the caller's
// thread, or on several threads (parallel.hpp) with the same answer.
//
// A denied or vanished folder or file is passed over. One that the program
// could not look at (is_walk_failure: no descriptor or memory left) ends the
// search with the system's message at the point where one thread would have
// met it, so an answer never looks whole while part of the tree was not seen.
#include <algorithm>
#include <thread>

#include "host/search/matcher.hpp"
#include "host/search/parallel.hpp"
#include "host/search/reader.hpp"
#include "host/search/search.hpp"
#include "host/search/sink.hpp"
#include "host/search/walker.hpp"

namespace velnor::host {

namespace {

class OneThreadWalk final : public WalkVisitor {
 public:
  OneThreadWalk(const NeedleMatcher& matcher, std::vector<SearchHit>& hits, std::uint64_t& counted,
                bool plain)
      : searcher_(matcher, plain), sink_(hits), counted_(counted) {}

  WalkState check() override {
    return caps_reached(sink_.size(), counted_) ? WalkState::stop : WalkState::proceed;
  }
  WalkState file(FileJob job) override {
    file_hits_.clear();
    failure_ = searcher_.search(job, file_hits_, kSearchMaxHits);
    if (failure_ != 0) return WalkState::stop;
    return sink_.take(file_hits_);
  }

  // A file that could not be looked at comes before any later listing failure.
  int failure() const { return failure_; }

 private:
  FileSearcher searcher_;
  HitSink sink_;
  std::uint64_t& counted_;
  std::vector<SearchHit> file_hits_;
  int failure_ = 0;
};

}  // namespace

int search_walk(const std::string& root, const std::string& needle, const ExtensionFilter& filter,
                bool recursive, std::uint64_t& counted_files, std::vector<SearchHit>& hits,
                const WalkOptions& options) {
  NeedleMatcher matcher(needle);
  unsigned threads =
      options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  if (threads > 1)
    return walk_in_parallel(root, matcher, filter, recursive, counted_files, hits, threads, options.plain);
  OneThreadWalk walk(matcher, hits, counted_files, options.plain);
  const int listing_failure = walk_tree(root, filter, recursive, counted_files, walk);
  return walk.failure() != 0 ? walk.failure() : listing_failure;
}

}  // namespace velnor::host
