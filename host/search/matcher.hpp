#pragma once
// The matcher of the folder search: which lines of a decoded text hold the
// lower-cased needle, at which column. Lines end at LF (a CR just before it
// is dropped); each line is lower-cased by the full mapping before the
// comparison, so the answers are those of the line-by-line definition. To get
// there fast, a prefilter scans the whole text for a piece of the needle that
// every matching line must contain as it stands, and only those lines are
// lower-cased.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velnor::host {

struct LineHit {
  std::uint64_t line = 0;    // from 1
  std::uint64_t column = 0;  // scalar values before the match in the lower-cased line, plus one
  std::string_view text;     // the line as decoded, without its line end
};

class NeedleMatcher {
 public:
  // `needle`: already lower-cased by the full mapping, not empty.
  explicit NeedleMatcher(std::string needle);

  // Appends the hits of `text` (valid UTF-8) in line order, at most
  // `max_hits` of them.
  void scan(std::string_view text, std::vector<LineHit>& out, std::size_t max_hits) const;

  // The line-by-line definition, without any prefilter; the reference the
  // fast path is tested against.
  void scan_plain(std::string_view text, std::vector<LineHit>& out, std::size_t max_hits) const;

  // Whether a file with these bytes (before any decoding) can hold a hit,
  // whichever way it decodes: false only when the prefilter piece, in every
  // byte form the file's possible decodings could give it, is absent.
  // Lets the walk pass over most files without decoding them.
  bool may_match_bytes(std::string_view bytes) const;

  // ascii_fold: an ASCII piece, either case; exact: a piece whose characters
  // lower-cased text holds only as themselves; alternatives: one character
  // of the needle, as any of the characters that lower-case to hold it.
  enum class Prefilter { ascii_fold, exact, alternatives, none };
  Prefilter prefilter() const { return prefilter_; }
  std::string_view prefilter_piece() const { return piece_; }

 private:
  bool match_line(std::string_view line, std::string& lowered, std::uint64_t& column) const;
  void scan_lines(std::string_view text, std::vector<LineHit>& out, std::size_t max_hits,
                  bool skip_ascii) const;

  struct Probe {
    std::string bytes;
    bool fold = false;
    bool shift_jis = false;  // counts only where a Shift_JIS character starts
  };
  // For files without a UTF-16 mark: pieces that UTF-8 text (and for ASCII
  // pieces, Shift_JIS text too) must hold, and the Shift_JIS-only forms,
  // which matter only when the file is not valid UTF-8. Then each mark.
  struct ProbeSet {
    bool always = true;  // no probe can rule the file out
    std::vector<Probe> probes;
  };
  bool any_probe(const ProbeSet& set, std::string_view bytes) const;
  void build_probes();

  ProbeSet utf8_, sjis_, utf16le_, utf16be_;
  bool sjis_probe_first_ = false;
  std::string needle_;
  bool needle_ascii_ = true;
  Prefilter prefilter_ = Prefilter::none;
  std::string piece_;  // searched as it stands (exact) or ASCII case-insensitively
  std::vector<std::string> alternatives_;
  bool guard_dotted_i_ = false;  // U+0130 lower-cases to "i" + U+0307
  bool guard_kelvin_ = false;    // U+212A lower-cases to "k"
};

// Non-ASCII characters whose full lower-case mapping holds an ASCII
// character: the only way a line can match an ASCII piece that its raw bytes
// do not hold case-insensitively.
inline constexpr char32_t kAsciiLowerSources[] = {0x0130, 0x212A};

// Whether every occurrence of `c` in lower-cased text comes from `c` itself
// (it maps to itself and is no part of the mapping of any other character).
bool is_caseless_in_lowered_text(char32_t c);

// Every character whose lower-case mapping holds `c` (in any context), `c`
// itself included when it maps to itself.
std::vector<char32_t> lower_case_sources(char32_t c);

// Byte offset of the first occurrence of `needle` in `hay`, or npos. With
// `fold`, ASCII letters of `hay` match either case (`needle` lower-case).
std::size_t find_bytes(std::string_view hay, std::string_view needle, bool fold) noexcept;

}  // namespace velnor::host
