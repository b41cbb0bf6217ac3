#include "host/platform/dir_walk.hpp"

#include "host/platform/long_path.hpp"
#include "host/platform/unique_fd.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string_view>

namespace velnor::host::platform {

namespace {

testing::OpenFn open_fn = &open_path;

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISLNK(mode)) return EntryKind::link;
  if (S_ISDIR(mode)) return EntryKind::directory;
  if (S_ISREG(mode)) return EntryKind::file;
  return EntryKind::other;
}

}  // namespace

int open_path(const char* path, int flags) {
  std::string_view p(path);
  if (p.size() < PATH_MAX) return ::open(path, flags);  // the usual case: one call
  auto opened = open_long(AT_FDCWD, p, flags);
  if (!opened) {
    errno = opened.error().code;
    return -1;
  }
  return opened->release();
}

bool is_folder(const std::string& path) {
  const UniqueFd f(open_path(path.c_str(), O_PATH | O_CLOEXEC));
  struct stat st;
  return f && ::fstat(f.get(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_walk_failure(int error) {
  return error == ENAMETOOLONG || error == EMFILE || error == ENFILE || error == ENOMEM;
}

bool list_folder(const std::string& path, std::vector<DirEntry>& out, int* error) {
  out.clear();
  UniqueFd fd(open_fn(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) {
    if (error) *error = errno;
    return false;
  }
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(fd.get()), &::closedir);
  if (!listing) {
    if (error) *error = errno;
    return false;
  }
  fd.release();  // closed with the listing
  DIR* dir = listing.get();
  const int dfd = ::dirfd(dir);
  for (;;) {
    errno = 0;
    dirent* e = ::readdir(dir);
    if (e == nullptr) break;  // the end, or an entry the listing cannot deliver: stop there
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    EntryKind kind;
    switch (e->d_type) {
      case DT_DIR:
        kind = EntryKind::directory;
        break;
      case DT_REG:
        kind = EntryKind::file;
        break;
      case DT_LNK:
        kind = EntryKind::link;
        break;
      case DT_UNKNOWN: {
        struct stat st;
        if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        kind = kind_of_mode(st.st_mode);
        break;
      }
      default:
        kind = EntryKind::other;
        break;
    }
    out.push_back({name, kind});
  }
  return true;
}

ReadStatus read_regular_file(const std::string& path, std::uint64_t max_size, ByteBuffer& buffer,
                             int* error) {
  buffer.size = 0;
  auto failed = [&](int code) {
    if (error) *error = code;
    buffer.size = 0;
    return ReadStatus::failed;
  };
  // O_NOFOLLOW: a link put in the file's place since the listing is not read;
  // O_NONBLOCK: opening a FIFO does not wait for a writer.
  const UniqueFd f(open_fn(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!f) return failed(errno);
  struct stat st;
  if (::fstat(f.get(), &st) != 0) return failed(errno);
  if (!S_ISREG(st.st_mode)) return failed(0);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > max_size) return ReadStatus::too_large;
  // One byte more than the size, so a file that did not grow ends in one
  // read plus the one that sees its end.
  buffer.reserve(static_cast<std::size_t>(size) + 1);
  for (;;) {
    if (buffer.size == buffer.capacity) buffer.reserve(buffer.capacity * 2);
    ssize_t got = ::read(f.get(), buffer.data.get() + buffer.size, buffer.capacity - buffer.size);
    if (got < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    if (got == 0) break;
    buffer.size += static_cast<std::size_t>(got);
  }
  return ReadStatus::ok;
}

namespace testing {
void set_open(OpenFn fn) { open_fn = fn ? fn : &open_path; }
}  // namespace testing

}  // namespace velnor::host::platform
