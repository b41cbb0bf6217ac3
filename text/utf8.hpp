#pragma once
// The UTF-8 decoder, the encoding of one scalar value and lossy decoding,
// header-only so the asset server, the host and the dialog program share one
// definition.
#include <cstddef>
#include <string>
#include <string_view>

namespace velnor::text {

// The UTF-8 decoder, one step at p[i] of n bytes: a well-formed sequence
// gives its scalar value and length; an ill-formed one gives U+FFFD and the
// length of its maximal ill-formed subpart (at least 1). Every other reading
// of UTF-8 here (the validating scans, lossy decoding) follows these rules.
struct Utf8Step {
  char32_t scalar;
  std::size_t length;
  bool well_formed;
};

inline Utf8Step decode_utf8(const unsigned char* p, std::size_t n, std::size_t i) noexcept {
  const unsigned b0 = p[i];
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t need;
  char32_t value;
  unsigned lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    value = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    value = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {0xFFFD, 1, false};
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= n) return {0xFFFD, k, false};
    const unsigned b = p[i + k];
    if (b < lo || b > hi) return {0xFFFD, k, false};
    lo = 0x80;
    hi = 0xBF;
    value = (value << 6) | (b & 0x3F);
  }
  return {value, need + 1, true};
}

inline Utf8Step decode_utf8(std::string_view s, std::size_t i) noexcept {
  return decode_utf8(reinterpret_cast<const unsigned char*>(s.data()), s.size(), i);
}

// The scalar value at s[i] (U+FFFD for an ill-formed sequence); moves i past it.
inline char32_t next_scalar(std::string_view s, std::size_t& i) noexcept {
  const Utf8Step step = decode_utf8(s, i);
  i += step.length;
  return step.scalar;
}

// Writes the UTF-8 form of one scalar value at `o`; returns the end.
inline char* put_utf8(char* o, char32_t c) noexcept {
  if (c < 0x80) {
    *o++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *o++ = static_cast<char>(0xC0 | (c >> 6));
    *o++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *o++ = static_cast<char>(0xE0 | (c >> 12));
    *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *o++ = static_cast<char>(0xF0 | (c >> 18));
    *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return o;
}

inline std::string utf8_of(char32_t c) {
  char buf[4];
  return std::string(buf, put_utf8(buf, c));
}

// Every ill-formed subpart becomes one U+FFFD.
inline std::string utf8_lossy(std::string_view s) {
  std::string text;
  text.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Step step = decode_utf8(s, i);
    if (step.well_formed)
      text.append(s.substr(i, step.length));
    else
      text += "\xEF\xBF\xBD";
    i += step.length;
  }
  return text;
}

}  // namespace velnor::text
