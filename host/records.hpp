#pragma once
// The records the host answers with; written as JSON by host/json_writer.
#include <cstdint>
#include <string>
#include <vector>

namespace velnor::host {

struct FileDoc {
  std::string path;  // canonical
  std::string name;
  std::string folder;  // canonical
  std::vector<std::uint8_t> bytes;
};

struct SearchHit {
  std::string path;
  std::string relative_path;
  std::uint64_t line = 0;    // from 1
  std::uint64_t column = 0;  // scalar values before the match in the lower-cased line, plus one
  std::string snippet;
};

struct ImageData {
  std::string mime;
  std::vector<std::uint8_t> bytes;
};

}  // namespace velnor::host
