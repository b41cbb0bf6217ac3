// Paths, reading and writing whole documents, and what a failed save leaves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "host/commands.hpp"
#include "host/platform/file_system.hpp"
#include "host/platform/paths.hpp"
#include "tests/unit/lib/error_text.hpp"
#include "tests/unit/lib/temp_files.hpp"

namespace velnor::host {
namespace {

namespace fs = std::filesystem;
namespace pf = platform;

using test_files::bytes_of;
using test_files::get;
using test_files::inode;
using test_files::names_in;
using test_files::pattern;
using test_files::put;
using test_files::seconds_since;
struct TempDir : test_files::TempDir {
  TempDir() : test_files::TempDir("velnor-files") {}
};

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
  } joins[] = {{"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"},   {"/", "b", "/b"},
               {"", "b", "b"},      {"/a", "/c/d", "/c/d"}, {"/a", "../b/./c", "/a/../b/./c"},
               {"/a", "", "/a/"},   {"rel", "b", "rel/b"}};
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
               {"a\xff"
                "b",
                "a" + fffd + "b"},
               {"\xe3\x81", fffd},  // cut-off three-byte sequence
               {"\xf0\x9f\x98"
                "x",
                fffd + "x"},                          // cut-off four-byte sequence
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
  in_directory(dir.path(),
               [&] { EXPECT_EQ(read_file_from_path("").error(), "Is a directory (os error 21)"); });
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
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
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
  EXPECT_EQ(write_file_to_path("/dev/full", bytes_of("anything")).error(),
            "No space left on device (os error 28)");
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
    error = error_text(write_file_to_path(file, bytes_of("lost?")).error());
  } else {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
      auto r = write_file_to_path(file, bytes_of("lost?"));
      const std::string text = r ? "written" : error_text(r.error());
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

// Runs `body` in a forked child and answers how it ended and the text it
// returned; `body` runs after `setup` (limits, another user) in the child only.
struct ChildEnd {
  int status = 0;
  std::string text;
};
template <class Setup, class Body>
ChildEnd in_child(Setup setup, Body body) {
  int out[2];
  if (::pipe(out) != 0) return {-1, "pipe"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    if (!setup()) ::_exit(3);
    const std::string text = body();
    (void)!::write(out[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(out[1]);
  ChildEnd end;
  char buf[512];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) end.text.append(buf, n);
  ::close(out[0]);
  ::waitpid(child, &end.status, 0);
  return end;
}
std::string outcome_text(const Outcome<Nothing>& r) { return r ? "written" : error_text(r.error()); }

// The size limit of the process makes the system itself refuse the bytes
// past 150: the save answers the system's message, the old bytes are all
// still there, and the process was not ended by SIGXFSZ (left at its default
// here). Both ways of saving: by rename, and in place for a hard-linked file.
TEST(WriteFile, FileSizeLimitFailsTheSaveAndKeepsThePreviousBytes) {
  for (const bool linked : {false, true}) {
    TempDir dir;
    const std::string file = dir / "limit.md";
    const std::string old(100, 'o');
    put(file, old);
    if (linked) fs::create_hard_link(file, dir / "twin.md");
    const ino_t before = inode(file);
    const ChildEnd end = in_child(
        [] {
          std::signal(SIGXFSZ, SIG_DFL);
          struct rlimit limit {
            150, 150
          };
          return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        },
        [&] { return outcome_text(write_file_to_path(file, std::vector<std::uint8_t>(300, 'n'))); });
    ASSERT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0)
        << "the saving process ended by signal " << (WIFSIGNALED(end.status) ? WTERMSIG(end.status) : 0);
    EXPECT_EQ(end.text, "File too large (os error 27)") << "linked " << linked;
    EXPECT_EQ(get(file), old);
    EXPECT_EQ(inode(file), before);
    const std::vector<std::string> left =
        linked ? std::vector<std::string>{"limit.md", "twin.md"} : std::vector<std::string>{"limit.md"};
    EXPECT_EQ(names_in(dir.path()), left);
  }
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

// Into the temporary file (one link) or in place (two links, where the old
// bytes are put back and the copy beside is removed again).
TEST_F(FailingWrite, PreviousContentAndInodeSurvive) {
  TempDir dir;
  struct Case {
    std::string old_content, new_content;
  } cases[] = {{"short old", "a new content that is longer than the old"},
               {"an old content that is longer than the new", "tiny new"},
               {std::string(200000, 'x'), std::string(150000, 'y')}};
  for (const bool linked : {true, false}) {
    for (const auto& c : cases) {
      const std::string file = dir / "doc.md";
      put(file, c.old_content);
      if (linked) fs::create_hard_link(file, dir / "twin.md");
      const ino_t before = inode(file);
      g_calls = 0;
      pf::testing::set_pwrite(&write_half_then_fail);
      const auto r = write_file_to_path(file, bytes_of(c.new_content));
      pf::testing::set_pwrite(nullptr);
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), "Input/output error (os error 5)");
      EXPECT_TRUE(get(file) == c.old_content) << get(file).substr(0, 60);
      if (linked) {
        EXPECT_TRUE(get(dir / "twin.md") == c.old_content);
      }
      EXPECT_GE(g_calls, 2);
      EXPECT_EQ(inode(file), before);
      const std::vector<std::string> left =
          linked ? std::vector<std::string>{"doc.md", "twin.md"} : std::vector<std::string>{"doc.md"};
      EXPECT_EQ(names_in(dir.path()), left);
      if (linked) fs::remove(dir / "twin.md");
    }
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
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"old.md"});
}

