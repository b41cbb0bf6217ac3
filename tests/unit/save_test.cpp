// Saves on shares: a folder where nothing can be created, copies of the old
// content that are whole or absent, and a file changed by someone else since
// it was read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "host/commands.hpp"
#include "host/platform/file_system.hpp"
#include "host/platform/sha256.hpp"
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
  TempDir() : test_files::TempDir("velnor-save") {}
};
std::string digest_of(std::string_view s) {
  return pf::sha256_hex(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}
std::string outcome_text(const Outcome<Nothing>& r) { return r ? "written" : error_text(r.error()); }

constexpr std::string_view kLeftoverTail =
    "」が残っています。前回の保存が途中で止まったときの元の内容です。確かめて移すか削除してから、もう一度保存してください。";

// A uid that no account uses: the unprivileged user these tests make. Root
// is needed to become it.
uid_t unused_uid() {
  for (uid_t uid = 61000 + static_cast<uid_t>(::getpid() % 1000);; ++uid)
    if (::getpwuid(uid) == nullptr) return uid;
}

// A folder the user may not create files in (0555, root's) holding a
// document the user may write (0666), and the user's own data folder.
struct Share {
  TempDir dir;
  uid_t user = unused_uid();
  std::string folder = dir / "share";
  std::string file = folder + "/worksheet.md";
  std::string data = dir / "data";
  // where the copy goes: the data folder's backups, under the share's path
  std::string backups = data + "/com.dorvik.velnor.markdownview/backups";
  std::string copy = backups + fs::canonical(dir.path()).string() + "/share/worksheet.md.velnor-backup";

  explicit Share(std::string_view old_content) {
    fs::create_directories(folder);
    put(file, old_content);
    ::chmod(file.c_str(), 0666);
    ::chmod(folder.c_str(), 0555);
    fs::create_directories(data);
    (void)!::chown(data.c_str(), user, user);
  }
  // In a forked child, as the user, with the user's data folder.
  bool become_user() const {
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    return ::setgid(user) == 0 && ::setuid(user) == 0;
  }
};

template <class Setup, class Body>
std::pair<int, std::string> in_child(Setup setup, Body body) {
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
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) text.append(buf, n);
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return {status, text};
}

// What the copy held when the new bytes started to go into the document.
const Share* g_share = nullptr;
std::string g_seen_at_write;
long note_copy_then_write(int fd, const void* data, unsigned long size, long offset) {
  if (g_seen_at_write.empty()) {
    g_seen_at_write = fs::exists(g_share->copy) ? "copy: " + get(g_share->copy) : "no copy";
    for (const auto& name : names_in(g_share->folder)) g_seen_at_write += " | beside: " + name;
  }
  return ::pwrite(fd, data, size, offset);
}

TEST(ShareSave, AFolderWhereNothingCanBeMadeIsSavedInPlaceWithTheCopyInTheDataFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become an unprivileged user";
  const Share share("the old worksheet");
  const ino_t before = inode(share.file);
  g_share = &share;
  g_seen_at_write.clear();
  const auto [status, text] = in_child([&] { return share.become_user(); },
                                       [&] {
                                         pf::testing::set_pwrite(&note_copy_then_write);
                                         const auto r =
                                             write_file_to_path(share.file, bytes_of("the new one"));
                                         return outcome_text(r) + "\n" + g_seen_at_write;
                                       });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "could not become the user";
  // while the document was written, the whole old content was in the data folder
  EXPECT_EQ(text, "written\ncopy: the old worksheet | beside: worksheet.md");
  EXPECT_EQ(get(share.file), "the new one");
  EXPECT_EQ(inode(share.file), before);
  EXPECT_EQ(names_in(share.folder), std::vector<std::string>{"worksheet.md"});
  // the copy and the folders made for it are gone
  EXPECT_FALSE(fs::exists(share.copy));
  EXPECT_EQ(names_in(share.backups), std::vector<std::string>{});
}

