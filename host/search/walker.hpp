#pragma once
// The walker of the folder search: lists folders depth first in the order
// the system lists them, passes over links, skipped folders and files the
// filter refuses, and counts and hands on every other file. What to do at
// each step (the caps, the listing, each file) is its visitor's answer.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/platform/dir_walk.hpp"
#include "host/search/scopes.hpp"

namespace velnor::host {

// Folders never descended into, compared with their ASCII letters lower-cased.
inline constexpr std::array<std::string_view, 3> kSkippedFolderNames{"node_modules", "target", ".git"};

enum class WalkState {
  proceed,  // go on with the next entry
  skip,     // pass this folder over: it cannot be listed (denied, vanished)
  stop,     // end the whole walk
};

struct FileJob {
  std::string path;
  std::string relative;
  bool regular = true;  // FIFOs, sockets and devices are counted, never opened
};

class WalkVisitor {
 public:
  // On entering a folder and before each entry: proceed, or stop at a cap.
  virtual WalkState check() = 0;
  // A folder's entries: proceed; skip when it cannot be listed; stop, with
  // `error` set, when the walk could not look at it (is_walk_failure).
  virtual WalkState list(const std::string& path, std::vector<platform::DirEntry>& out, int& error);
  // Each counted file, in walk order: proceed or stop.
  virtual WalkState file(FileJob job) = 0;

 protected:
  ~WalkVisitor() = default;
};

// What a listing's outcome means for the walk (see WalkVisitor::list).
WalkState listing_state(bool listed, int error);

// Whether the walk descends into this entry.
bool walks_into(const platform::DirEntry& entry, bool recursive);

// Walks `root` depth first, one frame per open folder (no recursion, so a
// deep tree cannot exhaust the stack), counting into `counted` every file
// the filter admits. Returns the errno of a listing that stopped the walk,
// 0 otherwise.
int walk_tree(const std::string& root, const ExtensionFilter& filter, bool recursive, std::uint64_t& counted,
              WalkVisitor& visitor);

}  // namespace velnor::host
