// The matcher's choice of prefilter and its byte probes: the Unicode case
// facts the choice rests on, the piece of the needle that every matching
// line holds, and the forms that piece takes in the bytes of each encoding a
// file may be decoded from. The line scan is line_scan.cpp, the byte search
// find_bytes.cpp.
#include "host/search/matcher.hpp"
#include "text/utf8.hpp"

#include <unicode/uchar.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <optional>

#include "text/encoding.hpp"
#include "text/unicode.hpp"

namespace velnor::host {

namespace {

// Every character that changes when lower-cased, with its mapping (alone);
// capital sigma also stands for its final form.
struct Changing {
  char32_t c;
  std::vector<char32_t> lower;
};
const std::vector<Changing>& changing_characters() {
  static const std::vector<Changing> list = [] {
    std::vector<Changing> out;
    UErrorCode err = U_ZERO_ERROR;
    USet* set = uset_openEmpty();
    uset_applyIntPropertyValue(set, UCHAR_CHANGES_WHEN_LOWERCASED, 1, &err);
    int32_t items = U_SUCCESS(err) ? uset_getItemCount(set) : 0;
    for (int32_t k = 0; k < items; ++k) {
      UChar32 start = 0, end = 0;
      UErrorCode e2 = U_ZERO_ERROR;
      if (uset_getItem(set, k, &start, &end, nullptr, 0, &e2) != 0) continue;  // a string item
      for (UChar32 c = start; c <= end; ++c) {
        Changing ch{static_cast<char32_t>(c), {}};
        std::string lowered = text::to_lower_full(text::utf8_of(ch.c));
        for (std::size_t i = 0; i < lowered.size();) ch.lower.push_back(text::next_scalar(lowered, i));
        if (ch.c == 0x03A3) ch.lower.push_back(0x03C2);
        out.push_back(std::move(ch));
      }
    }
    uset_close(set);
    return out;
  }();
  return list;
}

// Every code point that appears in the lower-case mapping of a character
// that changes when lower-cased. Sorted.
const std::vector<char32_t>& lowered_images() {
  static const std::vector<char32_t> images = [] {
    std::vector<char32_t> out;
    for (const Changing& ch : changing_characters()) out.insert(out.end(), ch.lower.begin(), ch.lower.end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }();
  return images;
}

bool has_ascii_letter(std::string_view s, char letter) { return s.find(letter) != std::string_view::npos; }

}  // namespace

std::vector<char32_t> lower_case_sources(char32_t c) {
  std::vector<char32_t> out;
  std::string self = text::utf8_of(c);
  if (text::to_lower_full(self).find(self) != std::string::npos) out.push_back(c);
  for (const Changing& ch : changing_characters())
    if (ch.c != c && std::find(ch.lower.begin(), ch.lower.end(), c) != ch.lower.end()) out.push_back(ch.c);
  return out;
}

bool is_caseless_in_lowered_text(char32_t c) {
  std::string self = text::utf8_of(c);
  if (text::to_lower_full(self) != self) return false;
  const auto& images = lowered_images();
  return !std::binary_search(images.begin(), images.end(), c);
}

NeedleMatcher::NeedleMatcher(std::string needle) : needle_(std::move(needle)) {
  for (char ch : needle_)
    if (static_cast<unsigned char>(ch) >= 0x80) needle_ascii_ = false;
  // The longest run of ASCII characters, and the longest run of characters
  // that lower-cased text holds only as themselves.
  std::string_view s = needle_;
  std::size_t best_ascii_at = 0, best_ascii_len = 0, best_exact_at = 0, best_exact_len = 0;
  std::size_t ascii_at = 0, exact_at = 0;
  bool in_ascii = false, in_exact = false;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t at = i;
    char32_t c = text::next_scalar(s, i);
    if (c < 0x80) {
      if (!in_ascii) ascii_at = at, in_ascii = true;
      if (i - ascii_at > best_ascii_len) best_ascii_at = ascii_at, best_ascii_len = i - ascii_at;
    } else {
      in_ascii = false;
    }
    if (is_caseless_in_lowered_text(c)) {
      if (!in_exact) exact_at = at, in_exact = true;
      if (i - exact_at > best_exact_len) best_exact_at = exact_at, best_exact_len = i - exact_at;
    } else {
      in_exact = false;
    }
  }
  if (best_exact_len > 0 && best_exact_len >= best_ascii_len) {
    prefilter_ = Prefilter::exact;
    piece_ = needle_.substr(best_exact_at, best_exact_len);
  } else if (best_ascii_len > 0) {
    prefilter_ = Prefilter::ascii_fold;
    piece_ = needle_.substr(best_ascii_at, best_ascii_len);
    guard_dotted_i_ = has_ascii_letter(piece_, 'i');
    guard_kelvin_ = has_ascii_letter(piece_, 'k');
  } else {
    // One character, as each of the few characters it can come from: the
    // one with the fewest, and the longest bytes among those.
    std::vector<char32_t> best;
    std::size_t best_bytes = 0;
    for (std::size_t i = 0; i < s.size();) {
      std::size_t at = i;
      text::next_scalar(s, i);
      std::vector<char32_t> from = lower_case_sources(text::next_scalar(s, at));
      if (from.empty() || from.size() > 8) continue;
      if (best.empty() || from.size() < best.size() || (from.size() == best.size() && i - at > best_bytes)) {
        best = from;
        best_bytes = i - at;
      }
    }
    if (!best.empty()) {
      prefilter_ = Prefilter::alternatives;
      for (char32_t c : best) alternatives_.push_back(text::utf8_of(c));
    }
  }
  build_probes();
}

namespace {

std::string utf16_of(std::string_view utf8, bool little) {
  std::string out;
  auto put = [&](char16_t u) {
    char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out += little ? lo : hi;
    out += little ? hi : lo;
  };
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = text::next_scalar(utf8, i);
    if (c >= 0x10000) {
      put(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      put(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      put(static_cast<char16_t>(c));
    }
  }
  return out;
}

// Every Shift_JIS byte form of `text`: the product of each character's
// forms. Empty when some character has none (Shift_JIS text cannot hold it);
// nullopt when there would be too many to search.
std::optional<std::vector<std::string>> shift_jis_forms(std::string_view text) {
  std::vector<std::string> forms{""};
  for (std::size_t i = 0; i < text.size();) {
    std::vector<std::string> of = text::shift_jis_byte_forms(text::next_scalar(text, i));
    if (of.empty()) return std::vector<std::string>{};
    if (forms.size() * of.size() > 16) return std::nullopt;
    std::vector<std::string> next;
    for (const auto& f : forms)
      for (const auto& o : of) next.push_back(f + o);
    forms = std::move(next);
  }
  return forms;
}

}  // namespace

void NeedleMatcher::build_probes() {
  if (prefilter_ == Prefilter::none) return;  // every set stays "always"
  const bool fold = prefilter_ == Prefilter::ascii_fold;
  // The prefilter piece itself. In Shift_JIS an ASCII character comes only
  // from its own byte, so an ASCII piece has the same bytes in both.
  if (prefilter_ == Prefilter::alternatives) {
    utf8_ = sjis_ = utf16le_ = utf16be_ = {false, {}};
    for (const std::string& a : alternatives_) {
      utf8_.probes.push_back({a, false});
      utf16le_.probes.push_back({utf16_of(a, true), false});
      utf16be_.probes.push_back({utf16_of(a, false), false});
      std::size_t i = 0;
      for (auto& f : text::shift_jis_byte_forms(text::next_scalar(a, i)))
        sjis_.probes.push_back({std::move(f), false, true});
      if (a == "\xEF\xBF\xBD") utf16le_.always = utf16be_.always = true;
    }
    sjis_probe_first_ = true;
    for (const Probe& p : sjis_.probes) sjis_probe_first_ = sjis_probe_first_ && p.bytes.size() >= 2;
    return;
  }
  utf8_ = {false, {{piece_, fold}}};
  sjis_ = {false, {}};
  utf16le_ = {false, {{utf16_of(piece_, true), fold}}};
  utf16be_ = {false, {{utf16_of(piece_, false), fold}}};
  if (!fold) {
    auto forms = shift_jis_forms(piece_);
    if (!forms)
      sjis_.always = true;
    else
      for (auto& f : *forms) sjis_.probes.push_back({std::move(f), false, true});
    // Unpaired surrogates decode to U+FFFD.
    if (piece_.find("\xEF\xBF\xBD") != std::string::npos) utf16le_.always = utf16be_.always = true;
  }
  // The characters outside ASCII that lower-case into the piece's letters.
  for (char32_t c : kAsciiLowerSources) {
    std::string lowered = text::to_lower_full(text::utf8_of(c));
    bool relevant = false;
    for (char ch : lowered)
      if (static_cast<unsigned char>(ch) < 0x80 && fold && piece_.find(ch) != std::string::npos)
        relevant = true;
    if (!relevant) continue;
    std::string u8 = text::utf8_of(c);
    utf8_.probes.push_back({u8, false});
    for (auto& f : text::shift_jis_byte_forms(c)) sjis_.probes.push_back({std::move(f), false, true});
    utf16le_.probes.push_back({utf16_of(u8, true), false});
    utf16be_.probes.push_back({utf16_of(u8, false), false});
  }
  sjis_probe_first_ = !sjis_.always;
  for (const Probe& p : sjis_.probes) sjis_probe_first_ = sjis_probe_first_ && p.bytes.size() >= 2;
}

namespace {

constexpr bool is_shift_jis_lead(unsigned char b) noexcept {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Whether a character starts at `at` in Shift_JIS text that decodes without
// error. A byte that cannot lead a pair ends a character, so a character
// starts after it; from there the bytes that can lead a pair go two by two,
// so `at` starts a character when an even number of them stand before it.
// A long run of such bytes is not followed back (it might be anything):
// the answer is then yes, which costs a decoding, never a hit.
bool starts_shift_jis_character(std::string_view bytes, std::size_t at) noexcept {
  std::size_t k = at;
  const std::size_t limit = at > 64 ? at - 64 : 0;
  while (k > limit && is_shift_jis_lead(static_cast<unsigned char>(bytes[k - 1]))) --k;
  if (k == limit && limit > 0) return true;
  return (at - k) % 2 == 0;
}

bool holds_probe(std::string_view bytes, std::string_view piece, bool fold, bool shift_jis) noexcept {
  for (std::size_t from = 0; from < bytes.size();) {
    std::size_t at = find_bytes(bytes.substr(from), piece, fold);
    if (at == std::string_view::npos) return false;
    at += from;
    if (!shift_jis || starts_shift_jis_character(bytes, at)) return true;
    from = at + 1;
  }
  return false;
}

}  // namespace

bool NeedleMatcher::any_probe(const ProbeSet& set, std::string_view bytes) const {
  if (set.always) return true;
  for (const Probe& p : set.probes)
    if (holds_probe(bytes, p.bytes, p.fold, p.shift_jis)) return true;
  return false;
}

bool NeedleMatcher::may_match_bytes(std::string_view bytes) const {
  if (needle_.find('\n') != std::string::npos) return false;
  if (bytes.size() >= 2) {
    auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
    if (b0 == 0xFF && b1 == 0xFE) return any_probe(utf16le_, bytes.substr(2));
    if (b0 == 0xFE && b1 == 0xFF) return any_probe(utf16be_, bytes.substr(2));
  }
  if (any_probe(utf8_, bytes)) return true;
  if (sjis_.probes.empty() && !sjis_.always) return false;
  // The Shift_JIS forms count only if the file is decoded as Shift_JIS, that
  // is, when it is not UTF-8 (nor rejected for a zero byte). Forms of two
  // bytes or more are rare enough to look for first; a single byte is
  // everywhere, and text that is not UTF-8 mostly shows it early.
  if (sjis_probe_first_ && !any_probe(sjis_, bytes)) return false;
  std::string_view candidate = bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
  text::TextCounts ignored;
  if (text::scan_utf8({reinterpret_cast<const std::uint8_t*>(candidate.data()), candidate.size()}, ignored) !=
      text::Utf8Scan::invalid)
    return false;
  return any_probe(sjis_, bytes);
}

}  // namespace velnor::host
