#pragma once
// Start-up runs the context build on a thread of its own with a large stack.
// A link seam: test programs link a variant that fails to create the thread.
#include <cstddef>
#include <expected>

namespace velnor::host::platform {

// Runs body(arg) on a new thread with `stack_bytes` of stack and the given
// name, and waits for it to end. Fails with the errno when the thread cannot be
// created.
std::expected<void, int> run_on_new_thread(std::size_t stack_bytes, const char* name, void (*body)(void*),
                                           void* arg);

}  // namespace velnor::host::platform
