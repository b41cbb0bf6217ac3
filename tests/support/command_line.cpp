// A test program's arguments, kept as the program's own main keeps them.
// glibc calls the functions of .init_array with main's argc and argv; the
// priority runs this one before any test file's static constructors, which
// may already ask for the start-up mode.
#include "host/platform/process.hpp"

namespace {

__attribute__((constructor(101))) void keep_arguments(int argc, char** argv, char**) {
  velnor::host::platform::set_command_line(argc, argv);
}

}  // namespace
