// The walk on several threads.
#include "host/search/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "host/platform/dir_walk.hpp"
#include "host/platform/paths.hpp"
#include "host/search/reader.hpp"
#include "host/search/sink.hpp"
#include "host/search/walker.hpp"

namespace velnor::host {

namespace {

// The shared state of a walk on several threads. The walker fills `jobs` in
// walk order and publishes their number; workers (the caller's thread among
// them) take job numbers in turn and leave each file's hits in its slot.
// The sink takes the slots in order: whichever worker finds it free after
// finishing a file appends every slot that is ready, so no thread waits on
// another's file. Folders are listed ahead by idle workers (nearest first),
// so the walker mostly finds a listing ready; the order stays the walker's.
// There are never more jobs than the file cap, so the arrays are sized once.
class ParallelWalk final : public WalkVisitor {
 public:
  ParallelWalk(const NeedleMatcher& matcher, std::vector<SearchHit>& hits, std::uint64_t already_counted,
               bool plain)
      : matcher_(matcher),
        plain_(plain),
        capacity_(static_cast<std::size_t>(kSearchMaxCountedFiles -
                                           std::min(already_counted, kSearchMaxCountedFiles))),
        jobs_(new FileJob[capacity_ + 1]),
        slots_(new Slot[capacity_ + 1]),
        sink_(hits),
        hits_before_(hits.size()) {}

  // Returns the errno that ended the walk early (see walk_in_parallel), or 0.
  int run(const std::string& root, const ExtensionFilter& filter, bool recursive, std::uint64_t& counted,
          unsigned threads) {
    recursive_ = recursive;
    counted_ = &counted;
    const std::uint64_t counted_before = counted;
    int listing_failure = 0;
    std::thread walker([&] {
      listing_failure = walk_tree(root, filter, recursive, counted, *this);
      published_.store((walked_ << 1) | 1, std::memory_order_release);
      signal(true);
    });
    std::vector<std::thread> workers;
    // The walker mostly waits on the system, but once every core reads, a
    // walker without a core of its own keeps all the readers waiting: the
    // walker and the readers together take no more threads than the cores.
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    const unsigned readers = std::min(threads, cores - 1);
    for (unsigned t = 1; t < readers; ++t) workers.emplace_back([this] { work(); });
    work();
    for (auto& w : workers) w.join();
    walker.join();
    drain();  // every slot is ready now
    // The walker may have counted past the file that filled the list; one
    // thread would have stopped counting there.
    if (stopped_at_) counted = counted_before + *stopped_at_ + 1;
    // A listing failure comes after every published file: it counts only
    // when no file before it stopped the search.
    if (failure_ != 0) return failure_;
    return stopped_at_ ? 0 : listing_failure;
  }

  // The walker's side, on the walker's thread.
  WalkState check() override {
    return stop_.load(std::memory_order_relaxed) || caps_reached(hits_before_, *counted_)
               ? WalkState::stop
               : WalkState::proceed;
  }
  WalkState list(const std::string& path, std::vector<platform::DirEntry>& out, int& error) override {
    const bool listed = listing_for(path, out, &error);
    return listing_state(listed, error);
  }
  WalkState file(FileJob job) override {
    jobs_[walked_++] = std::move(job);
    published_.store(walked_ << 1, std::memory_order_release);
    signal();
    return walked_ < capacity_ + 1 ? WalkState::proceed : WalkState::stop;
  }

 private:
  struct Slot {
    std::vector<SearchHit> hits;
    int failure = 0;
    std::atomic<std::uint8_t> ready{0};
  };

  struct Listing {
    std::string path;
    std::vector<platform::DirEntry> entries;
    bool ok = false;
    int error = 0;
    std::atomic<std::uint32_t> state{0};  // 0 waiting, 1 being listed, 2 listed
  };

  // New work wakes one waiting worker (each rechecks before sleeping again);
  // the end of the walk wakes them all.
  void signal(bool everyone = false) {
    signal_.fetch_add(1, std::memory_order_release);
    if (everyone)
      signal_.notify_all();
    else
      signal_.notify_one();
  }

  static void list_into(Listing& l) {
    l.ok = platform::list_folder(l.path, l.entries, &l.error);
    l.state.store(2, std::memory_order_release);
    l.state.notify_all();
  }

