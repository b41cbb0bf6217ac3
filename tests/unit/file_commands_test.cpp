// Paths, reading and writing whole documents, and what a failed save leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "host/commands.hpp"
#include "host/platform/file_system.hpp"
#include "host/platform/paths.hpp"

namespace velnor::host {
namespace {

namespace fs = std::filesystem;
namespace pf = platform;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "velnor-files-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
    ::chmod(path_.c_str(), 0755);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  std::string operator/(std::string_view name) const { return (path_ / std::string(name)).string(); }

 private:
  fs::path path_;
};

void put(const std::string& path, std::string_view content) {
  std::ofstream(path, std::ios::binary) << content;
}
std::string get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }
ino_t inode(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Runs `body` in the working directory `dir` and goes back afterwards.
template <class F>
void in_directory(const fs::path& dir, F body) {
  const fs::path back = fs::current_path();
  fs::current_path(dir);
  body();
  fs::current_path(back);
}

TEST(Paths, ErrorTexts) {
  EXPECT_EQ(pf::io_error_text(pf::IoError::from_errno(ENOENT)), "No such file or directory (os error 2)");
  EXPECT_EQ(pf::io_error_text(pf::IoError::from_errno(ENOSPC)), "No space left on device (os error 28)");
  EXPECT_EQ(pf::io_error_text(pf::IoError::from_errno(9999)), "Unknown error 9999 (os error 9999)");
  EXPECT_EQ(pf::io_error_text(pf::IoError::own("path contains a NUL byte")), "path contains a NUL byte");
}

TEST(Paths, JoinParentAndLastComponent) {
  struct Join {
    const char *base, *path, *joined;
  } joins[] = {{"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/", "b", "/b"},        {"", "b", "b"},
               {"/a", "/c/d", "/c/d"}, {"/a", "../b/./c", "/a/../b/./c"}, {"/a", "", "/a/"}, {"rel", "b", "rel/b"}};
  for (const auto& j : joins) EXPECT_EQ(pf::join_path(j.base, j.path), j.joined) << j.base << " + " << j.path;

  EXPECT_EQ(pf::parent_path("/a/b/c.md"), "/a/b");
  EXPECT_EQ(pf::parent_path("/c.md"), "/");
  EXPECT_EQ(pf::parent_path("c.md"), "");  // a parent, and never a folder
  EXPECT_EQ(pf::parent_path("/"), std::nullopt);
  EXPECT_EQ(pf::parent_path(""), std::nullopt);
  EXPECT_EQ(pf::last_component("/a/b/c.md"), "c.md");
  EXPECT_EQ(pf::last_component("c.md"), "c.md");
  EXPECT_TRUE(pf::is_absolute("/x"));
  EXPECT_FALSE(pf::is_absolute("x/y"));
  EXPECT_FALSE(pf::is_absolute(""));
}

TEST(Paths, InvalidUtf8BecomesOneReplacementPerMaximalSubpart) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {{"ok/日本", "ok/日本"},
               {"a\xff" "b", "a" + fffd + "b"},
               {"\xe3\x81", fffd},                    // cut-off three-byte sequence
               {"\xf0\x9f\x98" "x", fffd + "x"},      // cut-off four-byte sequence
               {"\xed\xa0\x80", fffd + fffd + fffd},  // an encoded surrogate
               {"\xc0\xaf", fffd + fffd}};            // overlong
  for (const auto& c : cases) {
    EXPECT_EQ(pf::path_to_text(c.in), c.out);
    EXPECT_EQ(pf::is_valid_utf8(c.in), c.in == c.out);
  }
}

TEST(Paths, ResolveFollowsLinksAndUsesTheWorkingDirectory) {
  TempDir dir;
  fs::create_directories(dir / "real");
  put(dir / "real/a.md", "x");
  fs::create_symlink(dir / "real", dir / "via");
  const std::string canonical = fs::canonical(dir / "real/a.md").string();

  EXPECT_EQ(pf::resolve_path(dir / "via/a.md"), canonical);
  EXPECT_EQ(pf::resolve_path(dir / "real/./../real/a.md"), canonical);
  in_directory(dir.path(), [&] {
    EXPECT_EQ(pf::resolve_path("via/a.md"), canonical);
    EXPECT_EQ(pf::resolve_path(""), fs::canonical(dir.path()).string());  // the working directory itself
  });
  EXPECT_EQ(pf::resolve_path(dir / "missing").error(), "No such file or directory (os error 2)");
  EXPECT_EQ(pf::resolve_path(std::string("/tmp\0x", 6)).error(), "path contains a NUL byte");
}

