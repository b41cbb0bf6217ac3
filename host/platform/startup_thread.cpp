/*
 * Runs one function on a new thread with a chosen stack size and blocks until it returns, so the
 * caller gets the larger stack without anything running alongside.
 */
#include "host/platform/startup_thread.hpp"

#include <pthread.h>

namespace velnor::host::platform {

namespace {
struct Start {
  void (*body)(void*);
  void* arg;
};
}  // namespace

std::expected<void, int> run_on_new_thread(std::size_t stack_bytes, const char* name, void (*body)(void*),
                                           void* arg) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr)) return std::unexpected(rc);
  if (int rc = pthread_attr_setstacksize(&attr, stack_bytes)) {
    pthread_attr_destroy(&attr);
    return std::unexpected(rc);
  }
  // start lives on this frame, which works because pthread_join below keeps the frame alive until
  // the thread ends.
  Start start{body, arg};
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        auto* s = static_cast<Start*>(p);
        s->body(s->arg);
        return nullptr;
      },
      &start);
  pthread_attr_destroy(&attr);
  if (rc) return std::unexpected(rc);
  pthread_setname_np(thread, name);  // at most 15 bytes; a longer name is simply not set
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace velnor::host::platform
