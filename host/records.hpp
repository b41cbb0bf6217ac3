#pragma once
// The records the host answers with; written as JSON by host/json_writer.
#include <cstdint>
#include <string>
#include <vector>

#include "host/search/hit.hpp"  // SearchHit lives with the search

namespace velnor::host {

struct FileDoc {
  std::string path;  // canonical
  std::string name;
  std::string folder;  // canonical
  std::vector<std::uint8_t> bytes;
};

struct ImageData {
  std::string mime;
  std::vector<std::uint8_t> bytes;
};

}  // namespace velnor::host