TEST(ReadFile, AnswersCanonicalPathNameFolderAndBytes) {
  TempDir dir;
  fs::create_directories(dir / "docs");
  const std::string content("\x00\x0a\xff\r\n日本", 9);
  put(dir / "docs/a.md", content);
  fs::create_symlink(dir / "docs/a.md", dir / "link.txt");
  const std::string path = fs::canonical(dir / "docs/a.md").string();
  const std::string folder = fs::canonical(dir / "docs").string();

  for (const std::string& given : {dir / "docs/a.md", dir / "link.txt", dir / "docs/../docs/a.md"}) {
    auto doc = read_file_from_path(given);
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ(doc->path, path);
    EXPECT_EQ(doc->name, "a.md");
    EXPECT_EQ(doc->folder, folder);
    EXPECT_EQ(doc->bytes, bytes_of(content));
    // the answered path reads the same record again
    auto again = read_file_from_path(doc->path);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->path, doc->path);
    EXPECT_EQ(again->bytes, doc->bytes);
  }
  in_directory(dir.path(), [&] {
    auto doc = read_file_from_path("docs/a.md");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->path, path);
  });
}

TEST(ReadFile, EdgesOfContentAndName) {
  TempDir dir;
  put(dir / "empty", "");
  put(dir / " spaced ", "s");
  put(dir / "noext", "n");
  auto empty = read_file_from_path(dir / "empty");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->bytes.empty());
  EXPECT_EQ(read_file_from_path(dir / "noext")->bytes, bytes_of("n"));
  // nothing is trimmed: the spaces belong to the name
  EXPECT_EQ(read_file_from_path(dir / " spaced ")->name, " spaced ");
  EXPECT_EQ(read_file_from_path(dir / "noext ").error(), "No such file or directory (os error 2)");

  // a bigger file than any single read, read whole
  std::string big(3 * 1024 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31);
  put(dir / "big.bin", big);
  EXPECT_EQ(read_file_from_path(dir / "big.bin")->bytes, bytes_of(big));
}

TEST(ReadFile, NamesThatAreNotUtf8) {
  TempDir dir;
  put(dir / "bad\xff.md", "b");
  fs::create_directories(dir / "dir\xfe");
  put(dir / "dir\xfe/in.md", "i");
  const std::string base = fs::canonical(dir.path()).string();

  auto bad_name = read_file_from_path(dir / "bad\xff.md");
  ASSERT_TRUE(bad_name) << bad_name.error();
  EXPECT_EQ(bad_name->name, "untitled.md");
  EXPECT_EQ(bad_name->path, base + "/bad\xEF\xBF\xBD.md");
  EXPECT_EQ(bad_name->folder, base);

  auto bad_folder = read_file_from_path(dir / "dir\xfe/in.md");
  ASSERT_TRUE(bad_folder);
  EXPECT_EQ(bad_folder->name, "in.md");
  EXPECT_EQ(bad_folder->folder, "");
  EXPECT_EQ(bad_folder->path, base + "/dir\xEF\xBF\xBD/in.md");
}

TEST(ReadFile, Failures) {
  TempDir dir;
  EXPECT_EQ(read_file_from_path(dir.path().string()).error(), "Is a directory (os error 21)");
  in_directory(dir.path(), [&] { EXPECT_EQ(read_file_from_path("").error(), "Is a directory (os error 21)"); });
  EXPECT_EQ(read_file_from_path(dir / "nope.md").error(), "No such file or directory (os error 2)");
  EXPECT_EQ(read_file_from_path(std::string("a\0b", 3)).error(), "path contains a NUL byte");
  put(dir / "f", "x");
  EXPECT_EQ(read_file_from_path(dir / "f/inner").error(), "Not a directory (os error 20)");
}

