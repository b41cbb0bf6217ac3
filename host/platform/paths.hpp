#pragma once
// Paths as the host commands see them: text in, canonical absolute paths out,
// and one error text for every failed system call. POSIX here: absolute means
// a leading "/", canonical means the path of the opened object with every
// symbolic link followed.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velnor::host::platform {

// A failed system call (errno) or a failure raised by this layer itself, which
// has no code and carries its own short description.
struct IoError {
  int code = 0;             // errno; 0 for the layer's own failures
  std::string description;  // used when code == 0

  static IoError from_errno(int code) { return IoError{code, {}}; }
  static IoError own(std::string description) { return IoError{0, std::move(description)}; }
};

// The layer's own descriptions (no os error code).
inline constexpr std::string_view kNulInPath = "path contains a NUL byte";
inline constexpr std::string_view kWriteZero = "failed to write whole buffer";
inline constexpr std::string_view kOutOfMemory = "out of memory";

// "<system message> (os error N)", or the own description alone.
std::string io_error_text(IoError error);

template <class T>
using PathOutcome = std::expected<T, IoError>;

// Begins with "/".
bool is_absolute(std::string_view path);

// The join rule: `path` itself when absolute, otherwise `base`, a "/" unless
// `base` is empty or already ends in "/", then `path` as written. An empty
// base therefore gives `path`. Dot segments are left to the file system.
std::string join_path(std::string_view base, std::string_view path);

// The process's working directory (the host never changes it).
PathOutcome<std::string> working_directory();

// Absolute paths unchanged, relative ones joined onto the working directory,
// then canonicalised. Nothing is trimmed or expanded. A NUL in the path gives
// kNulInPath; a missing object the system's not-found text.
PathOutcome<std::string> resolve_path(std::string path);

// Canonical path of an existing object (links followed), no joining.
PathOutcome<std::string> canonicalize(const std::string& path);

// Paths are bytes; text is UTF-8. Invalid sequences become U+FFFD, one per
// maximal ill-formed subpart.
bool is_valid_utf8(std::string_view bytes);
std::string path_to_text(std::string_view path);

// "/a/b/c.md" -> "c.md"; "/a/b/" -> "" ; "c.md" -> "c.md".
std::string_view last_component(std::string_view path);
// "/a/b/c.md" -> "/a/b"; "/c.md" -> "/"; "c.md" -> "" (a parent, but never a
// folder); "/" and "" -> none.
std::optional<std::string_view> parent_path(std::string_view path);

}  // namespace velnor::host::platform