TEST_F(FailingWrite, InterruptedWriteIsRepeated) {
  TempDir dir;
  g_calls = 0;
  pf::testing::set_pwrite(&interrupted_once);
  EXPECT_TRUE(write_file_to_path(dir / "i.md", bytes_of("done")));
  EXPECT_EQ(get(dir / "i.md"), "done");
  EXPECT_GE(g_calls, 2);
}

// A saving process killed (SIGKILL, SIGTERM) at points spread over a large
// save: the path holds the whole old or the whole new content in every run.
// A hard-linked file is written in place; a kill there may leave a mix, but
// then the copy beside it holds the whole old content.
TEST(WriteFile, KilledAtAnyPointTheDocumentIsWholeOldOrWholeNew) {
  const std::string old_content = pattern(12 * 1024 * 1024, 1);
  const std::vector<std::uint8_t> new_bytes = bytes_of(pattern(10 * 1024 * 1024 + 333, 2));
  const std::string new_content(new_bytes.begin(), new_bytes.end());
  constexpr int kPoints = 16;
  for (const bool linked : {false, true}) {
    TempDir dir;
    const std::string file = dir / "big.md";
    const std::string backup = dir / "big.md.velnor-backup";
    put(file, old_content);
    if (linked) fs::create_hard_link(file, dir / "twin.md");
    // how long one save takes in a child process, as the killed ones run, to
    // spread the kills over it; the longest of a few, since this machine's
    // load moves it
    double save_time = 0;
    for (int round = 0; round < 3; ++round) {
      put(file, old_content);
      struct timespec start;
      ::clock_gettime(CLOCK_MONOTONIC, &start);
      const pid_t child = ::fork();
      if (child == 0) ::_exit(write_file_to_path(file, new_bytes) ? 0 : 1);
      int status = 0;
      ::waitpid(child, &status, 0);
      save_time = std::max(save_time, seconds_since(start));
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      ASSERT_EQ(get(file), new_content);
    }

    int whole_old = 0, whole_new = 0, mixed_with_copy = 0, killed_mid_save = 0;
    for (const int sig : {SIGKILL, SIGTERM}) {
      for (int point = 0; point <= kPoints; ++point) {
        for (const auto& name : names_in(dir.path()))
          if (name != "twin.md" && name != "big.md") fs::remove(dir.path() / name);
        put(file, old_content);
        const pid_t child = ::fork();
        if (child == 0) ::_exit(write_file_to_path(file, new_bytes) ? 0 : 1);
        ::usleep(static_cast<useconds_t>(save_time * 1.25e6 * point / kPoints));
        ::kill(child, sig);
        int status = 0;
        ::waitpid(child, &status, 0);
        const bool killed = WIFSIGNALED(status);
        const std::string now = get(file);
        const auto left = names_in(dir.path());
        // anything beside the document: a temporary file or the copy, so the save was under way
        if (killed && left.size() > (linked ? 2u : 1u)) ++killed_mid_save;
        if (now == old_content) {
          ++whole_old;
        } else if (now == new_content) {
          ++whole_new;
        } else {
          ASSERT_TRUE(linked) << "a mix at the path after signal " << sig << " at point " << point;
          ASSERT_TRUE(fs::exists(backup) && get(backup) == old_content)
              << "a mix in place without the whole old content beside it, point " << point;
          ++mixed_with_copy;
        }
        if (!killed) {
          EXPECT_EQ(now, new_content) << "a save that ended must have saved";
        }
        if (linked) {
          EXPECT_EQ(inode(dir / "twin.md"), inode(file));
        }
      }
    }
    ::testing::Test::RecordProperty(linked ? "in_place" : "by_rename",
                                    std::to_string(whole_old) + " old, " + std::to_string(whole_new) +
                                        " new, " + std::to_string(mixed_with_copy) +
                                        " mixed with the copy beside");
    std::printf(
        "linked %d: %d old, %d new, %d mixed with the copy, %d killed mid-save (a save took %.0f ms)\n",
        linked, whole_old, whole_new, mixed_with_copy, killed_mid_save, save_time * 1000);
    // the kills did land while a save was going on
    EXPECT_GT(killed_mid_save, 0);
    EXPECT_GT(whole_new, 0);
  }
}

