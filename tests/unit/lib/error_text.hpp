#pragma once
// Commands fail with a platform::IoError and the page is told its text, so
// tests compare a failure with that text and print it so.
#include <expected>
#include <ostream>
#include <string>
#include <string_view>

#include "host/platform/paths.hpp"

namespace velnor::host::platform {

inline bool operator==(const IoError& error, std::string_view text) { return io_error_text(error) == text; }
inline std::ostream& operator<<(std::ostream& out, const IoError& error) {
  return out << io_error_text(error);
}

}  // namespace velnor::host::platform

namespace velnor::host {

inline std::string error_text(const platform::IoError& error) { return platform::io_error_text(error); }

// An expected outcome written with the error's text; compares equal to a
// command's outcome with that value or an error of that text.
template <class T>
using TextOutcome = std::expected<T, std::string>;

}  // namespace velnor::host