  // The walker's listing of `path`: taken from a worker when one listed it
  // ahead, listed here otherwise; its subfolders are then offered ahead.
  bool listing_for(const std::string& path, std::vector<platform::DirEntry>& out, int* error) {
    bool ok;
    auto found = ahead_.find(path);
    if (found == ahead_.end()) {
      ok = platform::list_folder(path, out, error);
    } else {
      Listing& l = *found->second;
      std::uint32_t expected = 0;
      if (l.state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
        list_into(l);
      } else {
        for (std::uint32_t s; (s = l.state.load(std::memory_order_acquire)) != 2;) l.state.wait(s);
      }
      ok = l.ok;
      *error = l.error;
      out = std::move(l.entries);
      ahead_.erase(found);
    }
    if (!ok) return false;
    std::vector<Listing*> offered;
    for (const auto& e : out) {
      if (!walks_into(e, recursive_)) continue;
      owned_.push_back(std::make_unique<Listing>());
      Listing* l = owned_.back().get();
      l->path = platform::join_path(path, e.name);
      ahead_.emplace(l->path, l);
      offered.push_back(l);
    }
    if (!offered.empty()) {
      {
        std::lock_guard<std::mutex> lock(offer_mutex_);
        // The first subfolder is walked first: it goes on top.
        for (auto it = offered.rbegin(); it != offered.rend(); ++it) offers_.push_back(*it);
        offer_count_.store(offers_.size(), std::memory_order_release);
      }
      signal();
    }
    return true;
  }

  Listing* take_offer() {
    if (offer_count_.load(std::memory_order_acquire) == 0) return nullptr;
    std::lock_guard<std::mutex> lock(offer_mutex_);
    if (offers_.empty()) return nullptr;
    Listing* l = offers_.back();
    offers_.pop_back();
    offer_count_.store(offers_.size(), std::memory_order_release);
    return l;
  }

  void work() {
    FileSearcher searcher(matcher_, plain_);
    for (;;) {
      const std::uint32_t seen = signal_.load(std::memory_order_acquire);
      const std::size_t published = published_.load(std::memory_order_acquire);
      std::size_t i = next_.load(std::memory_order_relaxed);
      if (i < (published >> 1)) {
        if (!next_.compare_exchange_weak(i, i + 1, std::memory_order_relaxed)) continue;
        if (!stop_.load(std::memory_order_relaxed))
          slots_[i].failure = searcher.search(jobs_[i], slots_[i].hits, kSearchMaxHits);
        slots_[i].ready.store(1);
        drain();
        continue;
      }
      if (published & 1) return;  // the walk has ended and every job is taken
      if (Listing* l = take_offer()) {
        std::uint32_t expected = 0;
        if (l->state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) list_into(*l);
        continue;
      }
      signal_.wait(seen, std::memory_order_acquire);
    }
  }

  // In-order delivery. Sequentially consistent throughout: a slot made ready
  // while another thread holds the sink is seen by that thread's check after
  // letting go.
  void drain() {
    for (;;) {
      if (sink_busy_.exchange(true)) return;
      std::size_t next = sink_next_;
      while (!sink_done_ && slots_[next].ready.load()) {
        if (slots_[next].failure != 0) failure_ = slots_[next].failure;
        if (failure_ != 0 || sink_.take(slots_[next].hits) == WalkState::stop) {
          sink_done_ = true;
          stopped_at_ = next;
          stop_.store(true, std::memory_order_relaxed);
        }
        slots_[next].hits = {};
        ++next;
      }
      sink_next_ = next;
      const bool done = sink_done_;
      sink_busy_.store(false);
      if (done || !slots_[next].ready.load()) return;
    }
  }

  const NeedleMatcher& matcher_;
  bool plain_;
  std::size_t capacity_;
  std::unique_ptr<FileJob[]> jobs_;
  std::unique_ptr<Slot[]> slots_;
  bool recursive_ = true;
  // The walker's own: the jobs published so far, and the counter it counts into.
  std::size_t walked_ = 0;
  std::uint64_t* counted_ = nullptr;
  std::atomic<std::size_t> published_{0};  // job count << 1, low bit: the walk has ended
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::atomic<std::uint32_t> signal_{0};  // bumped whenever there is new work or the walk ends
  // Listings offered ahead: owned and looked up by the walker alone; the
  // offer stack is shared with the workers.
  std::vector<std::unique_ptr<Listing>> owned_;
  std::unordered_map<std::string, Listing*> ahead_;
  std::mutex offer_mutex_;
  std::vector<Listing*> offers_;
  std::atomic<std::size_t> offer_count_{0};
  // The sink, touched only by the thread that holds sink_busy_.
  std::atomic<bool> sink_busy_{false};
  HitSink sink_;
  const std::size_t hits_before_;
  std::size_t sink_next_ = 0;
  bool sink_done_ = false;
  std::optional<std::size_t> stopped_at_;
  int failure_ = 0;  // a file that could not be looked at ended the search
};

}  // namespace

int walk_in_parallel(const std::string& root, const NeedleMatcher& matcher, const ExtensionFilter& filter,
                     bool recursive, std::uint64_t& counted, std::vector<SearchHit>& hits, unsigned threads,
                     bool plain) {
  ParallelWalk walk(matcher, hits, counted, plain);
  return walk.run(root, filter, recursive, counted, threads);
}

}  // namespace velnor::host
