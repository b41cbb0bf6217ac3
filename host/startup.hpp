#pragma once
// From the process entry to the window's event loop.

namespace velnor::host {

// The C-level main: keeps the arguments (platform::set_command_line), runs
// app_main; 0 when it returns, 101 after a failure report.
int start_program(int argc, char** argv);
// Calls run and nothing else.
void app_main();
// Builder with the one command handler, the context built on the start-up
// thread, then the framework's run operation. Returns only if that returns.
void run();

}  // namespace velnor::host
