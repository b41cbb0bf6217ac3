// Times search_folder (and the floor of reading every file once) for the
// folder-search benchmark.
//   bench-search search <folder> <query> <threads> <runs>
//   bench-search read <folder> <threads> <runs>
//   bench-search same <folder> <query> <threads>
//   bench-search walk <folder> <threads> <runs>
//   bench-search time <runs> -- <command...>
// Prints "<median seconds> <hits or bytes>" ("same"/"DIFFERENT" and the hits).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/platform/dir_walk.hpp"
#include "host/search/search.hpp"

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double median_seconds(int runs, F&& body) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    body();
    t.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "search" && argc == 6) {
    std::string folder = argv[2], query = argv[3];
    unsigned threads = static_cast<unsigned>(std::atoi(argv[4]));
    std::size_t hits = 0;
    double s = median_seconds(std::atoi(argv[5]), [&] {
      auto r = velnor::host::search_folder_with(folder, query, "all-text", {}, true, {threads});
      hits = r ? r->size() : 0;
    });
    std::printf("%.4f %zu\n", s, hits);
    return 0;
  }
  if (mode == "same" && argc == 5) {
    // The answer on many threads must be that of the plain reference on one
    // thread (every file decoded, every line lower-cased), hit for hit.
    auto one = velnor::host::search_folder_with(argv[2], argv[3], "all-text", {}, true, {1, true});
    auto many = velnor::host::search_folder_with(argv[2], argv[3], "all-text", {}, true,
                                                 {static_cast<unsigned>(std::atoi(argv[4]))});
    bool same = one && many && one->size() == many->size();
    for (std::size_t i = 0; same && i < one->size(); ++i) {
      const auto &a = (*one)[i], &b = (*many)[i];
      same = a.path == b.path && a.relative_path == b.relative_path && a.line == b.line &&
             a.column == b.column && a.snippet == b.snippet;
    }
    std::printf("%s %zu\n", same ? "same" : "DIFFERENT", one ? one->size() : 0);
    return same ? 0 : 1;
  }
  if (mode == "walk" && argc == 5) {
    // Listing alone: a filter that admits no file.
    double s = median_seconds(std::atoi(argv[4]), [&] {
      (void)velnor::host::search_folder_with(argv[2], "x", "custom", {"no-such-extension"}, true,
                                             {static_cast<unsigned>(std::atoi(argv[3]))});
    });
    std::printf("%.4f 0\n", s);
    return 0;
  }
  if (mode == "read" && argc == 5) {
    // Every regular file of the tree (no links, nothing skipped), read whole.
    std::vector<std::string> files;
    for (auto& e : std::filesystem::recursive_directory_iterator(argv[2]))
      if (e.is_regular_file() && !e.is_symlink()) files.push_back(e.path().string());
    unsigned threads = std::max(1, std::atoi(argv[3]));
    std::atomic<std::uint64_t> bytes{0};
    double s = median_seconds(std::atoi(argv[4]), [&] {
      bytes = 0;
      std::atomic<std::size_t> next{0};
      auto work = [&] {
        velnor::host::platform::ByteBuffer buf;
        for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
          velnor::host::platform::read_regular_file(files[i], UINT64_MAX / 2, buf);
          bytes += buf.size;
        }
      };
      std::vector<std::thread> pool;
      for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
      for (auto& t : pool) t.join();
    });
    std::printf("%.4f %llu\n", s, static_cast<unsigned long long>(bytes.load()));
    return 0;
  }
  if (mode == "time" && argc >= 5 && std::string(argv[3]) == "--") {
    // Wall time of a whole command (its output thrown away), median of runs.
    int runs = std::atoi(argv[2]);
    double s = median_seconds(runs, [&] {
      pid_t pid = ::fork();
      if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execvp(argv[4], argv + 4);
        ::_exit(127);
      }
      int status = 0;
      ::waitpid(pid, &status, 0);
    });
    std::printf("%.4f\n", s);
    return 0;
  }
  std::fputs(
      "usage: bench-search search <folder> <query> <threads> <runs> | read <folder> <threads> <runs>\n",
      stderr);
  return 2;
}
