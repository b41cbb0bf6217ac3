#pragma once
// The process's own command line and executable, and starting a further
// instance of the program.
#include <expected>
#include <string>
#include <vector>

#include "host/platform/paths.hpp"

namespace velnor::host::platform {

// Keeps the arguments main received, the program's own path first. Called
// once, before any other thread starts.
void set_command_line(int argc, char** argv);
// The arguments kept by set_command_line; empty before it.
const std::vector<std::string>& command_line_arguments();

// Full path of the running executable (/proc/self/exe).
std::expected<std::string, IoError> own_executable();

// Starts `program` with argv {program, argument}: no PATH search; stdin,
// stdout, stderr, environment and working folder inherited, every other
// descriptor closed. Returns once the process exists; it is never waited for
// and leaves no zombie behind.
std::expected<void, IoError> spawn_detached(const std::string& program, const std::string& argument);

}  // namespace velnor::host::platform
