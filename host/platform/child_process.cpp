#include "host/platform/child_process.hpp"

#include "host/platform/paths.hpp"
#include "host/platform/process.hpp"
#include "host/platform/unique_fd.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace velnor::host::platform {

namespace {

IoError os_error(int code) { return IoError::from_errno(code); }

std::optional<std::string> own_folder() {
  auto exe = own_executable();
  if (!exe) return std::nullopt;
  const auto slash = exe->rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  return exe->substr(0, slash == 0 ? 1 : slash);
}

bool entry_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

// The child's standard input from /dev/null, its output and errors into the
// two pipes, nothing else of ours open, and a clean signal state whatever the
// toolkit set up here. 0 or the error of the step that failed.
int set_up_child(SpawnSetup& setup, int out, int err) {
  int rc = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&setup.actions, out, 1);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&setup.actions, err, 2);
  // The window process holds many descriptors that were not opened close-on-exec.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  if (rc != 0) return rc;

  sigset_t empty_mask;
  sigemptyset(&empty_mask);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);  // saves ignore it in this process
  posix_spawnattr_setsigmask(&setup.attr, &empty_mask);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  return 0;
}

// Reads both pipes together until both end, so that neither can fill up and
// stall the child. 0 or the error that ended the reading.
int read_both(int out, int err, ChildRun& run) {
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_count = 2;
  int read_error = 0;
  char chunk[65536];
  while (open_count > 0) {
    const int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      read_error = errno;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        sinks[i]->append(chunk, static_cast<size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        if (got < 0) read_error = errno;
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  return read_error;
}

// The exit code, 128 plus the signal that ended the child, or -1.
int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

std::optional<std::string> find_program(std::string_view name) {
  // A name with a slash would be a path, not a name to look up.
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  if (auto own = own_folder()) {
    auto p = join_path(*own, name);
    if (entry_exists(p)) return p;
  }
  const char* path_var = std::getenv("PATH");
  if (path_var == nullptr) return std::nullopt;
  std::string_view rest(path_var);
  while (true) {
    const auto colon = rest.find(':');
    const std::string folder(rest.substr(0, colon));
    if (!folder.empty()) {
      auto p = join_path(folder, name);
      if (entry_exists(p)) return p;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

std::expected<ChildRun, IoError> run_to_end(std::string_view name,
                                            const std::vector<std::string>& arguments) {
  const auto program = find_program(name);
  if (!program) return std::unexpected(IoError::own("program not found"));

  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(os_error(errno));
  UniqueFd out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return std::unexpected(os_error(errno));
  UniqueFd err_read(err_pipe[0]), err_write(err_pipe[1]);

  SpawnSetup setup;
  int rc = set_up_child(setup, out_write.get(), err_write.get());
  if (rc != 0) return std::unexpected(os_error(rc));

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program->c_str()));
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  rc = posix_spawn(&pid, program->c_str(), &setup.actions, &setup.attr, argv.data(), environ);
  if (rc != 0) return std::unexpected(os_error(rc));
  out_write.close();
  err_write.close();

  ChildRun run;
  const int read_error = read_both(out_read.get(), err_read.get(), run);
  out_read.close();
  err_read.close();

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(os_error(errno));
  }
  if (read_error != 0) return std::unexpected(os_error(read_error));
  run.exit_code = exit_code_of(status);
  return run;
}

}  // namespace velnor::host::platform