TEST(ShareSave, ACopyLeftInTheDataFolderIsNamedWithItsPathAndNotOverwritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become an unprivileged user";
  const Share share("half new, half old");
  fs::create_directories(fs::path(share.copy).parent_path());
  put(share.copy, "the whole old content");
  const auto [status, text] =
      in_child([&] { return share.become_user(); },
               [&] { return outcome_text(write_file_to_path(share.file, bytes_of("x"))); });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(text, "「" + share.copy + std::string(kLeftoverTail));
  EXPECT_EQ(get(share.file), "half new, half old");
  EXPECT_EQ(get(share.copy), "the whole old content");
}

TEST(ShareSave, WhatTheSystemRefusesStaysRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become an unprivileged user";
  const Share share("old");
  ::chmod(share.file.c_str(), 0444);
  struct Case {
    std::string path, error;
  } cases[] = {{share.file, "Permission denied (os error 13)"},  // a file the user may not write
               {share.folder + "/new.md", "Permission denied (os error 13)"}};  // nothing can be created
  for (const auto& c : cases) {
    const auto [status, text] =
        in_child([&] { return share.become_user(); },
                 [&] { return outcome_text(write_file_to_path(c.path, bytes_of("x"))); });
    EXPECT_EQ(text, c.error) << c.path;
  }
  EXPECT_EQ(get(share.file), "old");
  EXPECT_EQ(names_in(share.folder), std::vector<std::string>{"worksheet.md"});
}

// A save in place killed at points spread over it, the copy beside (a
// hard-linked document) and in the data folder (a folder where nothing can be
// made): a copy under its own name always holds the whole old content, and
// the document is whole old, whole new, or a mix with that copy there.
TEST(ShareSave, KilledDuringASaveInPlaceNoPartialCopyHasItsName) {
  const std::string old_content = pattern(3 * 1024 * 1024, 1);
  const std::string new_content = pattern(2 * 1024 * 1024 + 77, 2);
  const std::vector<std::uint8_t> new_bytes = bytes_of(new_content);
  constexpr int kPoints = 24;
  for (const bool in_data_folder : {false, true}) {
    if (in_data_folder && ::geteuid() != 0) continue;  // needs an unprivileged user
    Share share(old_content);
    std::string copy = share.copy;
    if (!in_data_folder) {
      ::chmod(share.folder.c_str(), 0755);
      fs::create_hard_link(share.file, share.folder + "/twin.md");
      copy = share.file + ".velnor-backup";
    }
    auto save = [&] {
      if (in_data_folder && !share.become_user()) ::_exit(3);
      ::_exit(write_file_to_path(share.file, new_bytes) ? 0 : 1);
    };
    auto clean = [&] {
      for (const auto& name : names_in(share.folder))
        if (name != "twin.md" && name != "worksheet.md") fs::remove(share.folder + "/" + name);
      fs::remove_all(share.backups);
      put(share.file, old_content);
    };
    // one save's time, the longest of a few, to spread the kills over it
    double save_time = 0;
    for (int round = 0; round < 3; ++round) {
      clean();
      struct timespec start;
      ::clock_gettime(CLOCK_MONOTONIC, &start);
      const pid_t child = ::fork();
      if (child == 0) save();
      int status = 0;
      ::waitpid(child, &status, 0);
      save_time = std::max(save_time, seconds_since(start));
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      ASSERT_EQ(get(share.file), new_content);
    }
    int kills = 0, old_whole = 0, new_whole = 0, mixed = 0, copies = 0, unfinished = 0;
    // until 40 kills have landed before the save ended (the load of this
    // machine moves how long a save takes)
    for (int point = 0; kills < 40 && point < 200; ++point) {
      clean();
      const pid_t child = ::fork();
      if (child == 0) save();
      ::usleep(static_cast<useconds_t>(save_time * 0.9e6 * (point % kPoints) / kPoints));
      ::kill(child, SIGKILL);
      int status = 0;
      ::waitpid(child, &status, 0);
      if (WIFSIGNALED(status)) ++kills;
      const std::string now = get(share.file);
      const bool copy_there = fs::exists(copy);
      if (copy_there) {
        ++copies;
        ASSERT_TRUE(get(copy) == old_content)
            << "a copy under its own name that is not the whole old content";
      }
      // an unfinished copy only ever has a temporary name
      const fs::path copy_folder = fs::path(copy).parent_path();
      for (const auto& name : names_in(copy_folder))
        if (name.rfind(".worksheet.md.velnor-", 0) == 0) ++unfinished;
      if (now == old_content) {
        ++old_whole;
      } else if (now == new_content) {
        ++new_whole;
      } else {
        ASSERT_TRUE(copy_there) << "a mix without the whole old content kept, point " << point;
        ++mixed;
      }
    }
    std::printf(
        "%s: %d kills; %d old, %d new, %d mixed; %d whole copies, %d unfinished copies under a "
        "temporary name (a save took %.0f ms)\n",
        in_data_folder ? "copy in the data folder" : "copy beside", kills, old_whole, new_whole, mixed,
        copies, unfinished, save_time * 1000);
    EXPECT_GE(kills, 40);
    // the kills landed while the copy was being made and while the document was written
    EXPECT_GT(unfinished + copies, 0);
  }
}

