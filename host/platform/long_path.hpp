#pragma once
// Paths of any length. One system call takes a path of less than PATH_MAX
// bytes; a longer one is opened a piece at a time, each piece relative to the
// folder handle the one before it gave. The kernel resolves links and ".."
// inside each piece exactly as it would in one long lookup.
#include <expected>
#include <string>
#include <string_view>

#include "host/platform/paths.hpp"
#include "host/platform/unique_fd.hpp"

namespace velnor::host::platform {

// What `path` names, opened with openat(2) `flags` as given, relative to
// `base` (a folder handle or AT_FDCWD) unless `path` is absolute; a path of
// less than PATH_MAX bytes in one call.
std::expected<UniqueFd, IoError> open_long(int base, std::string_view path, int flags);

// The folder `path` names, opened with openat(2) `flags` (O_DIRECTORY and
// O_CLOEXEC are added), relative to `base` (a folder handle or AT_FDCWD)
// unless `path` is absolute. An empty path is `base` itself.
std::expected<UniqueFd, IoError> open_folder(int base, std::string_view path, int flags);

// The folder that holds the last component of `path`, and that component
// ("" when `path` ends in "/"). A bare name lies in `base` itself.
struct ParentFolder {
  UniqueFd folder;
  std::string leaf;
};
std::expected<ParentFolder, IoError> open_parent(int base, std::string_view path, int flags);

// The text of the symbolic link `name` in the folder `at`.
std::expected<std::string, IoError> read_link_at(int at, const std::string& name);

// realpath(3) for paths of any length: every link followed, "." and ".."
// resolved, the object must exist. A relative path starts in the working
// directory.
std::expected<std::string, IoError> canonical_path_walk(std::string_view path);

}  // namespace velnor::host::platform