// Two processes save the same file at once, round after round: the file ends
// as one of the two versions, whole, and neither save fails.
TEST(WriteFile, TwoRacingSavesLeaveOneWholeVersion) {
  const std::vector<std::uint8_t> first = bytes_of(pattern(2 * 1024 * 1024, 3));
  const std::vector<std::uint8_t> second = bytes_of(pattern(1024 * 1024 + 17, 4));
  for (const bool linked : {false, true}) {
    TempDir dir;
    const std::string file = dir / "race.md";
    put(file, "old");
    if (linked) fs::create_hard_link(file, dir / "twin.md");
    const int rounds = linked ? 40 : 100;
    int firsts = 0, seconds = 0;
    for (int round = 0; round < rounds; ++round) {
      int gate[2];
      ASSERT_EQ(::pipe(gate), 0);
      pid_t children[2];
      for (int k = 0; k < 2; ++k) {
        children[k] = ::fork();
        if (children[k] == 0) {
          ::close(gate[1]);
          char c;
          (void)!::read(gate[0], &c, 1);  // both start when the gate closes
          ::_exit(write_file_to_path(file, k == 0 ? first : second) ? 0 : 1);
        }
      }
      ::close(gate[0]);
      ::close(gate[1]);
      for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
      }
      const auto now = get(file);
      if (now == std::string(first.begin(), first.end())) {
        ++firsts;
      } else {
        ASSERT_TRUE(now == std::string(second.begin(), second.end()))
            << "round " << round << ": neither version, " << now.size() << " bytes";
        ++seconds;
      }
      const std::vector<std::string> left =
          linked ? std::vector<std::string>{"race.md", "twin.md"} : std::vector<std::string>{"race.md"};
      ASSERT_EQ(names_in(dir.path()), left);
    }
    std::printf("linked %d: first %d, second %d\n", linked, firsts, seconds);
  }
}

// Another user's file that we may write, in a folder we may write: the owner
// cannot be carried over to a new file, so it is written in place, and the
// copy beside it is gone afterwards.
TEST(WriteFile, AnOwnerThatCannotBeCarriedOverIsKeptByWritingInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  TempDir dir;
  ::chmod(dir.path().c_str(), 0777);
  const std::string file = dir / "shared.md";
  put(file, "root's old content");
  ::chmod(file.c_str(), 0666);
  const ino_t before = inode(file);
  const ChildEnd end =
      in_child([] { return ::setgid(65534) == 0 && ::setuid(65534) == 0; },
               [&] { return outcome_text(write_file_to_path(file, bytes_of("written by nobody"))); });
  ASSERT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0);
  EXPECT_EQ(end.text, "written");
  EXPECT_EQ(get(file), "written by nobody");
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_ino, before);
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0666));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"shared.md"});
}

