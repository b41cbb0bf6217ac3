#pragma once
// Folder listing and file reading for the folder search. Symbolic links are
// reported as such (lstat semantics) and never opened through. Paths of any
// length are opened, also beyond PATH_MAX.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velnor::host::platform {

enum class EntryKind { directory, file, link, other };

struct DirEntry {
  std::string name;
  EntryKind kind = EntryKind::other;
};

// open(2) for a path of any length: one longer than PATH_MAX is opened piece
// by piece, each piece (shorter than PATH_MAX, cut at a "/") relative to the
// folder the one before it opened (open_long of long_path.hpp). -1 and
// errno as open(2).
int open_path(const char* path, int flags);

// Whether `path` names a folder, links followed; for a path of any length.
bool is_folder(const std::string& path);

// Failures that tell nothing about the folder or file but that this program
// could not look at it (a name too long, no descriptor or memory left). Unlike
// a denied or vanished entry, such a part of the tree must not be passed over
// without a word.
bool is_walk_failure(int error);

// The folder's entries in the order the system lists them, "." and ".."
// left out. False when the folder cannot be opened (its errno in `error`);
// an entry whose kind cannot be learnt is passed over.
bool list_folder(const std::string& path, std::vector<DirEntry>& out, int* error = nullptr);

enum class ReadStatus { ok, too_large, failed };

// A reusable read buffer that is not zero-filled when it grows.
struct ByteBuffer {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size = 0;
  std::size_t capacity = 0;
  void reserve(std::size_t n) {
    if (n <= capacity) return;
    std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[n]);
    if (size != 0) std::copy(data.get(), data.get() + size, bigger.get());
    data = std::move(bigger);
    capacity = n;
  }
};

// Reads the whole regular file into `buffer` (resized to what was read), or
// tells that its size is above `max_size`, or that it cannot be read (a link
// in its place, not a regular file, an I/O error). The size test uses the
// size at opening; the read takes what the file holds then, to its end.
// A failed open or read leaves its errno in `error` (0 when the file is
// there but not a regular one).
ReadStatus read_regular_file(const std::string& path, std::uint64_t max_size, ByteBuffer& buffer,
                             int* error = nullptr);

namespace testing {
// Replaces the open(2) that listing and reading use (nullptr restores
// open_path), so tests can make a folder or a file fail as a denied or
// vanished one would.
using OpenFn = int (*)(const char* path, int flags);
void set_open(OpenFn fn);
}  // namespace testing

}  // namespace velnor::host::platform
