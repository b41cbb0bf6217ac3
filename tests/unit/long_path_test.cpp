// The long-path walk against realpath(3): the same answer, or the same error,
// for each way a path or a link's text can end.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "host/platform/long_path.hpp"

namespace velnor::host::platform {
namespace {

namespace fs = std::filesystem;

TEST(CanonicalPathWalk, AgreesWithTheSystemOnSlashesAfterFilesAndFolders) {
  std::string tmpl = (fs::temp_directory_path() / "velnor-walk-XXXXXX").string();
  const fs::path dir = fs::canonical(::mkdtemp(tmpl.data()));
  fs::create_directories(dir / "d");
  std::ofstream(dir / "f") << "x";
  fs::create_symlink("f/", dir / "file-slash");  // a file's name with a slash: not a folder
  fs::create_symlink("f", dir / "file");
  fs::create_symlink("d/", dir / "dir-slash");
  fs::create_symlink("f//", dir / "file-slashes");
  fs::create_symlink("file-slash", dir / "to-file-slash");
  struct Case {
    const char* path;
    int error;  // 0: the canonical path is `answer`
    const char* answer;
  } cases[] = {
      {"f", 0, "f"},
      {"f/", ENOTDIR, nullptr},
      {"f/.", ENOTDIR, nullptr},
      {"f/..", ENOTDIR, nullptr},
      {"d/", 0, "d"},
      {"d/../f", 0, "f"},
      {"file", 0, "f"},
      {"file/", ENOTDIR, nullptr},
      {"file-slash", ENOTDIR, nullptr},
      {"file-slashes", ENOTDIR, nullptr},
      {"to-file-slash", ENOTDIR, nullptr},
      {"dir-slash", 0, "d"},
      {"dir-slash/", 0, "d"},
      {"missing", ENOENT, nullptr},
  };
  for (const auto& c : cases) {
    const std::string path = (dir / c.path).string();
    char real[PATH_MAX];
    errno = 0;
    const bool system_ok = ::realpath(path.c_str(), real) != nullptr;
    EXPECT_EQ(system_ok ? 0 : errno, c.error) << c.path << " (the system)";
    const auto ours = canonical_path_walk(path);
    if (c.error == 0) {
      ASSERT_TRUE(ours) << c.path << ": " << ours.error().code;
      EXPECT_EQ(*ours, (dir / c.answer).string()) << c.path;
    } else {
      ASSERT_FALSE(ours) << c.path << " gave " << *ours;
      EXPECT_EQ(ours.error().code, c.error) << c.path;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace velnor::host::platform