// A file mounted over the document's path cannot be renamed over: it is
// written in place, and the mount stays.
TEST(WriteFile, AFileMountedOverThePathIsWrittenInPlace) {
  TempDir dir;
  fs::create_directories(dir / "elsewhere");
  put(dir / "elsewhere/source.md", "old");
  put(dir / "doc.md", "hidden below the mount");
  if (::mount((dir / "elsewhere/source.md").c_str(), (dir / "doc.md").c_str(), nullptr, MS_BIND, nullptr) !=
      0)
    GTEST_SKIP() << "no bind mounts here: " << std::strerror(errno);
  const auto r = write_file_to_path(dir / "doc.md", bytes_of("new through the mount"));
  const std::string seen = get(dir / "doc.md");
  const std::vector<std::string> left = names_in(dir.path());
  ::umount((dir / "doc.md").c_str());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(seen, "new through the mount");
  EXPECT_EQ(get(dir / "elsewhere/source.md"), "new through the mount");
  EXPECT_EQ(get(dir / "doc.md"), "hidden below the mount");
  EXPECT_EQ(left, (std::vector<std::string>{"doc.md", "elsewhere"}));
}

// A copy left by a save in place that never ended may be the only whole old
// content: the next save in place refuses rather than overwrite it.
TEST(WriteFile, ACopyLeftBesideByAnInterruptedSaveIsNotOverwritten) {
  TempDir dir;
  put(dir / "doc.md", "half new, half old");
  fs::create_hard_link(dir / "doc.md", dir / "twin.md");
  put(dir / "doc.md.velnor-backup", "the whole old content");
  EXPECT_EQ(write_file_to_path(dir / "doc.md", bytes_of("newer")).error(),
            "「doc.md.velnor-backup」が残っています。前回の保存が途中で止まったときの元の内容です。"
            "確かめて移すか削除してから、もう一度保存してください。");
  EXPECT_EQ(get(dir / "doc.md"), "half new, half old");
  EXPECT_EQ(get(dir / "doc.md.velnor-backup"), "the whole old content");
  fs::remove(dir / "doc.md.velnor-backup");
  ASSERT_TRUE(write_file_to_path(dir / "doc.md", bytes_of("newer")));
  EXPECT_EQ(get(dir / "twin.md"), "newer");
}

// A link stays a link and the save lands in its target, relative or
// absolute, through a chain; a dangling link gets its target created.
TEST(WriteFile, LinksAreWrittenThrough) {
  TempDir dir;
  fs::create_directories(dir / "real");
  put(dir / "real/doc.md", "old");
  fs::create_symlink("real/doc.md", dir / "rel-link.md");
  fs::create_symlink(dir / "rel-link.md", dir / "abs-link.md");
  fs::create_symlink("real/new.md", dir / "dangling.md");
  ASSERT_TRUE(write_file_to_path(dir / "abs-link.md", bytes_of("through two links")));
  EXPECT_EQ(get(dir / "real/doc.md"), "through two links");
  EXPECT_TRUE(fs::is_symlink(dir / "rel-link.md"));
  EXPECT_TRUE(fs::is_symlink(dir / "abs-link.md"));
  EXPECT_EQ(fs::read_symlink(dir / "rel-link.md"), "real/doc.md");
  ASSERT_TRUE(write_file_to_path(dir / "dangling.md", bytes_of("created")));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.md"));
  EXPECT_EQ(get(dir / "real/new.md"), "created");
  fs::create_symlink("loop-b", dir / "loop-a");
  fs::create_symlink("loop-a", dir / "loop-b");
  EXPECT_EQ(write_file_to_path(dir / "loop-a", bytes_of("x")).error(),
            "Too many levels of symbolic links (os error 40)");
  const std::vector<std::string> real_names{"doc.md", "new.md"};
  EXPECT_EQ(names_in(dir.path() / "real"), real_names);
}

// Only regular files are documents: a FIFO without a writer, a device and a
// socket are refused at once, for reading and (but for devices) for saving.
TEST(FileKinds, NothingButRegularFilesIsReadAndNothingWaits) {
  TempDir dir;
  const std::string fifo = dir / "pipe.md";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ::alarm(20);  // a read that waits on the FIFO ends the test instead of hanging it
  const std::string not_regular_read = "通常のファイルではないため開けません。";
  const std::string not_regular_write = "通常のファイルではないため保存できません。";
  EXPECT_EQ(read_file_from_path(fifo).error(), not_regular_read);
  EXPECT_EQ(read_file_from_path("/dev/zero").error(), not_regular_read);
  EXPECT_EQ(read_file_from_path("/dev/null").error(), not_regular_read);
  EXPECT_EQ(write_file_to_path(fifo, std::vector<std::uint8_t>(200000, 'x')).error(), not_regular_write);
  fs::create_symlink(fifo, dir / "to-pipe.md");
  EXPECT_EQ(write_file_to_path(dir / "to-pipe.md", bytes_of("x")).error(), not_regular_write);
  EXPECT_EQ(pf::read_whole_file(fifo).error().description, not_regular_read);
  ::alarm(0);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(write_file_to_path("/dev/null", bytes_of("a device takes the bytes")));
}

