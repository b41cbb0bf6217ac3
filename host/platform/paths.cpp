// POSIX path layer: realpath for canonical paths, errno texts for failures.
#include "host/platform/paths.hpp"

#include "host/platform/long_path.hpp"
#include "text/encoding.hpp"
#include "text/utf8.hpp"

#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace velnor::host::platform {

// A layer-own error gives its description alone; an errno gives the system message with trailing
// whitespace trimmed and " (os error N)" appended, so code 2 gives "<message> (os error 2)".
std::string io_error_text(IoError error) {
  if (error.code == 0) return std::move(error.description);
  char buffer[2048];
  // GNU strerror_r: returns the message, which may or may not live in buffer.
  const char* message = strerror_r(error.code, buffer, sizeof buffer);
  std::string text = message ? message : "";
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                           text.back() == '\r' || text.back() == '\f' || text.back() == '\v'))
    text.pop_back();
  // An empty message still gets text, so the result never reads only " (os error N)".
  if (text.empty()) text = "Unknown error " + std::to_string(error.code);
  text += " (os error ";
  text += std::to_string(error.code);
  text += ')';
  return text;
}

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string join_path(std::string_view base, std::string_view path) {
  if (is_absolute(path)) return std::string(path);
  std::string joined(base);
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += path;
  return joined;
}

// getcwd fails with ERANGE when the buffer is too short; the buffer doubles until the path fits,
// then is cut at its first NUL.
PathOutcome<std::string> working_directory() {
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size())) {
      buffer.resize(std::strlen(buffer.c_str()));
      return buffer;
    }
    if (errno != ERANGE) return std::unexpected(IoError::from_errno(errno));
    buffer.resize(buffer.size() * 2);
  }
}

PathOutcome<std::string> canonicalize(const std::string& path) {
  // realpath takes a C string, where a NUL would silently cut the path short, so such a path is
  // refused first.
  if (path.find('\0') != std::string::npos) return std::unexpected(IoError::own(std::string(kNulInPath)));
  // realpath with a null buffer allocates its result; the unique_ptr hands it back to free.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (resolved) return std::string(resolved.get());
  // Only ENAMETOOLONG falls back to the handle walk; every other failure, a missing object
  // included, is returned as is.
  if (errno != ENAMETOOLONG) return std::unexpected(IoError::from_errno(errno));
  // longer than realpath takes: walk it by folder handles
  auto walked = canonical_path_walk(path);
  if (!walked) return std::unexpected(std::move(walked.error()));
  return std::move(*walked);
}

PathOutcome<std::string> resolve_path(std::string path) {
  // Checked before the working directory is fetched, so a NUL fails without any system call.
  if (path.find('\0') != std::string::npos) return std::unexpected(IoError::own(std::string(kNulInPath)));
  if (!is_absolute(path)) {
    auto cwd = working_directory();
    if (!cwd) return std::unexpected(std::move(cwd.error()));
    path = join_path(*cwd, path);
  }
  return canonicalize(path);
}

bool is_valid_utf8(std::string_view bytes) {
  return text::is_valid_utf8(text::Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string path_to_text(std::string_view path) { return text::utf8_lossy(path); }

std::string_view last_component(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Trailing slashes are skipped and runs of slashes before the last component collapse: "/a//b/"
// gives "/a", "a" gives "", and "//" gives none.
std::optional<std::string_view> parent_path(std::string_view path) {
  if (path.empty()) return std::nullopt;
  // trailing separators belong to the last component
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  if (end == 0) return std::nullopt;  // the root has no parent
  const auto slash = path.rfind('/', end - 1);
  if (slash == std::string_view::npos) return std::string_view{};  // bare name: the empty parent
  std::size_t cut = slash;
  while (cut > 0 && path[cut - 1] == '/') --cut;
  // Only slashes before the last component, as in "//x", leave the root "/".
  if (cut == 0) return path.substr(0, 1);  // in the root
  return path.substr(0, cut);
}

}  // namespace velnor::host::platform
