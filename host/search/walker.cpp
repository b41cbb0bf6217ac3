// The walker: listing, order, skips and the filter.
#include "host/search/walker.hpp"

#include "host/platform/paths.hpp"
#include "text/unicode.hpp"

namespace velnor::host {

namespace {

bool is_skipped_folder(const std::string& name) {
  // Names that are not valid UTF-8 never match the skip list, so such folders are still walked.
  if (!platform::is_valid_utf8(name)) return false;
  std::string lower = text::to_lower_ascii(name);
  for (std::string_view skipped : kSkippedFolderNames)
    if (lower == skipped) return true;
  return false;
}

}  // namespace

WalkState listing_state(bool listed, int error) {
  if (listed) return WalkState::proceed;
  // An unlistable folder is skipped, unless its errno is a walk failure; then the walk stops.
  return platform::is_walk_failure(error) ? WalkState::stop : WalkState::skip;
}

WalkState WalkVisitor::list(const std::string& path, std::vector<platform::DirEntry>& out, int& error) {
  const bool listed = platform::list_folder(path, out, &error);
  return listing_state(listed, error);
}

bool walks_into(const platform::DirEntry& e, bool recursive) {
  return e.kind == platform::EntryKind::directory && recursive && !is_skipped_folder(e.name);
}

int walk_tree(const std::string& root, const ExtensionFilter& filter, bool recursive, std::uint64_t& counted,
              WalkVisitor& visitor) {
  // One open folder, listed whole on entry; next indexes the entry to handle, so the stack is the
  // path from the root.
  struct Frame {
    std::string path;
    std::string relative;
    std::vector<platform::DirEntry> entries;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  int failure = 0;
  auto enter = [&](std::string path, std::string rel) {
    // A cap stop pushes no frame. At the root this leaves the stack empty and the walk returns 0;
    // deeper down, the next check in the loop returns 0.
    if (visitor.check() == WalkState::stop) return;
    Frame f{std::move(path), std::move(rel), {}, 0};
    int error = 0;
    switch (visitor.list(f.path, f.entries, error)) {
      case WalkState::proceed:
        stack.push_back(std::move(f));
        break;
      case WalkState::skip:
        break;
      case WalkState::stop:
        // Only a stopping listing records its errno; the loop's failure test then ends the walk,
        // and the errno is returned.
        failure = error;
        break;
    }
  };
  enter(root, {});
  while (!stack.empty() && failure == 0) {
    Frame& top = stack.back();
    if (top.next == top.entries.size()) {
      stack.pop_back();
      continue;
    }
    // Reaching a cap returns 0, because a cap is not a failure.
    if (visitor.check() == WalkState::stop) return 0;
    platform::DirEntry& e = top.entries[top.next++];
    if (e.kind == platform::EntryKind::link) continue;  // links are never followed, read or counted
    if (e.kind == platform::EntryKind::directory) {
      if (!walks_into(e, recursive)) continue;
      // Relative paths always use "/" and have no prefix at the root: "a/b/c.txt".
      std::string rel = top.relative.empty() ? e.name : top.relative + "/" + e.name;
      // Pushing a frame can reallocate the stack, so `top` must not be used after this; the next
      // pass re-reads stack.back().
      enter(platform::join_path(top.path, e.name), std::move(rel));  // may invalidate `top`
      continue;
    }
    if (!admits(filter, e.name)) continue;
    // Counted before the visitor sees the file, so a file the visitor stops on is still counted.
    ++counted;
    std::string rel = top.relative.empty() ? e.name : top.relative + "/" + e.name;
    // A visitor stop returns 0 here; any file errno stays with the visitor, as
    // OneThreadWalk::failure shows.
    if (visitor.file(FileJob{platform::join_path(top.path, e.name), std::move(rel),
                             e.kind == platform::EntryKind::file}) == WalkState::stop)
      return 0;
  }
  return failure;
}

}  // namespace velnor::host
