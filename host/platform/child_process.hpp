#pragma once
// Running a helper program (the dialog stand-in) to the end and collecting what it printed.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/platform/paths.hpp"

namespace velnor::host::platform {

struct ChildRun {
  int exit_code = 0;  // a child ended by a signal counts as 128 + the signal
  std::string out;
  std::string err;
};

// The folder that holds our own executable, then each non-empty folder of
// PATH; the first folder that holds an entry of that name wins. The working
// folder is not searched.
std::optional<std::string> find_program(std::string_view name);

// Starts `name` (looked up by find_program) with `arguments`, standard input
// from /dev/null, both output streams through pipes drained together, and
// waits for it without a time limit. Fails with "program not found", or with
// "<system message> (os error N)".
std::expected<ChildRun, IoError> run_to_end(std::string_view name, const std::vector<std::string>& arguments);

}  // namespace velnor::host::platform
