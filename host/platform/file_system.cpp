// POSIX file operations behind the host commands.
#include "host/platform/file_system.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <new>
#include <stdexcept>
#include <thread>

#include "host/platform/long_path.hpp"
#include "host/platform/sha256.hpp"

namespace velnor::host::platform {

namespace {

long real_pwrite(int fd, const void* data, unsigned long size, long offset) {
  return ::pwrite(fd, data, size, offset);
}
testing::PwriteFn g_pwrite = &real_pwrite;

constexpr std::string_view kTempTag = ".velnor-";
constexpr std::string_view kBackupTag = ".velnor-backup";
// How long a save waits for another save of the same file written in place.
constexpr auto kLockWait = std::chrono::seconds(5);

bool has_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

std::unexpected<IoError> last_error() { return std::unexpected(IoError::from_errno(errno)); }
std::unexpected<IoError> error_of(int code) { return std::unexpected(IoError::from_errno(code)); }
std::unexpected<IoError> own_error(std::string_view text) {
  return std::unexpected(IoError::own(std::string(text)));
}

// Runs `call(at, name)` on `path`: as it stands when one system call takes
// it, otherwise relative to its parent folder, opened piece by piece.
template <class F>
auto at_path(const std::string& path, F call) -> decltype(call(AT_FDCWD, "")) {
  if (path.size() < PATH_MAX) return call(AT_FDCWD, path.c_str());
  auto parent = open_parent(AT_FDCWD, path, O_PATH);
  if (!parent) return std::unexpected(std::move(parent.error()));
  return call(parent->folder.get(), parent->leaf.empty() ? "." : parent->leaf.c_str());
}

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

// The whole file behind `fd`, or out of memory as its own failure.
std::expected<std::vector<std::uint8_t>, IoError> read_all(int fd, off_t size_hint) {
  std::vector<std::uint8_t> bytes;
  try {
    // one byte beyond the size, so a file of known size ends in one more read
    if (size_hint > 0) bytes.reserve(static_cast<std::size_t>(size_hint) + 1);
    auto done = read_to_end(fd, bytes);
    if (!done) return std::unexpected(std::move(done.error()));
  } catch (const std::bad_alloc&) {
    return own_error(kOutOfMemory);
  } catch (const std::length_error&) {
    return own_error(kOutOfMemory);
  }
  return bytes;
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
    if (n == 0) return own_error(kWriteZero);
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return {};
}

// Written in order with write(2): devices, and the backup copy.
std::expected<void, IoError> write_stream(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) return own_error(kWriteZero);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<void, IoError> sync_fd(int fd) {
  if (::fsync(fd) != 0) return last_error();
  return {};
}

std::expected<void, IoError> truncate_to(int fd, off_t size) {
  int r;
  do r = ::ftruncate(fd, size);
  while (r != 0 && errno == EINTR);
  if (r != 0) return last_error();
  return {};
}

// Past a file-size limit the kernel sends SIGXFSZ, whose default ends the
// process; ignored, the write fails with EFBIG and the save can answer. Set
// on every save, as anything may have put the default back since.
void ignore_file_size_signal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

// `name` cut to at most `limit` bytes, never inside a UTF-8 sequence.
std::string cut_name(std::string_view name, std::size_t limit) {
  if (name.size() <= limit) return std::string(name);
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return std::string(name.substr(0, end));
}

// Where a save puts its bytes: the folder (links followed to the last one)
// and the name in it.
struct Target {
  UniqueFd folder;
  bool can_sync = true;  // false when the folder could only be opened as a path
  std::string leaf;
  bool exists = false;
  struct stat st {};  // of the object itself when it exists (not a link)
};

std::expected<void, IoError> sync_folder(const Target& target) {
  if (!target.can_sync) return {};
  if (::fsync(target.folder.get()) != 0 && errno != EINVAL) return last_error();
  return {};
}

std::expected<Target, IoError> open_target_folder(int base, std::string_view path) {
  Target target;
  auto parent = open_parent(base, path, O_RDONLY);
  if (!parent && parent.error().code == EACCES) {
    // a folder we may write but not list: still saved, without flushing it
    parent = open_parent(base, path, O_PATH);
    target.can_sync = false;
  }
  if (!parent) return std::unexpected(std::move(parent.error()));
  target.folder = std::move(parent->folder);
  target.leaf = std::move(parent->leaf);
  return target;
}

std::expected<Target, IoError> find_target(const std::string& path) {
  auto target = open_target_folder(AT_FDCWD, path);
  for (int links = 0; target; ++links) {
    // a path that ends in "/" names a folder, never a file to save
    if (target->leaf.empty()) return error_of(EISDIR);
    if (::fstatat(target->folder.get(), target->leaf.c_str(), &target->st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return last_error();
      target->exists = false;
      return target;
    }
    if (!S_ISLNK(target->st.st_mode)) {
      target->exists = true;
      return target;
    }
    // a link stays a link: the save goes to what it points at (created when
    // missing), a relative target read from the link's own folder
    if (links == 40) return error_of(ELOOP);
    auto link = read_link_at(target->folder.get(), target->leaf);
    if (!link) return std::unexpected(std::move(link.error()));
    if (link->empty()) return error_of(ENOENT);
    target = open_target_folder(target->folder.get(), *link);
  }
  return target;
}

// A new file in the target's folder under a name no one else uses.
struct TempFile {
  UniqueFd fd;
  std::string name;
};

std::expected<TempFile, IoError> create_temp_in(int folder, std::string_view leaf, mode_t mode) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const std::string stem = "." + cut_name(leaf, NAME_MAX - 1 - kTempTag.size() - 6) + std::string(kTempTag);
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return last_error();
    std::string name = stem;
    for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
    const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return TempFile{UniqueFd(fd), std::move(name)};
    if (errno != EEXIST && errno != EINTR) return last_error();
  }
  return error_of(EEXIST);
}

std::expected<TempFile, IoError> create_temp(const Target& target, mode_t mode) {
  return create_temp_in(target.folder.get(), target.leaf, mode);
}

// No file may be made in this folder (as on a share where the user may write
// the document but create nothing beside it).
bool cannot_create(int code) { return code == EACCES || code == EPERM || code == EROFS; }

// What a save saw of the document when it compared its content: a change
// after that (another program writing or replacing it) stops the save.
struct Seen {
  dev_t dev;
  ino_t ino;
  off_t size;
  struct timespec mtime, ctime;
};

Seen seen_of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }

bool same_as(const Seen& seen, const struct stat& st) {
  return seen.dev == st.st_dev && seen.ino == st.st_ino && seen.size == st.st_size &&
         seen.mtime.tv_sec == st.st_mtim.tv_sec && seen.mtime.tv_nsec == st.st_mtim.tv_nsec &&
         seen.ctime.tv_sec == st.st_ctim.tv_sec && seen.ctime.tv_nsec == st.st_ctim.tv_nsec;
}

// Whether the path still names the document the save compared.
std::expected<void, IoError> still_seen(const Target& target, const Seen* seen) {
  if (!seen) return {};
  struct stat now;
  if (::fstatat(target.folder.get(), target.leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? own_error(kGoneFromDisk) : last_error();
  if (!same_as(*seen, now)) return own_error(kChangedOnDisk);
  return {};
}

// The names of the extended attributes on `fd`; none where the file system
// has none.
std::expected<std::vector<std::string>, IoError> attribute_names(int fd) {
  std::string list;
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) {
      if (errno == ENOTSUP) return std::vector<std::string>{};
      return last_error();
    }
    list.resize(static_cast<std::size_t>(size));
    const ssize_t got = size == 0 ? 0 : ::flistxattr(fd, list.data(), list.size());
    if (got < 0 && errno == ERANGE) continue;  // grew meanwhile
    if (got < 0) return last_error();
    list.resize(static_cast<std::size_t>(got));
    break;
  }
  std::vector<std::string> names;
  for (std::size_t pos = 0; pos < list.size();) {
    const auto end = std::min(list.find('\0', pos), list.size());
    if (end > pos) names.emplace_back(list.substr(pos, end - pos));
    pos = end + 1;
  }
  return names;
}

std::expected<std::string, IoError> attribute_value(int fd, const std::string& name) {
  std::string value;
  for (;;) {
    const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return last_error();
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = size == 0 ? 0 : ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return last_error();
    value.resize(static_cast<std::size_t>(got));
    return value;
  }
}