// Builds a tree deeper than PATH_MAX one folder at a time (no single call
// takes the whole path) and removes it the same way.
class DeepTree {
 public:
  DeepTree(const fs::path& top, int levels, std::size_t name_length) : top_(top) {
    path_ = top.string();
    int at = ::open(top.c_str(), O_PATH | O_DIRECTORY);
    for (int i = 0; i < levels; ++i) {
      const std::string name = std::to_string(i) + std::string(name_length - std::to_string(i).size(), 'd');
      ::mkdirat(at, name.c_str(), 0755);
      const int next = ::openat(at, name.c_str(), O_PATH | O_DIRECTORY);
      ::close(at);
      at = next;
      path_ += "/" + name;
    }
    fd_ = at;
  }
  ~DeepTree() {
    ::close(fd_);
    const std::string command = "rm -rf '" + (top_ / "0").string() + "'*";
    (void)!std::system(command.c_str());
  }
  const std::string& path() const { return path_; }
  int fd() const { return fd_; }

 private:
  fs::path top_;
  std::string path_;
  int fd_ = -1;
};

std::string get_at(int folder, const char* name) {
  const int fd = ::openat(folder, name, O_RDONLY);
  std::string content;
  char buf[4096];
  ssize_t n;
  while (fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0) content.append(buf, n);
  if (fd >= 0) ::close(fd);
  return content;
}

TEST(LongPaths, ReadWriteAndResolveBeyondPathMax) {
  TempDir dir;
  const std::string top = fs::canonical(dir.path()).string();
  DeepTree tree(top, 26, 200);
  const std::string file = tree.path() + "/文書.md";
  ASSERT_GT(file.size(), 5000u);

  ASSERT_TRUE(write_file_to_path(file, bytes_of("first"))) << "create";
  EXPECT_EQ(get_at(tree.fd(), "文書.md"), "first");
  ASSERT_TRUE(write_file_to_path(file, bytes_of("second, longer")));
  auto doc = read_file_from_path(file);
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(doc->bytes, bytes_of("second, longer"));
  EXPECT_EQ(doc->path, file);
  EXPECT_EQ(doc->name, "文書.md");
  EXPECT_EQ(doc->folder, tree.path());
  EXPECT_EQ(pf::file_info(file)->size, 14u);

  // dot segments and a link on the way resolve as in a short path
  const std::string middle = tree.path().substr(0, tree.path().find('/', top.size() + 2500));
  fs::create_symlink(middle, dir / "short");
  const std::string via_link = dir / "short" + tree.path().substr(middle.size()) + "/./../" +
                               std::string(pf::last_component(tree.path())) + "/文書.md";
  ASSERT_GT(via_link.size(), 2500u);
  auto linked = read_file_from_path(via_link);
  ASSERT_TRUE(linked) << linked.error();
  EXPECT_EQ(linked->path, file);
  ASSERT_TRUE(write_file_to_path(via_link, bytes_of("via the link")));
  EXPECT_EQ(get_at(tree.fd(), "文書.md"), "via the link");

  // relative to the working directory
  in_directory(dir.path(), [&] {
    const std::string relative = file.substr(top.size() + 1);
    ASSERT_GT(relative.size(), 4096u);
    auto rel = read_file_from_path(relative);
    ASSERT_TRUE(rel) << rel.error();
    EXPECT_EQ(rel->path, file);
  });

  // what still fails says so in the system's words
  EXPECT_EQ(read_file_from_path(tree.path() + "/missing.md").error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(write_file_to_path(tree.path() + "/" + std::string(300, 'n'), bytes_of("x")).error(),
            "File name too long (os error 36)");
  EXPECT_EQ(read_file_from_path(tree.path()).error(), "Is a directory (os error 21)");
  EXPECT_EQ(read_file_from_path(file + "/inner").error(), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace velnor::host
