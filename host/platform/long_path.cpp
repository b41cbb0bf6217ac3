// Opening and canonicalising paths longer than one system call takes.
#include "host/platform/long_path.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace velnor::host::platform {

namespace {

// Flags for each folder handle on the way down: O_PATH opens it for lookup only, O_DIRECTORY makes
// a piece that is not a folder fail, and O_CLOEXEC closes it across exec.
constexpr int kWalkFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
// Counts the links followed across a whole canonical_path_walk; one more than this fails with
// ELOOP.
constexpr int kMaxLinks = 40;  // as the kernel allows in one lookup

std::unexpected<IoError> error_of(int code) { return std::unexpected(IoError::from_errno(code)); }

// Retries openat while a signal interrupts it, so only a real failure's errno comes back.
std::expected<UniqueFd, IoError> open_at(int at, const std::string& name, int flags) {
  int fd;
  do fd = ::openat(at, name.c_str(), flags);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return error_of(errno);
  return UniqueFd(fd);
}

// A view of only slashes gives an empty view, which open_long then opens as ".".
std::string_view skip_slashes(std::string_view s) {
  const auto first = s.find_first_not_of('/');
  return first == std::string_view::npos ? std::string_view{} : s.substr(first);
}

}  // namespace

// A long path is cut at slashes into pieces that each fit one call, and each piece is opened
// relative to the handle the piece before gave; held owns the latest handle, and replacing it
// closes the one before.
std::expected<UniqueFd, IoError> open_long(int base, std::string_view path, int flags) {
  // Strictly under PATH_MAX leaves room for the terminating NUL.
  if (path.size() < PATH_MAX) return open_at(base, std::string(path), flags);

  UniqueFd held;
  int at = base;
  std::string_view rest = path;
  // The pieces after the first are opened relative to a handle, so an absolute path first gets a
  // handle on the root and loses its leading slashes.
  if (rest.front() == '/') {
    auto root = open_at(AT_FDCWD, "/", kWalkFlags);
    if (!root) return root;
    held = std::move(*root);
    at = held.get();
    rest = skip_slashes(rest);
  }
  while (rest.size() >= PATH_MAX) {
    // the longest run of whole components that one call still takes
    const auto cut = rest.rfind('/', PATH_MAX - 2);
    // No slash in range means a single component too long for any call; a cut at 0 would leave an
    // empty piece.
    if (cut == std::string_view::npos || cut == 0) return error_of(ENAMETOOLONG);
    auto next = open_at(at, std::string(rest.substr(0, cut)), kWalkFlags);
    if (!next) return next;
    held = std::move(*next);
    at = held.get();
    // The slashes after the cut are dropped, so the next piece is relative to the handle just
    // opened.
    rest = skip_slashes(rest.substr(cut));
  }
  // A path that ends in "/" keeps meaning "a folder".
  return open_at(at, rest.empty() ? std::string(".") : std::string(rest), flags);
}

std::expected<UniqueFd, IoError> open_folder(int base, std::string_view path, int flags) {
  return open_long(base, path.empty() ? std::string_view(".") : path, flags | O_DIRECTORY | O_CLOEXEC);
}

// Splits at the last slash: "/x" gives folder "/" and leaf "x", "a/b/c" gives "a/b" and "c", and a
// bare name gives an empty folder, which open_folder opens as base itself.
std::expected<ParentFolder, IoError> open_parent(int base, std::string_view path, int flags) {
  const auto slash = path.rfind('/');
  std::string_view folder;
  std::string_view leaf = path;
  if (slash != std::string_view::npos) {
    folder = slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
    leaf = path.substr(slash + 1);
  }
  auto opened = open_folder(base, folder, flags);
  if (!opened) return std::unexpected(std::move(opened.error()));
  return ParentFolder{std::move(*opened), std::string(leaf)};
}

