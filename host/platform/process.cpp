// Command line, own executable and detached spawning on Linux.
#include "host/platform/process.hpp"

#include "host/platform/unique_fd.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <csignal>

extern char** environ;

namespace velnor::host::platform {

namespace {
// a function's own static: set_command_line may run before this file's static constructors
std::vector<std::string>& kept_arguments() {
  static std::vector<std::string> arguments;
  return arguments;
}
}  // namespace

void set_command_line(int argc, char** argv) { kept_arguments().assign(argv, argv + (argc > 0 ? argc : 0)); }

const std::vector<std::string>& command_line_arguments() { return kept_arguments(); }

std::expected<std::string, IoError> own_executable() {
  std::string path(PATH_MAX, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return std::unexpected(IoError::from_errno(errno));
    if (static_cast<std::size_t>(n) < path.size()) {
      path.resize(static_cast<std::size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::expected<void, IoError> spawn_detached(const std::string& program, const std::string& argument) {
  if (program.find('\0') != std::string::npos || argument.find('\0') != std::string::npos)
    return std::unexpected(IoError::own(std::string(kNulInPath)));

  // Prepared before the fork: the intermediate child only spawns and exits.
  posix_spawn_file_actions_t actions;
  if (const int e = posix_spawn_file_actions_init(&actions)) return std::unexpected(IoError::from_errno(e));
  if (const int e = posix_spawn_file_actions_addclosefrom_np(&actions, 3)) {
    posix_spawn_file_actions_destroy(&actions);
    return std::unexpected(IoError::from_errno(e));
  }
  std::string arg0 = program, arg1 = argument;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    const int e = errno;
    posix_spawn_file_actions_destroy(&actions);
    return std::unexpected(IoError::from_errno(e));
  }
  UniqueFd report_read(ends[0]), report_write(ends[1]);

  // The intermediate process spawns the instance and exits at once, so the
  // instance is adopted by init and nothing here ever waits for it.
  const pid_t middle = ::fork();
  if (middle < 0) {
    const int e = errno;
    posix_spawn_file_actions_destroy(&actions);
    return std::unexpected(IoError::from_errno(e));
  }
  if (middle == 0) {
    // saves ignore SIGXFSZ here; the new instance starts with the default
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGXFSZ, &dfl, nullptr);
    // In a session of its own, the instance outlives what ends this one's
    // process group: a terminal closed, a launcher that stops its group.
    posix_spawnattr_t attributes;
    int e = posix_spawnattr_init(&attributes);
    if (e == 0) e = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid;
    if (e == 0) e = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    (void)!::write(report_write.get(), &e, sizeof e);
    ::_exit(0);
  }
  report_write.close();  // the read below ends when the intermediate process does
  posix_spawn_file_actions_destroy(&actions);
  int spawn_error = 0;
  ssize_t got;
  do got = ::read(report_read.get(), &spawn_error, sizeof spawn_error);
  while (got < 0 && errno == EINTR);
  report_read.close();
  int status;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  if (got != static_cast<ssize_t>(sizeof spawn_error)) return std::unexpected(IoError::from_errno(ECHILD));
  if (spawn_error != 0) return std::unexpected(IoError::from_errno(spawn_error));
  return {};
}

}  // namespace velnor::host::platform
