#include "host/platform/home.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include "host/platform/paths.hpp"

namespace velnor::host::platform {

std::optional<std::string> home_folder() {
  const char* v = std::getenv("HOME");
  if (v == nullptr) return std::nullopt;
  std::string s(v);
  if (!is_valid_utf8(s)) return std::nullopt;
  return s;
}

bool names_existing_directory(const std::string& path) {
  // An empty text or one with a NUL names nothing.
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace velnor::host::platform