TEST(ReadFile, FileInTheRootAnswersTheRootAsFolder) {
  const std::string path = "/velnor-root-test-" + std::to_string(::getpid());
  std::ofstream out(path);
  if (!out) GTEST_SKIP() << "the root is not writable here";
  out << "r";
  out.close();
  auto doc = read_file_from_path(path);
  fs::remove(path);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->folder, "/");
  EXPECT_EQ(doc->name, path.substr(1));
}

// A one-link file is replaced by a new one that takes over its mode, owner
// and extended attributes.
TEST(WriteFile, CreatesReplacesAndEmptiesKeepingModeOwnerAndAttributes) {
  TempDir dir;
  const std::string file = dir / "doc.md";
  ASSERT_TRUE(write_file_to_path(file, bytes_of("first")));
  EXPECT_EQ(get(file), "first");

  ::chmod(file.c_str(), 0640);
  const bool has_xattr = ::setxattr(file.c_str(), "user.velnor", "kept", 4, 0) == 0;
  // root may give the file away; the save carries that owner over
  const bool other_owner = ::geteuid() == 0 && ::chown(file.c_str(), 65534, 65534) == 0;
  put(dir / "other", "");
  ASSERT_TRUE(write_file_to_path(file, bytes_of("a much longer second content")));
  ASSERT_TRUE(write_file_to_path(file, bytes_of("3rd")));  // shorter: nothing of the old tail stays
  EXPECT_EQ(get(file), "3rd");
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
  if (other_owner) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  if (has_xattr) {
    char value[8] = {};
    EXPECT_EQ(::getxattr(file.c_str(), "user.velnor", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
  }
  ASSERT_TRUE(write_file_to_path(file, {}));
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));

  // relative paths land in the working directory; nothing is trimmed
  in_directory(dir.path(), [&] { ASSERT_TRUE(write_file_to_path(" rel.md", bytes_of("r"))); });
  EXPECT_EQ(get(dir / " rel.md"), "r");
  // nothing but the documents is left in the folder
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{" rel.md", "doc.md", "other"}));
}

TEST(WriteFile, BothHardLinksSeeTheSave) {
  TempDir dir;
  put(dir / "one.md", "old content");
  fs::create_hard_link(dir / "one.md", dir / "two.md");
  ASSERT_TRUE(write_file_to_path(dir / "two.md", bytes_of("new")));
  EXPECT_EQ(get(dir / "one.md"), "new");
  EXPECT_EQ(inode(dir / "one.md"), inode(dir / "two.md"));
  EXPECT_EQ(fs::hard_link_count(dir / "one.md"), 2u);
}

TEST(WriteFile, RefusalsBeforeOpeningLeaveEverythingAsItWas) {
  TempDir dir;
  EXPECT_EQ(write_file_to_path(dir / "no/such/folder.md", bytes_of("x")).error(),
            "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(dir / "no"));
  EXPECT_EQ(write_file_to_path(std::string("x\0y", 3), bytes_of("x")).error(), "path contains a NUL byte");
  EXPECT_EQ(write_file_to_path(dir.path().string(), bytes_of("x")).error(), "Is a directory (os error 21)");
  EXPECT_EQ(write_file_to_path("/dev/full", bytes_of("anything")).error(), "No space left on device (os error 28)");
}

// A read-only file refuses the save and keeps its bytes. Root passes
// permission checks, so the save then runs as an unprivileged user.
TEST(WriteFile, ReadOnlyFileIsUntouched) {
  TempDir dir;
  const std::string file = dir / "ro.md";
  put(file, "keep me");
  ::chmod(file.c_str(), 0444);
  std::string error;
  if (::geteuid() != 0) {
    error = write_file_to_path(file, bytes_of("lost?")).error();
  } else {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
      auto r = write_file_to_path(file, bytes_of("lost?"));
      const std::string text = r ? "written" : r.error();
      (void)!::write(out[1], text.data(), text.size());
      ::_exit(0);
    }
    ::close(out[1]);
    char buf[256];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) error.append(buf, n);
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "could not drop privileges";
  }
  EXPECT_EQ(error, "Permission denied (os error 13)");
  EXPECT_EQ(get(file), "keep me");
}

