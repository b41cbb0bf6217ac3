// The start-up thread seam for the start-up failure test: creating it fails
// as it would when the system is out of threads.
#include <cerrno>

#include "host/platform/startup_thread.hpp"

namespace velnor::host::platform {

std::expected<void, int> run_on_new_thread(std::size_t, const char*, void (*)(void*), void*) {
  return std::unexpected(EAGAIN);
}

}  // namespace velnor::host::platform
