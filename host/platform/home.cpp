#include "host/platform/home.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include <unicode/utf8.h>

namespace velnor::host::platform {

namespace {
bool valid_utf8(const std::string& s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  int32_t i = 0;
  const auto n = static_cast<int32_t>(s.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0) return false;
  }
  return true;
}
}  // namespace

std::optional<std::string> home_folder() {
  const char* v = std::getenv("HOME");
  if (v == nullptr) return std::nullopt;
  std::string s(v);
  if (!valid_utf8(s)) return std::nullopt;
  return s;
}

bool names_existing_directory(const std::string& path) {
  // An empty text or one with a NUL names nothing.
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace velnor::host::platform