// The save is given the digest of what was read; it writes only when the
// file still holds that, by rename and in place.
TEST(ChangedOnDisk, ASaveWritesNothingWhenTheFileChangedOrWentSinceItWasRead) {
  const std::string changed(pf::kChangedOnDisk);
  const std::string gone(pf::kGoneFromDisk);
  struct Case {
    const char* what;
    void (*meanwhile)(const std::string& file);
    const char* expected;  // "written", or the refusal
  } cases[] = {
      {"nothing happened", [](const std::string&) {}, "written"},
      {"replaced by another program's file",
       [](const std::string& f) {
         put(f + ".tmp", "their version");
         fs::rename(f + ".tmp", f);
       },
       "changed"},
      {"written over in place", [](const std::string& f) { put(f, "their version"); }, "changed"},
      {"one byte changed, same size", [](const std::string& f) { put(f, "the read verSion"); }, "changed"},
      {"written again with the same bytes", [](const std::string& f) { put(f, "the read version"); },
       "written"},
      {"deleted", [](const std::string& f) { fs::remove(f); }, "gone"},
  };
  for (const bool linked : {false, true}) {
    for (const auto& c : cases) {
      TempDir dir;
      const std::string file = dir / "doc.md";
      put(file, "the read version");
      if (linked) fs::create_hard_link(file, dir / "twin.md");
      const std::string before = digest_of("the read version");
      c.meanwhile(file);
      const std::string had = fs::exists(file) ? get(file) : "(none)";
      const auto r = write_file_to_path(file, bytes_of("our version"), before);
      const std::string expected = std::string(c.expected) == "changed" ? changed
                                   : std::string(c.expected) == "gone"  ? gone
                                                                        : "written";
      EXPECT_EQ(outcome_text(r), expected) << c.what << ", linked " << linked;
      if (expected == "written") {
        EXPECT_EQ(get(file), "our version") << c.what;
      } else {
        // nothing written, nothing created
        EXPECT_EQ(fs::exists(file) ? get(file) : "(none)", had) << c.what;
      }
      std::vector<std::string> left;
      if (fs::exists(file)) left.push_back("doc.md");
      if (linked) left.push_back("twin.md");
      EXPECT_EQ(names_in(dir.path()), left) << c.what;
      // told to write anyway (the user's answer), it does
      if (expected != "written") {
        EXPECT_TRUE(write_file_to_path(file, bytes_of("our version")));
        EXPECT_EQ(get(file), "our version");
      }
    }
  }
}

// The digest the page keeps after a save is that of the bytes it wrote: the
// next save with it asks nothing.
TEST(ChangedOnDisk, TheDigestOfWhatWasSavedLetsTheNextSaveThrough) {
  TempDir dir;
  const std::string file = dir / "doc.md";
  ASSERT_TRUE(write_file_to_path(file, bytes_of("first")));
  EXPECT_TRUE(write_file_to_path(file, bytes_of("second"), digest_of("first")));
  EXPECT_TRUE(write_file_to_path(file, bytes_of(""), digest_of("second")));
  EXPECT_TRUE(write_file_to_path(file, bytes_of("fourth"), digest_of("")));
  EXPECT_EQ(outcome_text(write_file_to_path(file, bytes_of("fifth"), digest_of("second"))),
            std::string(pf::kChangedOnDisk));
  EXPECT_EQ(get(file), "fourth");
}

}  // namespace
}  // namespace velnor::host