// Gives `copy` the owner, group, extended attributes and mode of `original`.
// False when the system does not let this process carry one of them over.
bool carry_identity(int original, const struct stat& st, int copy) {
  struct stat now;
  if (::fstat(copy, &now) != 0) return false;
  if ((now.st_uid != st.st_uid || now.st_gid != st.st_gid) && ::fchown(copy, st.st_uid, st.st_gid) != 0)
    return false;

  auto names = attribute_names(original);
  if (!names) return false;
  // what the new file got from its folder (a default ACL) but the old one lacks
  if (auto present = attribute_names(copy); present) {
    for (const auto& name : *present)
      if (std::find(names->begin(), names->end(), name) == names->end() &&
          ::fremovexattr(copy, name.c_str()) != 0 && errno != ENODATA)
        return false;
  }
  for (const auto& name : *names) {
    auto value = attribute_value(original, name);
    if (!value) {
      if (value.error().code == ENODATA) continue;  // removed meanwhile
      return false;
    }
    if (::fsetxattr(copy, name.c_str(), value->data(), value->size(), 0) != 0) return false;
  }
  // after the owner: a change of owner clears the set-id bits
  return ::fchmod(copy, st.st_mode & 07777) == 0;
}

struct Existing {
  int fd;
  struct stat st;
};

// The save by rename: the bytes go to a temporary file that becomes the
// document in one step. False (nothing changed) when the document's identity
// cannot be carried over to the new file.
std::expected<bool, IoError> replace_by_rename(const Target& target, const Existing* existing,
                                               const std::vector<std::uint8_t>& bytes, const Seen* seen) {
  // a new document gets what the umask gives; an old one its own mode, and
  // its content is not shown to others before that mode is set
  auto temp = create_temp(target, existing ? 0600 : 0666);
  // nothing can be made beside an existing document: it is written in place
  if (!temp && existing && cannot_create(temp.error().code)) return false;
  if (!temp) return std::unexpected(std::move(temp.error()));
  auto discard = [&](IoError error) -> std::expected<bool, IoError> {
    ::unlinkat(target.folder.get(), temp->name.c_str(), 0);
    return std::unexpected(std::move(error));
  };
  if (existing && !carry_identity(existing->fd, existing->st, temp->fd.get())) {
    ::unlinkat(target.folder.get(), temp->name.c_str(), 0);
    return false;
  }
  if (auto written = write_all_at(temp->fd.get(), bytes.data(), bytes.size(), 0); !written)
    return discard(std::move(written.error()));
  if (auto synced = sync_fd(temp->fd.get()); !synced) return discard(std::move(synced.error()));
  if (const int e = temp->fd.close()) return discard(IoError::from_errno(e));
  if (auto same = still_seen(target, seen); !same) return discard(std::move(same.error()));
  if (::renameat(target.folder.get(), temp->name.c_str(), target.folder.get(), target.leaf.c_str()) != 0) {
    // a file mounted over the path itself cannot be replaced, only written
    if (existing && (errno == EBUSY || errno == EXDEV)) {
      ::unlinkat(target.folder.get(), temp->name.c_str(), 0);
      return false;
    }
    return discard(IoError::from_errno(errno));
  }
  if (auto synced = sync_folder(target); !synced) return std::unexpected(std::move(synced.error()));
  return true;
}

