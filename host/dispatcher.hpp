#pragma once
// The native end of the command bridge: the one place that knows the eleven
// command names and their argument keys.
#include "framework/call.hpp"

namespace velnor::host {

// Answers every call it handles exactly once and returns true; for a name that
// is none of the eleven it answers nothing and returns false (the framework
// then answers "Command <name> not found"). Runs the command on the calling
// thread.
bool dispatch_command(fw::Call& call);

}  // namespace velnor::host
