#pragma once
// UTF-8 encoding of one scalar value, well-formedness and lossy decoding, header-only so the asset server
// (which sits below the host) and the host's paths share one definition.
#include <cstddef>
#include <string>
#include <string_view>

namespace velnor::host::text {

// Length of the well-formed UTF-8 sequence at s[i], or 0 with `bad` set to the
// length of the maximal ill-formed subpart (at least 1).
inline std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t& bad) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  bad = 1;
  if (b0 < 0x80) return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) {
      bad = k;
      return 0;
    }
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < lo || b > hi) {
      bad = k;
      return 0;
    }
    lo = 0x80;
    hi = 0xBF;
  }
  return need + 1;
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
  std::size_t bad;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8_sequence(s, i, bad);
    if (n == 0) {
      text += "\xEF\xBF\xBD";
      i += bad;
    } else {
      text.append(s.substr(i, n));
      i += n;
    }
  }
  return text;
}

}  // namespace velnor::host::text
