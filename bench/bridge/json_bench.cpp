// Writing a 10 MB FileDoc answer, side by side with a plain snprintf loop,
// and reading a 10 MB save's argument array through the dispatcher.
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/dispatcher.hpp"
#include "host/json_writer.hpp"

using namespace velnor;
using Clock = std::chrono::steady_clock;

// Runs body `runs` times and returns the middle of the sorted wall times in milliseconds; runs
// must be at least 1, and with an even count the upper middle value is taken (4 runs give index
// 2).
template <class F>
double median_ms(int runs, F body) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    body();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

int main(int argc, char** argv) {
  // The first argument is the byte count (default 10 MiB) and the second the run count (default
  // 15); std::stoul and std::stoi throw on text that is not a number.
  const std::size_t size = argc > 1 ? std::stoul(argv[1]) : 10 * 1024 * 1024;
  const int runs = argc > 2 ? std::stoi(argv[2]) : 15;
  std::vector<std::uint8_t> bytes(size);
  // The fixed seed gives every run the same bytes; each draw is cut to its low 8 bits.
  std::mt19937 rng(42);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());

  // Every timed body adds its result into sink, so the work has a use that cannot be dropped;
  // main's exit status depends on it.
  std::size_t sink = 0;
  const double writer = median_ms(runs, [&] {
    host::FileDoc doc{"/home/user/文書/a.md", "a.md", "/home/user/文書", bytes};  // copy timed apart below
    sink += host::answer_json(std::move(doc)).size();
  });
  const double copy_only = median_ms(runs, [&] {
    host::FileDoc doc{"/home/user/文書/a.md", "a.md", "/home/user/文書", bytes};
    sink += doc.bytes.size();
  });
  // The reference writer: one snprintf per byte, with a comma before every element but the first;
  // buf holds ",255" plus its terminator, and the small reserve leaves growth to the appends.
  const double baseline = median_ms(runs, [&] {
    std::string out;
    out.reserve(128);
    char buf[8];
    out += '[';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const int n = std::snprintf(buf, sizeof buf, i ? ",%u" : "%u", bytes[i]);
      out.append(buf, static_cast<std::size_t>(n));
    }
    out += ']';
    sink += out.size();
  });

  // The arguments of a save: path /dev/null and the bytes as a JSON array written by write_json,
  // wrapped in one object.
  std::string args = "{\"path\":\"/dev/null\",\"bytes\":";
  host::write_json(args, bytes);
  args += '}';
  // The parse runs fewer times, a third of runs but at least 3 (15 runs give 5).
  const double parse = median_ms(std::max(3, runs / 3), [&] {
    fw::Call call{"write_file_to_path", args, fw::Responder([&](bool ok, std::string) { sink += ok; })};
    host::dispatch_command(call);
  });

  // the host's whole share of an open: resolve, read, write the answer
  const std::string file = "/tmp/velnor-bench-" + std::to_string(::getpid()) + ".bin";
  // The test file is named by the process id and written whole before any timing.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const double host_open = median_ms(runs, [&] {
    fw::Call call{"read_file_from_path", "{\"path\":\"" + file + "\"}",
                  fw::Responder([&](bool ok, std::string json) { sink += ok + json.size(); })};
    host::dispatch_command(call);
  });
  ::unlink(file.c_str());

  // The name lookup alone: names that are none of the eleven (answered by
  // the framework), and each of the eleven refused at its first argument
  // without a parse (a bytes payload), so little but the lookup is left.
  constexpr int kLookups = 1000000;
  std::vector<fw::Call> unknown, refused;
  // These names are near misses of real ones ("read_file_from_pat" is one character short), so the
  // lookup must compare them before it fails.
  for (const char* name : {"search_folders", "read_file_from_pat", "open_new_windows", "get_startup_modes"})
    unknown.push_back(fw::Call{name, fw::RawBody{}, fw::Responder()});
  // Each known name gets an empty RawBody instead of JSON text.
  for (const char* name : {"read_file_from_path", "write_file_to_path", "read_image_file", "open_file_dialog",
                           "save_file_dialog", "select_folder_dialog", "search_folder"})
    refused.push_back(fw::Call{name, fw::RawBody{}, fw::Responder()});  // no sink: the refusal goes nowhere
  // The median milliseconds for kLookups calls, times 1e6 / kLookups, is nanoseconds per call: 20
  // ms over a million calls is 20 ns.
  const double unknown_ns = median_ms(runs,
                                      [&] {
                                        for (int i = 0; i < kLookups; ++i)
                                          sink += host::dispatch_command(unknown[i % unknown.size()]);
                                      }) *
                            1e6 / kLookups;
  const double refused_ns = median_ms(runs,
                                      [&] {
                                        for (int i = 0; i < kLookups; ++i)
                                          sink += host::dispatch_command(refused[i % refused.size()]);
                                      }) *
                            1e6 / kLookups;

  // Writer time without the FileDoc copy measured by copy_only.
  const double writer_net = writer - copy_only;
  std::printf("bytes: %zu, runs: %d (median)\n", size, runs);
  std::printf("FileDoc answer, own writer:        %8.2f ms (record copy %.2f ms subtracted)\n", writer_net,
              copy_only);
  std::printf("byte array, snprintf loop:         %8.2f ms\n", baseline);
  // A ratio above 1 means the own writer is faster than the snprintf loop.
  std::printf("ratio snprintf / own writer:       %8.1fx\n", baseline / writer_net);
  std::printf("target (< 25 ms):                  %s\n", writer_net < 25.0 ? "met" : "MISSED");
  // The megabyte count is integer division and rounds down.
  std::printf("save of the same bytes, %zu MB of JSON read and written to /dev/null: %.1f ms\n",
              args.size() / (1024 * 1024), parse);
  std::printf("host share of a 10 MB open (dispatch, read, answer): %.1f ms\n", host_open);
  std::printf("unknown name, lookup only:         %8.1f ns a call\n", unknown_ns);
  std::printf("known name refused at once:        %8.1f ns a call\n", refused_ns);
  // Exit status is 1 only when nothing reached sink.
  return sink == 0;
}
