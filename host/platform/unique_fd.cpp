/*
 * Closes the owned descriptor on destruction, on move-assignment before taking the other's, or on
 * request; -1 marks none, so each descriptor closes once.
 */
#include "host/platform/unique_fd.hpp"

#include <unistd.h>
#include <cerrno>

namespace velnor::host::platform {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::close() {
  if (fd_ < 0) return 0;
  const int r = ::close(fd_);
  fd_ = -1;
  return r == 0 ? 0 : errno;
}

}  // namespace velnor::host::platform
