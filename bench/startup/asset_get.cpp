// Time of one get() for every entry of the store (median of repeated calls).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "context/asset_store.hpp"

int main() {
  auto store = velnor::context::generated_asset_store();
  double largest_script_ms = 0;
  size_t largest_script = 0;
  std::printf("%-48s %10s %10s %10s\n", "entry", "stored", "plain", "get (ms)");
  // Each entry is fetched 31 times, so the median is element 15 of the sorted times.
  for (const auto& entry : store.iterate()) {
    std::vector<double> times;
    size_t plain = 0;
    for (int i = 0; i < 31; ++i) {
      auto t0 = std::chrono::steady_clock::now();
      auto bytes = store.get(entry.key);
      auto t1 = std::chrono::steady_clock::now();
      // plain stays 0 when get returns nothing, that is a missing key or a damaged stream.
      plain = bytes ? bytes->size() : 0;
      times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::ranges::sort(times);
    double median = times[times.size() / 2];
    // The key is a string_view with no terminator, so it is printed with an explicit length.
    std::printf("%-48.*s %10zu %10zu %10.3f\n", static_cast<int>(entry.key.size()), entry.key.data(),
                entry.data.size(), plain, median);
    // Keeps the largest decoded .js entry; on equal sizes the first one seen stays.
    if (entry.key.ends_with(".js") && plain > largest_script)
      largest_script = plain, largest_script_ms = median;
  }
  std::printf("largest script get(): %.3f ms (target under 2 ms): %s\n", largest_script_ms,
              largest_script_ms < 2.0 ? "met" : "NOT met");
}