// One save at a time writes a file in place; others wait a while, then fail.
std::expected<void, IoError> lock_for_save(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return {};  // a file system without locks: go on as before
    if (std::chrono::steady_clock::now() >= deadline) return error_of(EWOULDBLOCK);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Where the copy of the old content lies while a save in place runs.
struct Backup {
  UniqueFd spare;        // the folder in the spare place, when it is there
  int folder = -1;       // the folder that holds it
  bool can_sync = true;  // false for a folder opened only as a path
  std::string name;
  std::string shown;   // as the messages name it
  std::string mirror;  // the folders made under the spare place, "a/b/c"
  UniqueFd spare_root;
};

std::expected<void, IoError> sync_at(int folder, bool can_sync) {
  if (!can_sync) return {};
  if (::fsync(folder) != 0 && errno != EINVAL) return last_error();
  return {};
}

std::unexpected<IoError> leftover_refusal(std::string_view shown) {
  // left by a save that did not end: it may hold the only whole copy
  return own_error(
      "「" + path_to_text(shown) +
      "」が残っています。前回の保存が途中で止まったときの元の内容です。確かめて移すか削除してから、もう一度保存してください。");
}

// The path of an open folder, from the process's own table of open files.
std::optional<std::string> folder_path(int fd) {
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string path(PATH_MAX, '\0');
  const ssize_t n = ::readlink(link.c_str(), path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size() || path[0] != '/') return std::nullopt;
  path.resize(static_cast<std::size_t>(n));
  return path;
}

// The folder under the spare place that mirrors the document's folder
// ("/srv/share/5年" becomes <spare>/srv/share/5年), so a copy there says
// which document it belongs to. Made (0700) when `make` is set.
std::expected<Backup, IoError> open_spare(const Target& target, const std::string& spare, bool make) {
  Backup b;
  const auto folder = folder_path(target.folder.get());
  if (folder) b.mirror = folder->substr(1);
  if (make) {
    // the spare place itself, from the root down
    std::size_t pos = 1;
    while (pos <= spare.size()) {
      const auto next = std::min(spare.find('/', pos), spare.size());
      const std::string upto = spare.substr(0, next);
      if (next > pos && ::mkdir(upto.c_str(), 0700) != 0 && errno != EEXIST) return last_error();
      pos = next + 1;
    }
  }
  auto root = open_folder(AT_FDCWD, spare, O_PATH);
  if (!root) return std::unexpected(std::move(root.error()));
  int at = root->get();
  UniqueFd here;
  for (std::size_t pos = 0; pos < b.mirror.size();) {
    const auto next = std::min(b.mirror.find('/', pos), b.mirror.size());
    const std::string name = b.mirror.substr(pos, next - pos);
    pos = next + 1;
    if (name.empty()) continue;
    if (make && ::mkdirat(at, name.c_str(), 0700) != 0 && errno != EEXIST) return last_error();
    auto down = open_folder(at, name, O_PATH | O_NOFOLLOW);
    if (!down) return std::unexpected(std::move(down.error()));
    here = std::move(*down);
    at = here.get();
  }
  auto opened = open_folder(at, "", O_RDONLY);
  if (opened) {
    b.spare = std::move(*opened);
  } else {
    auto path_only = open_folder(at, "", O_PATH);
    if (!path_only) return std::unexpected(std::move(path_only.error()));
    b.spare = std::move(*path_only);
    b.can_sync = false;
  }
  b.folder = b.spare.get();
  b.spare_root = std::move(*root);
  b.shown = spare + (b.mirror.empty() ? "" : "/" + b.mirror);
  return b;
}

// Gives the whole copy in `temp` its own name, unless a file has that name.
std::expected<void, IoError> publish(int folder, const std::string& temp, const std::string& name,
                                     std::string_view shown) {
  if (::renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno == EEXIST) return leftover_refusal(shown);
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return last_error();
  // a file system without the flag: a new link never replaces a file either
  if (::linkat(folder, temp.c_str(), folder, name.c_str(), 0) == 0) {
    ::unlinkat(folder, temp.c_str(), 0);
    return {};
  }
  if (errno == EEXIST) return leftover_refusal(shown);
  // no hard links either: this save holds the document's lock, and no copy
  // had that name when it began
  struct stat st;
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return leftover_refusal(shown);
  if (::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) return last_error();
  return {};
}

// The old content, flushed before the document's first byte changes: beside
// it, or in the spare place when no file can be made beside it. It is
// written under a temporary name and renamed once whole, so a copy under its
// own name is always the whole old content.
std::expected<Backup, IoError> write_backup(const Target& target, const std::vector<std::uint8_t>& previous,
                                            const std::string& spare) {
  const std::string name = cut_name(target.leaf, NAME_MAX - kBackupTag.size()) + std::string(kBackupTag);
  struct stat st;
  if (::fstatat(target.folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    return leftover_refusal(name);
  if (!spare.empty()) {
    if (auto left = open_spare(target, spare, false); left) {
      if (::fstatat(left->folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return leftover_refusal(left->shown + "/" + name);
    }
  }

  Backup b;
  b.folder = target.folder.get();
  b.can_sync = target.can_sync;
  b.name = name;
  b.shown = name;
  auto temp = create_temp_in(b.folder, name, 0600);
  if (!temp && cannot_create(temp.error().code) && !spare.empty()) {
    auto there = open_spare(target, spare, true);
    if (!there) return std::unexpected(std::move(there.error()));
    b = std::move(*there);
    b.name = name;
    b.shown += "/" + name;
    temp = create_temp_in(b.folder, name, 0600);
  }
  if (!temp) return std::unexpected(std::move(temp.error()));
  auto fail = [&](IoError error) -> std::expected<Backup, IoError> {
    ::unlinkat(b.folder, temp->name.c_str(), 0);
    return std::unexpected(std::move(error));
  };
  if (auto written = write_stream(temp->fd.get(), previous.data(), previous.size()); !written)
    return fail(std::move(written.error()));
  if (auto synced = sync_fd(temp->fd.get()); !synced) return fail(std::move(synced.error()));
  if (const int e = temp->fd.close()) return fail(IoError::from_errno(e));
  if (auto published = publish(b.folder, temp->name, name, b.shown); !published)
    return fail(std::move(published.error()));
  if (auto synced = sync_at(b.folder, b.can_sync); !synced) {
    ::unlinkat(b.folder, name.c_str(), 0);
    return std::unexpected(std::move(synced.error()));
  }
  return b;
}

// Removes the copy, and the folders made for it in the spare place when
// nothing else is in them.
void drop_backup(Backup& b) {
  ::unlinkat(b.folder, b.name.c_str(), 0);
  (void)sync_at(b.folder, b.can_sync);
  if (!b.spare_root) return;
  std::string mirror = b.mirror;
  while (!mirror.empty()) {
    if (::unlinkat(b.spare_root.get(), mirror.c_str(), AT_REMOVEDIR) != 0) break;
    const auto cut = mirror.rfind('/');
    mirror = cut == std::string::npos ? std::string() : mirror.substr(0, cut);
  }
}

// The save in place, for a document whose identity only survives that way.
std::expected<void, IoError> write_in_place(const Target& target, UniqueFd fd, bool readable,
                                            const std::vector<std::uint8_t>& bytes, const std::string& spare,
                                            const Seen* seen) {
  // without the old bytes there is no copy to keep
  if (!readable) return error_of(EACCES);
  if (auto locked = lock_for_save(fd.get()); !locked) return std::unexpected(std::move(locked.error()));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return last_error();
  if (seen && !same_as(*seen, st)) return own_error(kChangedOnDisk);
  if (auto same = still_seen(target, seen); !same) return std::unexpected(std::move(same.error()));
  auto previous = read_all(fd.get(), st.st_size);
  if (!previous) return std::unexpected(std::move(previous.error()));
  auto backup = write_backup(target, *previous, spare);
  if (!backup) return std::unexpected(std::move(backup.error()));

  const off_t old_size = static_cast<off_t>(previous->size());
  const off_t new_size = static_cast<off_t>(bytes.size());
  // Reserve the blocks of the new content without changing the size, so a
  // full disk shows up before the first byte changes. File systems without
  // the call go on and rely on the restore below.
  if (new_size > 0) {
    int r;
    do r = ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, new_size);
    while (r != 0 && errno == EINTR);
    if (r != 0 && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) {
      const int e = errno;
      drop_backup(*backup);
      return error_of(e);
    }
  }
  // Puts the old bytes back; the copy stays unless that worked.
  auto restore = [&](IoError error) -> std::expected<void, IoError> {
    if (write_all_at(fd.get(), previous->data(), previous->size(), 0) && truncate_to(fd.get(), old_size) &&
        sync_fd(fd.get()))
      drop_backup(*backup);
    return std::unexpected(std::move(error));
  };
  // Overwrite from the start, then cut what is left of a longer old file.
  if (auto written = write_all_at(fd.get(), bytes.data(), bytes.size(), 0); !written)
    return restore(std::move(written.error()));
  if (new_size < old_size)
    if (auto cut = truncate_to(fd.get(), new_size); !cut) return restore(std::move(cut.error()));
  // until the new bytes are known to be on disk, the copy stays
  if (auto synced = sync_fd(fd.get()); !synced) return std::unexpected(std::move(synced.error()));
  drop_backup(*backup);
  if (const int e = fd.close()) return error_of(e);
  return {};
}

// A device takes the bytes in order; there is nothing to keep or restore.
std::expected<void, IoError> write_device(const Target& target, const std::vector<std::uint8_t>& bytes) {
  // O_NONBLOCK: a FIFO put here meanwhile must not hold the window at open
  const int raw =
      ::openat(target.folder.get(), target.leaf.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (raw < 0) return last_error();
  UniqueFd fd(raw);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return last_error();
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return own_error(kNotRegularWrite);
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  if (auto written = write_stream(fd.get(), bytes.data(), bytes.size()); !written)
    return std::unexpected(std::move(written.error()));
  if (const int e = fd.close()) return error_of(e);
  return {};
}

}  // namespace

void testing::set_pwrite(PwriteFn fn) { g_pwrite = fn ? fn : &real_pwrite; }

std::expected<FileInfo, IoError> file_info(const std::string& path) {
  if (has_nul(path)) return own_error(kNulInPath);
  return at_path(path, [](int at, const char* name) -> std::expected<FileInfo, IoError> {
    struct stat st;
    if (::fstatat(at, name, &st, 0) != 0) return last_error();
    FileInfo info;
    info.kind = S_ISREG(st.st_mode)   ? FileKind::regular
                : S_ISDIR(st.st_mode) ? FileKind::directory
                                      : FileKind::other;
    info.size = static_cast<std::uint64_t>(st.st_size);
    return info;
  });
}

std::expected<std::vector<std::uint8_t>, IoError> read_whole_file(const std::string& path) {
  if (has_nul(path)) return own_error(kNulInPath);
  return at_path(path, [](int at, const char* name) -> std::expected<std::vector<std::uint8_t>, IoError> {
    // A folder opens for reading here; refuse it as reading it would.
    auto refuse = [](mode_t mode) -> std::optional<std::unexpected<IoError>> {
      if (S_ISDIR(mode)) return error_of(EISDIR);
      if (!S_ISREG(mode)) return own_error(kNotRegularRead);
      return std::nullopt;
    };
    // checked before the open, which can wait (a FIFO) or act (some devices)
    struct stat st;
    if (::fstatat(at, name, &st, 0) != 0) return last_error();
    if (auto refused = refuse(st.st_mode)) return *refused;
    // and again on what was opened, in case the path changed in between
    const int raw = ::openat(at, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (raw < 0) return last_error();
    UniqueFd fd(raw);
    if (::fstat(fd.get(), &st) != 0) return last_error();
    if (auto refused = refuse(st.st_mode)) return *refused;
    return read_all(fd.get(), st.st_size);
  });
}

std::expected<void, IoError> save_file(const std::string& path, const std::vector<std::uint8_t>& bytes,
                                       const SaveOptions& options) {
  if (has_nul(path)) return own_error(kNulInPath);
  if (path.empty()) return error_of(ENOENT);
  ignore_file_size_signal();
  auto target = find_target(path);
  if (!target) return std::unexpected(std::move(target.error()));

  if (!target->exists) {
    // the file read or saved before is no longer there
    if (options.expected_digest) return own_error(kGoneFromDisk);
    auto saved = replace_by_rename(*target, nullptr, bytes, nullptr);
    if (!saved) return std::unexpected(std::move(saved.error()));
    return {};
  }
  const mode_t kind = target->st.st_mode;
  if (S_ISDIR(kind)) return error_of(EISDIR);
  if (S_ISFIFO(kind) || S_ISSOCK(kind)) return own_error(kNotRegularWrite);
  if (!S_ISREG(kind)) return write_device(*target, bytes);

  // Opened for writing even when the bytes go to a new file: the open is the
  // system's own test that this file may be written (a read-only file, a
  // read-only mount, an immutable file).
  bool readable = true;
  constexpr int kOpen = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int raw = ::openat(target->folder.get(), target->leaf.c_str(), O_RDWR | kOpen);
  if (raw < 0 && (errno == EACCES || errno == EPERM)) {
    readable = false;
    raw = ::openat(target->folder.get(), target->leaf.c_str(), O_WRONLY | kOpen);
  }
  if (raw < 0) return last_error();
  UniqueFd fd(raw);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return last_error();
  if (!S_ISREG(st.st_mode)) return own_error(kNotRegularWrite);

  // Still what was read or saved last? Content that cannot be read cannot be
  // shown to be the same.
  std::optional<Seen> seen;
  if (options.expected_digest) {
    if (!readable) return own_error(kChangedOnDisk);
    auto content = read_all(fd.get(), st.st_size);
    if (!content) return std::unexpected(std::move(content.error()));
    if (sha256_hex(content->data(), content->size()) != *options.expected_digest)
      return own_error(kChangedOnDisk);
    seen = seen_of(st);
  }
  const Seen* compared = seen ? &*seen : nullptr;

  if (st.st_nlink <= 1) {
    const Existing existing{fd.get(), st};
    auto replaced = replace_by_rename(*target, &existing, bytes, compared);
    if (!replaced) return std::unexpected(std::move(replaced.error()));
    if (*replaced) return {};
  }
  return write_in_place(*target, std::move(fd), readable, bytes, options.spare_folder, compared);
}

}  // namespace velnor::host::platform
