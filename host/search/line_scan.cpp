// The matcher's line scan: the lines that hold the lower-cased needle, and
// its column. The fast scan goes from one prefilter candidate to the next
// and lower-cases only the lines they sit in.
#include <cstring>

#include "host/search/matcher.hpp"
#include "text/unicode.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velnor::host {

namespace {

std::size_t count_newlines(const char* p, std::size_t n) noexcept {
  std::size_t count = 0, i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    count += static_cast<unsigned>(
        __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))));
  }
#endif
  for (; i < n; ++i) count += p[i] == '\n';
  return count;
}

// The line that starts at `start`, its line feed looked for from `from` on,
// without a CR before that line feed; `end` becomes the line feed's place
// (the text's size for the last line).
std::string_view line_at(std::string_view text, std::size_t start, std::size_t from,
                         std::size_t& end) noexcept {
  end = text.find('\n', from);
  if (end == std::string_view::npos) {
    end = text.size();
    return text.substr(start);
  }
  std::string_view line = text.substr(start, end - start);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

bool NeedleMatcher::match_line(std::string_view line, std::string& lowered, std::uint64_t& column) const {
  text::to_lower_full(line, lowered);
  std::size_t pos = lowered.find(needle_);
  if (pos == std::string::npos) return false;
  std::uint64_t before = 0;
  for (std::size_t k = 0; k < pos; ++k) before += (static_cast<unsigned char>(lowered[k]) & 0xC0) != 0x80;
  column = before + 1;
  return true;
}

void NeedleMatcher::scan_lines(std::string_view text, std::vector<LineHit>& out, std::size_t max_hits,
                               bool skip_ascii) const {
  std::string lowered;
  std::uint64_t number = 0;
  std::size_t start = 0, taken = 0;
  while (start < text.size() && taken < max_hits) {
    std::size_t end;
    std::string_view line = line_at(text, start, start, end);
    ++number;
    start = end + 1;
    if (skip_ascii) {
      unsigned char acc = 0;
      for (char ch : line) acc |= static_cast<unsigned char>(ch);
      if (acc < 0x80) continue;  // ASCII lower-cases to ASCII; the needle is not
    }
    std::uint64_t column = 0;
    if (match_line(line, lowered, column)) {
      out.push_back({number, column, line});
      ++taken;
    }
  }
}

void NeedleMatcher::scan_plain(std::string_view text, std::vector<LineHit>& out, std::size_t max_hits) const {
  scan_lines(text, out, max_hits, false);
}

void NeedleMatcher::scan(std::string_view text, std::vector<LineHit>& out, std::size_t max_hits) const {
  // A line never holds a line feed.
  if (needle_.find('\n') != std::string::npos || max_hits == 0) return;
  bool guarded = (guard_dotted_i_ && find_bytes(text, "\xC4\xB0", false) != std::string_view::npos) ||
                 (guard_kelvin_ && find_bytes(text, "\xE2\x84\xAA", false) != std::string_view::npos);
  if (prefilter_ == Prefilter::none || guarded) {
    scan_lines(text, out, max_hits, !needle_ascii_);
    return;
  }
  const bool fold = prefilter_ == Prefilter::ascii_fold;
  // The next occurrence of each piece at or after `pos`, found again only
  // once `pos` has passed it.
  const std::vector<std::string> single{piece_};
  const std::vector<std::string>& pieces = prefilter_ == Prefilter::alternatives ? alternatives_ : single;
  std::vector<std::size_t> next(pieces.size(), 0);
  std::vector<bool> known(pieces.size(), false);
  auto next_candidate = [&](std::size_t pos) {
    std::size_t best = std::string_view::npos;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      if (!known[k] || (next[k] != std::string_view::npos && next[k] < pos)) {
        std::size_t f = find_bytes(text.substr(pos), pieces[k], fold);
        next[k] = f == std::string_view::npos ? f : f + pos;
        known[k] = true;
      }
      best = std::min(best, next[k]);
    }
    return best;
  };
  std::string lowered;
  std::uint64_t number = 1;  // line number of the line starting at `counted`
  std::size_t counted = 0, pos = 0, taken = 0;
  while (pos < text.size() && taken < max_hits) {
    std::size_t found = next_candidate(pos);
    if (found == std::string_view::npos) break;
    // `pos` is always the start of a line.
    std::size_t line_start = pos;
    if (found > pos) {
      const void* lf = memrchr(text.data() + pos, '\n', found - pos);
      if (lf != nullptr)
        line_start = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1;
    }
    number += count_newlines(text.data() + counted, line_start - counted);
    counted = line_start;
    std::size_t end;
    std::string_view line = line_at(text, line_start, found, end);
    std::uint64_t column = 0;
    if (match_line(line, lowered, column)) {
      out.push_back({number, column, line});
      ++taken;
    }
    pos = end + 1;
  }
}

}  // namespace velnor::host
