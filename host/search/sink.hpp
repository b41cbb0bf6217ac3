#pragma once
// The caps of the folder search, and the sink that takes the hits: in walk
// order, answering stop once the list is full.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/search/hit.hpp"
#include "host/search/walker.hpp"

namespace velnor::host {

inline constexpr std::size_t kSearchMaxHits = 1000;
inline constexpr std::uint64_t kSearchMaxCountedFiles = 20000;
inline constexpr std::uint64_t kSearchMaxFileSize = 10485760;

// The test made on entering a folder and before each entry.
inline bool caps_reached(std::size_t hits, std::uint64_t counted) {
  return hits > kSearchMaxHits - 1 || counted > kSearchMaxCountedFiles - 1;
}

class HitSink {
 public:
  explicit HitSink(std::vector<SearchHit>& hits) : hits_(hits) {}

  // Appends one file's hits in order (moving them out); stop once the list
  // holds the cap, also in the middle of the file.
  WalkState take(std::vector<SearchHit>& file_hits) {
    for (SearchHit& h : file_hits) {
      hits_.push_back(std::move(h));
      if (hits_.size() > kSearchMaxHits - 1) return WalkState::stop;
    }
    return WalkState::proceed;
  }

  std::size_t size() const { return hits_.size(); }

 private:
  std::vector<SearchHit>& hits_;
};

}  // namespace velnor::host
