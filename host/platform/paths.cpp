// POSIX path layer: realpath for canonical paths, errno texts for failures.
#include "host/platform/paths.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace velnor::host::platform {

std::string io_error_text(IoError error) {
  if (error.code == 0) return std::move(error.description);
  char buffer[2048];
  // GNU strerror_r: returns the message, which may or may not live in buffer.
  const char* message = strerror_r(error.code, buffer, sizeof buffer);
  std::string text = message ? message : "";
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                           text.back() == '\r' || text.back() == '\f' || text.back() == '\v'))
    text.pop_back();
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

PathOutcome<std::string> working_directory() {
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size())) {
      buffer.resize(std::strlen(buffer.c_str()));
      return buffer;
    }
    if (errno != ERANGE) return std::unexpected(io_error_text(IoError::from_errno(errno)));
    buffer.resize(buffer.size() * 2);
  }
}

PathOutcome<std::string> canonicalize(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::unexpected(std::string(kNulInPath));
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::unexpected(io_error_text(IoError::from_errno(errno)));
  return std::string(resolved.get());
}

PathOutcome<std::string> resolve_path(std::string path) {
  if (path.find('\0') != std::string::npos) return std::unexpected(std::string(kNulInPath));
  if (!is_absolute(path)) {
    auto cwd = working_directory();
    if (!cwd) return std::unexpected(std::move(cwd.error()));
    path = join_path(*cwd, path);
  }
  return canonicalize(path);
}

namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0 with `bad` set to the
// length of the maximal ill-formed subpart (at least 1).
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t& bad) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  bad = 1;
  if (b0 < 0x80) return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) need = 1;
  else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) { bad = k; return 0; }
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < lo || b > hi) { bad = k; return 0; }
    lo = 0x80;
    hi = 0xBF;
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t bad;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = utf8_sequence(bytes, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string path_to_text(std::string_view path) {
  std::string text;
  text.reserve(path.size());
  std::size_t bad;
  for (std::size_t i = 0; i < path.size();) {
    const std::size_t n = utf8_sequence(path, i, bad);
    if (n == 0) {
      text += "\xEF\xBF\xBD";
      i += bad;
    } else {
      text.append(path.substr(i, n));
      i += n;
    }
  }
  return text;
}

std::string_view last_component(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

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
  if (cut == 0) return path.substr(0, 1);  // in the root
  return path.substr(0, cut);
}

}  // namespace velnor::host::platform