// The size limit of the process makes the system itself refuse the bytes
// past 150: the save fails and the old bytes are all still there.
TEST(WriteFile, SystemRefusingTheSpaceKeepsThePreviousBytes) {
  TempDir dir;
  const std::string file = dir / "limit.md";
  const std::string old(100, 'o');
  put(file, old);
  const ino_t before = inode(file);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit{150, 150};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto r = write_file_to_path(file, std::vector<std::uint8_t>(300, 'n'));
    const std::string text = r ? "written" : r.error();
    (void)!::write(out[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string error;
  char buf[256];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) error.append(buf, n);
  ::close(out[0]);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(error, "File too large (os error 27)");
  EXPECT_EQ(get(file), old);
  EXPECT_EQ(inode(file), before);
}

// A write fails part-way after the space was reserved (a device error that
// passes): the previous bytes are put back.
int g_calls = 0;
long write_half_then_fail(int fd, const void* data, unsigned long size, long offset) {
  const int call = g_calls++;
  if (call == 0) return ::pwrite(fd, data, size / 2, offset);
  if (call == 1) {
    errno = EIO;
    return -1;
  }
  return ::pwrite(fd, data, size, offset);
}
long write_nothing(int, const void*, unsigned long, long) {
  ++g_calls;
  return 0;
}
long interrupted_once(int fd, const void* data, unsigned long size, long offset) {
  if (g_calls++ == 0) {
    errno = EINTR;
    return -1;
  }
  return ::pwrite(fd, data, size, offset);
}

class FailingWrite : public ::testing::Test {
 protected:
  void TearDown() override { pf::testing::set_pwrite(nullptr); }
};

TEST_F(FailingWrite, PreviousContentAndInodeSurvive) {
  TempDir dir;
  struct Case {
    std::string old_content, new_content;
  } cases[] = {{"short old", "a new content that is longer than the old"},
               {"an old content that is longer than the new", "tiny new"},
               {std::string(200000, 'x'), std::string(150000, 'y')}};
  for (const auto& c : cases) {
    const std::string file = dir / "doc.md";
    put(file, c.old_content);
    fs::create_hard_link(file, dir / "twin.md");
    const ino_t before = inode(file);
    g_calls = 0;
    pf::testing::set_pwrite(&write_half_then_fail);
    const auto r = write_file_to_path(file, bytes_of(c.new_content));
    pf::testing::set_pwrite(nullptr);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Input/output error (os error 5)");
    EXPECT_TRUE(get(file) == c.old_content) << get(file).substr(0, 60);
    EXPECT_TRUE(get(dir / "twin.md") == c.old_content);
    EXPECT_GE(g_calls, 2);
    EXPECT_EQ(inode(file), before);
    fs::remove(dir / "twin.md");
  }
}

TEST_F(FailingWrite, WriteOfNothingFailsAndANewFileIsNotLeftBehind) {
  TempDir dir;
  put(dir / "old.md", "old");
  g_calls = 0;
  pf::testing::set_pwrite(&write_nothing);
  EXPECT_EQ(write_file_to_path(dir / "old.md", bytes_of("new!")).error(), "failed to write whole buffer");
  EXPECT_EQ(write_file_to_path(dir / "fresh.md", bytes_of("new!")).error(), "failed to write whole buffer");
  pf::testing::set_pwrite(nullptr);
  EXPECT_EQ(get(dir / "old.md"), "old");
  EXPECT_FALSE(fs::exists(dir / "fresh.md"));
}

TEST_F(FailingWrite, InterruptedWriteIsRepeated) {
  TempDir dir;
  g_calls = 0;
  pf::testing::set_pwrite(&interrupted_once);
  EXPECT_TRUE(write_file_to_path(dir / "i.md", bytes_of("done")));
  EXPECT_EQ(get(dir / "i.md"), "done");
  EXPECT_GE(g_calls, 2);
}

}  // namespace
}  // namespace velnor::host
