/*
 * Reads HOME from the environment and returns it only when it is set and valid UTF-8, empty
 * included.
 */
#include "host/platform/home.hpp"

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

}  // namespace velnor::host::platform
