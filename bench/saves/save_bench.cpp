// Side by side in one run: save_file against a plain overwrite of the same
// bytes, with and without a flush, medians printed as ratios.
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/platform/file_system.hpp"

namespace pf = velnor::host::platform;

namespace {

// Like a plain median, but one untimed call comes first so the costs of a first write are not
// counted; rounds must be at least 1.
template <class F>
double median_ms(int rounds, F run) {
  std::vector<double> times;
  run();  // warm
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Creates or truncates the file and writes all bytes, looping because write may write fewer than
// asked; any failure to open or write ends the program with status 1.
void overwrite(const std::string& path, const std::vector<std::uint8_t>& bytes, bool flush) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::exit(1);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::exit(1);
    done += static_cast<std::size_t>(n);
  }
  // The flush is what separates the "flushed" row from the unflushed floor.
  if (flush) ::fsync(fd);
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string base = argc > 1 ? argv[1] : ".";
  // Defaults are the current folder, 10 MiB (10u << 20) and 9 rounds.
  const std::size_t size = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 10u << 20;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 9;
  std::string folder = base + "/bench-saves-XXXXXX";
  // mkdtemp replaces the XXXXXX in place in folder's own buffer, so every run works in a fresh
  // folder.
  if (!::mkdtemp(folder.data())) return 1;
  std::vector<std::uint8_t> bytes(size);
  // Bytes follow a fixed formula, so every run saves the same content.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 10));

  const std::string plain = folder + "/plain.md", renamed = folder + "/renamed.md";
  const std::string linked = folder + "/linked.md", twin = folder + "/twin.md";
  // linked and twin become two names of one file, so save_file on linked meets a file with two
  // links.
  overwrite(linked, bytes, false);
  ::link(linked.c_str(), twin.c_str());

  const double raw = median_ms(rounds, [&] { overwrite(plain, bytes, false); });
  const double flushed = median_ms(rounds, [&] { overwrite(plain, bytes, true); });
  const double by_rename = median_ms(rounds, [&] {
    if (!pf::save_file(renamed, bytes)) std::exit(1);
  });
  const double in_place = median_ms(rounds, [&] {
    if (!pf::save_file(linked, bytes)) std::exit(1);
  });

  const auto row = [](const char* name, double ms) { std::printf("%-52s %9.1f ms\n", name, ms); };
  std::printf("save of %.1f MB, median of %d\n", size / 1048576.0, rounds);
  row("overwrite in place, no flush (floor)", raw);
  row("overwrite in place, flushed", flushed);
  row("save_file by rename (flushed file and folder)", by_rename);
  row("save_file in place with the copy beside (2 links)", in_place);
  std::printf("  ratio rename / flushed overwrite: %.2f\n", by_rename / flushed);
  std::printf("  ratio in place / flushed overwrite: %.2f\n", in_place / flushed);
  std::printf("  ratio rename / unflushed floor: %.2f\n", by_rename / raw);

  // Removes all four names and then the folder, which must be empty by then.
  for (const auto& f : {plain, renamed, linked, twin}) ::unlink(f.c_str());
  ::rmdir(folder.c_str());
  return 0;
}
