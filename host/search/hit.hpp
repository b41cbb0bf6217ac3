#pragma once
// One line of a file that holds the needle, as the search answers it.
#include <cstdint>
#include <string>

namespace velnor::host {

struct SearchHit {
  std::string path;
  std::string relative_path;
  std::uint64_t line = 0;    // from 1
  std::uint64_t column = 0;  // scalar values before the match in the lower-cased line, plus one
  std::string snippet;
};

}  // namespace velnor::host
