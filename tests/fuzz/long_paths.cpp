// The long-path walk against realpath(3) in a small tree of folders, files
// and links: the same path or the same error for every path the fuzzer
// makes of its pieces.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/platform/long_path.hpp"

namespace {

std::string g_root;

void make_tree() {
  char tmpl[] = "/tmp/velnor-fuzz-paths-XXXXXX";
  g_root = ::mkdtemp(tmpl);
  const std::string r = g_root + "/";
  ::mkdir((r + "d").c_str(), 0755);
  ::mkdir((r + "d/e").c_str(), 0755);
  ::close(::creat((r + "f").c_str(), 0644));
  ::close(::creat((r + "d/g").c_str(), 0644));
  (void)!::symlink("f/", (r + "fs").c_str());
  (void)!::symlink("d/", (r + "ds").c_str());
  (void)!::symlink("d/e/..", (r + "up").c_str());
  (void)!::symlink("loop", (r + "loop").c_str());
  (void)!::symlink(r.c_str(), (r + "abs").c_str());
  (void)!::symlink("missing", (r + "dangling").c_str());
  (void)!::symlink("../d/g/", (r + "d/e/gs").c_str());
}

// The pieces a path is made of, one per input byte.
const char* const kPieces[] = {"d",   "e",        "f",  "g", "fs", "ds", "up", "loop",
                               "abs", "dangling", "gs", ".", "..", "",   "x"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (g_root.empty()) make_tree();
  if (size > 64) return 0;
  std::string path = g_root;
  for (std::size_t i = 0; i < size; ++i) {
    path += '/';
    path += kPieces[data[i] % std::size(kPieces)];
    if (data[i] & 0x80) path += '/';
  }
  char real[PATH_MAX];
  errno = 0;
  const bool ok = ::realpath(path.c_str(), real) != nullptr;
  const int system_error = ok ? 0 : errno;
  const auto ours = velnor::host::platform::canonical_path_walk(path);
  if (ok != ours.has_value()) std::abort();
  if (ok && *ours != real) std::abort();
  if (!ok && ours.error().code != system_error) std::abort();
  return 0;
}
