#pragma once
// Reading one file of the walk into its hits: the whole file read (within
// the size cap), passed over at once when its bytes cannot hold the needle,
// decoded and tested as text, and matched line by line.
#include <cstddef>
#include <string>
#include <vector>

#include "host/platform/dir_walk.hpp"
#include "host/search/hit.hpp"
#include "host/search/matcher.hpp"
#include "host/search/walker.hpp"

namespace velnor::host {

// One per thread: the buffers are kept from file to file.
class FileSearcher {
 public:
  // `plain`: every file decoded and every line lower-cased, no prefilter.
  FileSearcher(const NeedleMatcher& matcher, bool plain) : matcher_(matcher), plain_(plain) {}

  // Appends at most `max_hits` hits of the file. Returns the errno of a read
  // that the walk could not pass over (is_walk_failure), else 0.
  int search(const FileJob& job, std::vector<SearchHit>& out, std::size_t max_hits);

 private:
  const NeedleMatcher& matcher_;
  bool plain_;
  platform::ByteBuffer bytes_;
  std::string scratch_;
  std::vector<LineHit> lines_;
};

}  // namespace velnor::host
