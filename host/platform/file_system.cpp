// POSIX file operations behind the host commands.
#include "host/platform/file_system.hpp"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace velnor::host::platform {

namespace {

long real_pwrite(int fd, const void* data, unsigned long size, long offset) {
  return ::pwrite(fd, data, size, offset);
}
testing::PwriteFn g_pwrite = &real_pwrite;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { if (fd_ >= 0) ::close(fd_); }
  int get() const { return fd_; }
  // Closes now and reports the close's own failure.
  int close() {
    const int r = ::close(fd_);
    fd_ = -1;
    return r == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

bool has_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

std::unexpected<IoError> last_error() { return std::unexpected(IoError::from_errno(errno)); }

// Reads from offset 0 to the end of the file.
std::expected<void, IoError> read_to_end(int fd, std::vector<std::uint8_t>& out) {
  std::size_t used = 0;
  out.resize(out.capacity() > 0 ? out.capacity() : 8192);
  for (;;) {
    if (used == out.size()) out.resize(out.size() < 4096 ? 8192 : out.size() * 2);
    const ssize_t n = ::pread(fd, out.data() + used, out.size() - used, static_cast<off_t>(used));
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  out.resize(used);
  return {};
}

// Writes all of `size` bytes at `offset`; an interrupted write is repeated, a
// write that transfers nothing fails.
std::expected<void, IoError> write_all_at(int fd, const std::uint8_t* data, std::size_t size, off_t offset) {
  while (size > 0) {
    const long n = g_pwrite(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) return std::unexpected(IoError::own(std::string(kWriteZero)));
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return {};
}

// A device or pipe: written in order, nothing to keep or restore.
std::expected<void, IoError> write_stream(int fd, const std::vector<std::uint8_t>& bytes) {
  const std::uint8_t* data = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) return std::unexpected(IoError::own(std::string(kWriteZero)));
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

void testing::set_pwrite(PwriteFn fn) { g_pwrite = fn ? fn : &real_pwrite; }

std::expected<FileInfo, IoError> file_info(const std::string& path) {
  if (has_nul(path)) return std::unexpected(IoError::own(std::string(kNulInPath)));
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return last_error();
  FileInfo info;
  info.kind = S_ISREG(st.st_mode) ? FileKind::regular : S_ISDIR(st.st_mode) ? FileKind::directory : FileKind::other;
  info.size = static_cast<std::uint64_t>(st.st_size);
  return info;
}

std::expected<std::vector<std::uint8_t>, IoError> read_whole_file(const std::string& path) {
  if (has_nul(path)) return std::unexpected(IoError::own(std::string(kNulInPath)));
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return last_error();
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return last_error();
  // A folder opens for reading here; refuse it as reading it would.
  if (S_ISDIR(st.st_mode)) return std::unexpected(IoError::from_errno(EISDIR));
  std::vector<std::uint8_t> bytes;
  try {
    // one byte beyond the size, so a file of known size ends in one more read
    if (st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size) + 1);
    auto done = read_to_end(fd.get(), bytes);
    if (!done) return std::unexpected(std::move(done.error()));
  } catch (const std::bad_alloc&) {
    return std::unexpected(IoError::own(std::string(kOutOfMemory)));
  } catch (const std::length_error&) {
    return std::unexpected(IoError::own(std::string(kOutOfMemory)));
  }
  return bytes;
}

std::expected<void, IoError> write_file_in_place(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  if (has_nul(path)) return std::unexpected(IoError::own(std::string(kNulInPath)));
  // Read-write so the previous bytes can be put back; a file we may write but
  // not read is still written, without that safety net.
  bool readable = true;
  bool created = false;
  int raw = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (raw >= 0) {
    created = true;
  } else if (errno == EEXIST) {
    // O_CREAT again: a dangling link still creates its target
    raw = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (raw < 0 && (errno == EACCES || errno == EPERM)) {
      readable = false;
      raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    }
  }
  if (raw < 0) return last_error();
  Fd fd(raw);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return last_error();

  auto fail = [&](IoError error) -> std::expected<void, IoError> {
    if (created) ::unlink(path.c_str());
    return std::unexpected(std::move(error));
  };

  if (!S_ISREG(st.st_mode)) {
    auto written = write_stream(fd.get(), bytes);
    if (!written) return std::unexpected(std::move(written.error()));
    if (const int e = fd.close()) return std::unexpected(IoError::from_errno(e));
    return {};
  }

  std::vector<std::uint8_t> previous;
  try {
    if (readable && st.st_size > 0) {
      previous.reserve(static_cast<std::size_t>(st.st_size) + 1);
      auto done = read_to_end(fd.get(), previous);
      if (!done) return fail(std::move(done.error()));
    }
  } catch (const std::bad_alloc&) {
    return fail(IoError::own(std::string(kOutOfMemory)));
  }
  const off_t old_size = static_cast<off_t>(previous.size());
  const off_t new_size = static_cast<off_t>(bytes.size());

  // Reserve the blocks of the new content without changing the size, so a
  // full disk or a size limit shows up before the first byte changes. File
  // systems without the call go on and rely on the restore below.
  if (new_size > 0) {
    int r;
    do r = ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, new_size);
    while (r != 0 && errno == EINTR);
    if (r != 0 && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) return fail(IoError::from_errno(errno));
  }

  auto restore = [&]() {
    if (!readable) return;
    (void)write_all_at(fd.get(), previous.data(), previous.size(), 0);
    int r;
    do r = ::ftruncate(fd.get(), old_size);
    while (r != 0 && errno == EINTR);
  };

  // Overwrite from the start, then cut what is left of a longer old file: the
  // file never stands empty while its new bytes are on their way.
  if (auto written = write_all_at(fd.get(), bytes.data(), bytes.size(), 0); !written) {
    restore();
    return fail(std::move(written.error()));
  }
  if (new_size < static_cast<off_t>(st.st_size)) {
    int r;
    do r = ::ftruncate(fd.get(), new_size);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
      const int e = errno;
      restore();
      return fail(IoError::from_errno(e));
    }
  }
  if (const int e = fd.close()) return std::unexpected(IoError::from_errno(e));
  return {};
}

}  // namespace velnor::host::platform
