// The walk of the folder search. The walker lists folders depth first and
// numbers every counted file; the reader, decoder and matcher turn one file
// into its hits; the sink appends them in walk order and says when to stop.
// With more than one thread, the walker runs on its own thread, files are
// read and matched on workers (the caller's thread among them) in any
// order, and the sink still takes each file's hits in walk order: the
// answer is that of one thread.
//
// A denied or vanished folder or file is passed over. One that the program
// could not look at (is_walk_failure: no descriptor or memory left) ends the
// search with the system's message at the point where one thread would have
// met it, so an answer never looks whole while part of the tree was not seen.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "host/platform/dir_walk.hpp"
#include "host/platform/paths.hpp"
#include "host/search/search.hpp"
#include "host/search/matcher.hpp"
#include "text/file_text.hpp"
#include "text/unicode.hpp"

namespace velnor::host {

std::string file_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string_view ext = name.substr(dot + 1);
  if (!platform::is_valid_utf8(ext)) return {};
  return text::to_lower_ascii(ext);
}

namespace {

struct FileJob {
  std::string path;
  std::string relative;
  bool regular = true;  // FIFOs, sockets and devices are counted, never opened
};

bool is_skipped_folder(const std::string& name) {
  if (!platform::is_valid_utf8(name)) return false;
  std::string lower = text::to_lower_ascii(name);
  return lower == "node_modules" || lower == "target" || lower == ".git";
}

bool admits(const ExtensionFilter& filter, const std::string& name) {
  if (!filter) return true;
  std::string ext = file_extension(name);
  for (const std::string& e : *filter)
    if (e == ext) return true;
  return false;
}

// Depth first in listing order, one frame per open folder (no recursion, so
// a deep tree cannot exhaust the stack). `stop()` is the cap test made on
// entering a folder and before each entry; `list` gives a folder's entries;
// `emit` gets each counted file. Returns the errno of a listing that the
// walk could not pass over (is_walk_failure), 0 otherwise.
bool list_now(const std::string& path, std::vector<platform::DirEntry>& out, int* error) {
  return platform::list_folder(path, out, error);
}

bool walks_into(const platform::DirEntry& e, bool recursive) {
  return e.kind == platform::EntryKind::directory && recursive && !is_skipped_folder(e.name);
}

template <class Stop, class Emit, class List = decltype(list_now)&>
int walk_tree(const std::string& folder, const std::string& relative, const ExtensionFilter& filter, bool recursive,
               std::uint64_t& counted, Stop&& stop, Emit&& emit, List&& list = list_now) {
  struct Frame {
    std::string path;
    std::string relative;
    std::vector<platform::DirEntry> entries;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  int failure = 0;
  auto enter = [&](std::string path, std::string rel) {
    if (stop()) return;
    Frame f{std::move(path), std::move(rel), {}, 0};
    int error = 0;
    if (!list(f.path, f.entries, &error)) {
      if (platform::is_walk_failure(error)) failure = error;
      return;
    }
    stack.push_back(std::move(f));
  };
  enter(folder, relative);
  while (!stack.empty() && failure == 0) {
    Frame& top = stack.back();
    if (top.next == top.entries.size()) {
      stack.pop_back();
      continue;
    }
    if (stop()) return 0;
    platform::DirEntry& e = top.entries[top.next++];
    if (e.kind == platform::EntryKind::link) continue;  // links are never followed, read or counted
    if (e.kind == platform::EntryKind::directory) {
      if (!walks_into(e, recursive)) continue;
      std::string rel = top.relative.empty() ? e.name : top.relative + "/" + e.name;
      enter(platform::join_path(top.path, e.name), std::move(rel));  // may invalidate `top`
      continue;
    }
    if (!admits(filter, e.name)) continue;
    ++counted;
    std::string rel = top.relative.empty() ? e.name : top.relative + "/" + e.name;
    if (!emit(FileJob{platform::join_path(top.path, e.name), std::move(rel), e.kind == platform::EntryKind::file}))
      return 0;
  }
  return failure;
}

// Reads, decodes and matches one file; the buffers live as long as a worker.
class FileSearcher {
 public:
  FileSearcher(const NeedleMatcher& matcher, bool plain) : matcher_(matcher), plain_(plain) {}

  // Returns the errno of a read that the walk could not pass over, else 0.
  int search(const FileJob& job, std::vector<SearchHit>& out, std::size_t max_hits) {
    if (!job.regular) return 0;
    int error = 0;
    switch (platform::read_regular_file(job.path, kSearchMaxFileSize, bytes_, &error)) {
      case platform::ReadStatus::ok: break;
      case platform::ReadStatus::too_large: return 0;
      case platform::ReadStatus::failed: return platform::is_walk_failure(error) ? error : 0;
    }
    // Most files cannot match at all; they need no decoding or text test.
    if (!plain_ && !matcher_.may_match_bytes({reinterpret_cast<const char*>(bytes_.data.get()), bytes_.size})) return 0;
    text::FileText t = text::decode_file_text({bytes_.data.get(), bytes_.size}, scratch_);
    if (t.decoding == text::FileDecoding::rejected) return 0;
    lines_.clear();
    if (plain_) matcher_.scan_plain(t.text, lines_, max_hits);
    else matcher_.scan(t.text, lines_, max_hits);
    if (lines_.empty()) return 0;
    std::string path = platform::path_to_text(job.path);
    std::string relative = platform::path_to_text(job.relative);
    for (const LineHit& h : lines_)
      out.push_back(SearchHit{path, relative, h.line, h.column, std::string(text::trim_white_space(h.text))});
    return 0;
  }

 private:
  const NeedleMatcher& matcher_;
  bool plain_;
  platform::ByteBuffer bytes_;
  std::string scratch_;
  std::vector<LineHit> lines_;
};

// The sink: appends in walk order and tells when the hit cap is reached.
bool take_hits(std::vector<SearchHit>& hits, std::vector<SearchHit>& file_hits) {
  for (SearchHit& h : file_hits) {
    hits.push_back(std::move(h));
    if (hits.size() > kSearchMaxHits - 1) return false;
  }
  return true;
}

bool caps_reached(std::size_t hits, std::uint64_t counted) {
  return hits > kSearchMaxHits - 1 || counted > kSearchMaxCountedFiles - 1;
}

int walk_one_thread(const std::string& folder, const std::string& relative, const NeedleMatcher& matcher,
                    const ExtensionFilter& filter, bool recursive, std::uint64_t& counted,
                    std::vector<SearchHit>& hits, bool plain) {
  FileSearcher searcher(matcher, plain);
  std::vector<SearchHit> file_hits;
  int failure = 0;
  const int listing_failure = walk_tree(
      folder, relative, filter, recursive, counted, [&] { return caps_reached(hits.size(), counted); },
      [&](FileJob job) {
        file_hits.clear();
        failure = searcher.search(job, file_hits, kSearchMaxHits);
        return failure == 0 && take_hits(hits, file_hits);
      });
  return failure != 0 ? failure : listing_failure;
}

// The shared state of a walk on several threads. The walker fills `jobs` in
// walk order and publishes their number; workers (the caller's thread among
// them) take job numbers in turn and leave each file's hits in its slot.
// The sink takes the slots in order: whichever worker finds it free after
// finishing a file appends every slot that is ready, so no thread waits on
// another's file. Folders are listed ahead by idle workers (nearest first),
// so the walker mostly finds a listing ready; the order stays the walker's.
// There are never more jobs than the file cap, so the arrays are sized once.
class ParallelWalk {
 public:
  ParallelWalk(const NeedleMatcher& matcher, std::uint64_t already_counted, bool plain)
      : matcher_(matcher),
        plain_(plain),
        capacity_(static_cast<std::size_t>(kSearchMaxCountedFiles - std::min(already_counted, kSearchMaxCountedFiles))),
        jobs_(new FileJob[capacity_ + 1]),
        slots_(new Slot[capacity_ + 1]) {}

  // Returns the errno that ended the walk early (see walk_one_thread), or 0.
  int run(const std::string& folder, const std::string& relative, const ExtensionFilter& filter, bool recursive,
          std::uint64_t& counted, std::vector<SearchHit>& hits, unsigned threads) {
    hits_ = &hits;
    recursive_ = recursive;
    const std::size_t hits_before = hits.size();
    const std::uint64_t counted_before = counted;
    int listing_failure = 0;
    std::thread walker([&] {
      std::size_t n = 0;
      listing_failure = walk_tree(
          folder, relative, filter, recursive, counted,
          [&] { return stop_.load(std::memory_order_relaxed) || caps_reached(hits_before, counted); },
          [&](FileJob job) {
            jobs_[n++] = std::move(job);
            published_.store(n << 1, std::memory_order_release);
            signal();
            return n < capacity_ + 1;
          },
          [&](const std::string& path, std::vector<platform::DirEntry>& out, int* error) {
            return listing_for(path, out, error);
          });
      published_.store((n << 1) | 1, std::memory_order_release);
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
    if (everyone) signal_.notify_all();
    else signal_.notify_one();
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

  // Sequentially consistent throughout: a slot made ready while another
  // thread holds the sink is seen by that thread's check after letting go.
  void drain() {
    for (;;) {
      if (sink_busy_.exchange(true)) return;
      std::size_t next = sink_next_;
      while (!sink_done_ && slots_[next].ready.load()) {
        if (slots_[next].failure != 0) failure_ = slots_[next].failure;
        if (failure_ != 0 || !take_hits(*hits_, slots_[next].hits)) {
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
  std::vector<SearchHit>* hits_ = nullptr;
  std::size_t sink_next_ = 0;
  bool sink_done_ = false;
  std::optional<std::size_t> stopped_at_;
  int failure_ = 0;  // a file that could not be looked at ended the search
};

}  // namespace

int search_walk(const std::string& root, const std::string& folder, const std::string& needle,
                const ExtensionFilter& filter, bool recursive, std::uint64_t& counted_files,
                std::vector<SearchHit>& hits, const WalkOptions& options) {
  std::string relative;
  if (folder.size() > root.size() && folder.compare(0, root.size(), root) == 0) {
    relative = folder.substr(root.size());
    while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  }
  NeedleMatcher matcher(needle);
  unsigned threads = options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  if (threads <= 1) return walk_one_thread(folder, relative, matcher, filter, recursive, counted_files, hits, options.plain);
  ParallelWalk walk(matcher, counted_files, options.plain);
  return walk.run(folder, relative, filter, recursive, counted_files, hits, threads);
}

}  // namespace velnor::host
