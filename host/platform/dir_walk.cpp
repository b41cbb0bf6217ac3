#include "host/platform/dir_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velnor::host::platform {

namespace {

int system_open(const char* path, int flags) { return ::open(path, flags); }
testing::OpenFn open_fn = &system_open;

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISLNK(mode)) return EntryKind::link;
  if (S_ISDIR(mode)) return EntryKind::directory;
  if (S_ISREG(mode)) return EntryKind::file;
  return EntryKind::other;
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool list_folder(const std::string& path, std::vector<DirEntry>& out) {
  out.clear();
  int fd = open_fn(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return false;
  }
  const int dfd = ::dirfd(dir);
  for (;;) {
    errno = 0;
    dirent* e = ::readdir(dir);
    if (e == nullptr) break;  // the end, or an entry the listing cannot deliver: stop there
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    EntryKind kind;
    switch (e->d_type) {
      case DT_DIR: kind = EntryKind::directory; break;
      case DT_REG: kind = EntryKind::file; break;
      case DT_LNK: kind = EntryKind::link; break;
      case DT_UNKNOWN: {
        struct stat st;
        if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        kind = kind_of_mode(st.st_mode);
        break;
      }
      default: kind = EntryKind::other; break;
    }
    out.push_back({name, kind});
  }
  ::closedir(dir);
  return true;
}

ReadStatus read_regular_file(const std::string& path, std::uint64_t max_size, ByteBuffer& buffer) {
  buffer.size = 0;
  // O_NOFOLLOW: a link put in the file's place since the listing is not read;
  // O_NONBLOCK: opening a FIFO does not wait for a writer.
  Fd f{open_fn(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY)};
  if (f.fd < 0) return ReadStatus::failed;
  struct stat st;
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return ReadStatus::failed;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > max_size) return ReadStatus::too_large;
  // One byte more than the size, so a file that did not grow ends in one
  // read plus the one that sees its end.
  buffer.reserve(static_cast<std::size_t>(size) + 1);
  for (;;) {
    if (buffer.size == buffer.capacity) buffer.reserve(buffer.capacity * 2);
    ssize_t got = ::read(f.fd, buffer.data.get() + buffer.size, buffer.capacity - buffer.size);
    if (got < 0) {
      if (errno == EINTR) continue;
      buffer.size = 0;
      return ReadStatus::failed;
    }
    if (got == 0) break;
    buffer.size += static_cast<std::size_t>(got);
  }
  return ReadStatus::ok;
}

namespace testing {
void set_open(OpenFn fn) { open_fn = fn ? fn : &system_open; }
}  // namespace testing

}  // namespace velnor::host::platform