// Starts with PATH_MAX bytes and doubles while readlinkat fills the whole buffer, since a full
// buffer may hold a cut text; a 5000-byte link text fills 4096 bytes, then fits in 8192.
std::expected<std::string, IoError> read_link_at(int at, const std::string& name) {
  std::string target(PATH_MAX, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(at, name.c_str(), target.data(), target.size());
    if (n < 0) return error_of(errno);
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// names, the canonical components so far, stays in step with here, a handle on the folder they
// name, while rest is read one component at a time; a link's text is spliced into rest in place of
// its name, so links within links resolve without recursion.
std::expected<std::string, IoError> canonical_path_walk(std::string_view path) {
  if (path.empty()) return error_of(ENOENT);
  std::vector<std::string> names;  // the canonical path so far, below the root
  UniqueFd here;
  std::string rest(path);
  if (rest.front() == '/') {
    auto root = open_at(AT_FDCWD, "/", kWalkFlags);
    if (!root) return std::unexpected(std::move(root.error()));
    here = std::move(*root);
  } else {
    // A relative path starts with names taken from the working directory's components, the getcwd
    // buffer doubling on ERANGE, and a handle on ".".
    std::string cwd(PATH_MAX, '\0');
    while (!::getcwd(cwd.data(), cwd.size())) {
      if (errno != ERANGE) return error_of(errno);
      cwd.resize(cwd.size() * 2);
    }
    // getcwd leaves the rest of the buffer as NULs; the string is cut to the path's own length.
    cwd.resize(std::strlen(cwd.c_str()));
    for (std::size_t pos = 0; pos < cwd.size();) {
      const auto end = std::min(cwd.find('/', pos), cwd.size());
      if (end > pos) names.emplace_back(cwd.substr(pos, end - pos));
      pos = end + 1;
    }
    auto dot = open_at(AT_FDCWD, ".", kWalkFlags);
    if (!dot) return std::unexpected(std::move(dot.error()));
    here = std::move(*dot);
  }
  int links = 0;
  std::size_t pos = 0;
  for (;;) {
    pos = rest.find_first_not_of('/', pos);
    if (pos == std::string::npos) break;
    const auto end = std::min(rest.find('/', pos), rest.size());
    const std::string name = rest.substr(pos, end - pos);
    pos = end;
    // a name followed by a slash, in the path or in a link's text, must be a folder
    const bool slash_after = end < rest.size();
    if (name == ".") continue;
    // ".." opens the parent through the handle and drops the last name; links before it are
    // already replaced by their targets, so this is the parent of the resolved folder, not a
    // textual trim.
    if (name == "..") {
      if (names.empty()) continue;  // the root's parent is the root
      auto up = open_at(here.get(), "..", kWalkFlags);
      if (!up) return std::unexpected(std::move(up.error()));
      here = std::move(*up);
      names.pop_back();
      continue;
    }
    struct stat st;
    // AT_SYMLINK_NOFOLLOW makes a link show up as a link, so it is resolved here with its name
    // tracked, not hidden inside the kernel.
    if (::fstatat(here.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return error_of(errno);
    if (S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks) return error_of(ELOOP);
      auto link = read_link_at(here.get(), name);
      if (!link) return std::unexpected(std::move(link.error()));
      const std::string target = std::move(*link);
      // An empty link text names nothing, so it fails as not found.
      if (target.empty()) return error_of(ENOENT);
      // An absolute target restarts from the root with no names; a relative one goes on from the
      // link's own folder, which here still holds.
      if (target.front() == '/') {
        auto root = open_at(AT_FDCWD, "/", kWalkFlags);
        if (!root) return std::unexpected(std::move(root.error()));
        here = std::move(*root);
        names.clear();
      }
      // the link's text stands in for its name; what followed it still follows
      rest = target + rest.substr(pos);
      pos = 0;
      continue;
    }
    // A folder is entered; any other object may only be the last component, since a slash after it
    // gives ENOTDIR.
    if (S_ISDIR(st.st_mode)) {
      auto down = open_at(here.get(), name, kWalkFlags);
      if (!down) return std::unexpected(std::move(down.error()));
      here = std::move(*down);
    } else if (slash_after) {
      return error_of(ENOTDIR);
    }
    names.push_back(name);
  }
  std::string canonical;
  for (const auto& name : names) {
    canonical += '/';
    canonical += name;
  }
  // No names left means the path resolved to the root.
  return canonical.empty() ? std::string("/") : canonical;
}

}  // namespace velnor::host::platform
