/*
 * Converts UTF-16 bytes to UTF-8, and checks and counts UTF-8 text. Both UTF-16 decoders join
 * surrogate pairs and put U+FFFD in place of any lone surrogate. They write through put_utf8 into
 * a buffer sized for the worst case, then shrink it to what was written. scan_utf8 stops at the
 * first zero byte or malformed sequence while counting scalars and controls, and on SSE2 it takes
 * runs of ASCII sixteen bytes at a time. is_valid_utf8 builds on it by scanning again past each
 * zero byte, and count_text counts text that is already UTF-8 by its lead bytes alone.
 */
#include <cstring>

#include "host/text/encoding.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velnor::host::text {

namespace {

// Writes one to four bytes, chosen by the range of c, and returns the position after them, so the
// caller must leave room for four. For example, U+00E9 becomes 0xC3 0xA9.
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

// Tab, LF and CR are not counted as controls, while DEL is.
inline bool is_ascii_control(unsigned char c) noexcept {
  return (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0x7F;
}

#if defined(__SSE2__)
// Bit i set where byte i is below 0x20 other than tab, LF and CR, or 0x7F;
// only meaningful for a block without bytes of 0x80 and above.
inline unsigned ascii_control_mask(__m128i v) noexcept {
  // The compare is signed, so bytes of 0x80 and above would also test as below 0x20; this is why
  // the mask needs a block without them.
  __m128i low = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
  __m128i ok = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x09)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x0A))),
                            _mm_cmpeq_epi8(v, _mm_set1_epi8(0x0D)));
  __m128i del = _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F));
  // andnot drops tab, LF and CR from the low bytes, and movemask turns the top bit of each of the
  // 16 bytes into one mask bit.
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(ok, low), del)));
}
#endif

}  // namespace

std::vector<char16_t> utf16_units_from_bytes(Bytes bytes, Endian order) {
  // An odd trailing byte is dropped, so five bytes give two units.
  std::vector<char16_t> units(bytes.size() / 2);
  for (std::size_t i = 0; i < units.size(); ++i) {
    unsigned a = bytes[2 * i], b = bytes[2 * i + 1];
    // In little-endian order, the bytes 0x41 0x00 give 0x0041.
    units[i] = static_cast<char16_t>(order == Endian::little ? (a | (b << 8)) : ((a << 8) | b));
  }
  return units;
}

void decode_utf16_counting(Bytes bytes, Endian order, std::string& out, TextCounts& counts) {
  const std::size_t n = bytes.size() / 2;
  // Each unit yields at most three bytes, and a pair of two units yields four, so n*3 bytes plus
  // slack always fits the output.
  out.resize(n * 3 + 4);
  char* o = out.data();
  const std::uint8_t* p = bytes.data();
  // hi is the offset of the high byte within each unit: 1 for little-endian and 0 for big-endian.
  const int hi = order == Endian::little ? 1 : 0, lo = 1 - hi;
  std::uint64_t scalars = 0, controls = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char32_t u = static_cast<char32_t>((p[2 * i + hi] << 8) | p[2 * i + lo]);
    if (u >= 0xD800 && u <= 0xDFFF) {
      if (u <= 0xDBFF && i + 1 < n) {
        char32_t v = static_cast<char32_t>((p[2 * i + 2 + hi] << 8) | p[2 * i + 2 + lo]);
        if (v >= 0xDC00 && v <= 0xDFFF) {
          // For example, 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          u = 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
          ++i;
        } else {
          // The unit after an unpaired high surrogate is not consumed here, so it is decoded on
          // its own in the next pass.
          u = 0xFFFD;
        }
      } else {
        // This covers a lone low surrogate, and a high surrogate in the last unit.
        u = 0xFFFD;
      }
    }
    if (is_control_character(u)) ++controls;
    ++scalars;
    o = put_utf8(o, u);
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  // Counts are added to the caller's totals rather than replacing them.
  counts.scalars += scalars;
  counts.controls += controls;
}

// This must give the same text as decode_utf16_counting for the same input.
std::string decode_utf16_bytes(Bytes bytes, Endian order) {
  // Kept in the two steps the command describes: units first, then text.
  std::vector<char16_t> units = utf16_units_from_bytes(bytes, order);
  std::string out;
  out.resize(units.size() * 3 + 4);
  char* o = out.data();
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDFFF) {
      if (u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
        ++i;
      } else {
        u = 0xFFFD;
      }
    }
    o = put_utf8(o, u);
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

Utf8Scan scan_utf8(Bytes bytes, TextCounts& counts) noexcept {
  const std::uint8_t* p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  std::uint64_t scalars = 0, controls = 0;
  // cont checks the bound first, so a sequence cut short at the end reads as invalid.
  auto cont = [&](std::size_t k) { return k < n && (p[k] & 0xC0) == 0x80; };
  Utf8Scan result = Utf8Scan::valid;
  while (i < n) {
    unsigned c = p[i];
    if (c < 0x80) {
#if defined(__SSE2__)
      // Runs of ASCII go sixteen bytes at a time, up to the first byte of a
      // longer sequence.
      bool zero = false;
      while (i + 16 <= n) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        unsigned hi = static_cast<unsigned>(_mm_movemask_epi8(v));
        // lim is the index of the first byte of 0x80 or above, and m keeps only the bytes before
        // it.
        unsigned lim = hi ? static_cast<unsigned>(__builtin_ctz(hi)) : 16;
        unsigned m = lim == 16 ? 0xFFFFu : ((1u << lim) - 1);
        // A zero inside the ASCII prefix ends the scan, and that block's counts are not added.
        unsigned z = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()))) & m;
        if (z != 0) {
          zero = true;
          break;
        }
        controls += static_cast<unsigned>(__builtin_popcount(ascii_control_mask(v) & m));
        scalars += lim;
        i += lim;
        if (lim < 16) break;
      }
      if (zero) {
        result = Utf8Scan::zero_byte;
        break;
      }
      if (i >= n) break;
      c = p[i];
      // The top of the loop reads this byte again and takes it as a lead byte; fewer than sixteen
      // bytes left fall through to the one-byte path.
      if (c >= 0x80) continue;
#endif
      if (c == 0) {
        result = Utf8Scan::zero_byte;
        break;
      }
      if (is_ascii_control(static_cast<unsigned char>(c))) ++controls;
      ++scalars;
      ++i;
      continue;
    }
    // 0xC0 and 0xC1 are left out because they could only start overlong forms.
    if (c >= 0xC2 && c <= 0xDF) {
      if (!cont(i + 1)) { result = Utf8Scan::invalid; break; }
      if (c == 0xC2 && p[i + 1] <= 0x9F) ++controls;  // U+0080..U+009F
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      if (!cont(i + 1) || !cont(i + 2)) { result = Utf8Scan::invalid; break; }
      unsigned c1 = p[i + 1];
      // After 0xE0 a byte below 0xA0 would be overlong, and after 0xED a byte above 0x9F would
      // encode U+D800..U+DFFF.
      if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F)) { result = Utf8Scan::invalid; break; }
      i += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) { result = Utf8Scan::invalid; break; }
      unsigned c1 = p[i + 1];
      // After 0xF0 a byte below 0x90 would be overlong, and after 0xF4 a byte above 0x8F would go
      // past U+10FFFF.
      if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F)) { result = Utf8Scan::invalid; break; }
      i += 4;
    } else {
      // Bytes 0x80..0xBF as lead bytes, and 0xF5..0xFF, end the scan here.
      result = Utf8Scan::invalid;
      break;
    }
    ++scalars;
  }
  // On an early stop, the counts cover only the prefix that was scanned.
  counts.scalars += scalars;
  counts.controls += controls;
  return result;
}

bool is_valid_utf8(Bytes bytes) noexcept {
  // A zero byte is valid UTF-8; scan again past it.
  while (true) {
    TextCounts ignored;
    Utf8Scan r = scan_utf8(bytes, ignored);
    if (r == Utf8Scan::valid) return true;
    if (r == Utf8Scan::invalid) return false;
    // The scan stops only at the first zero, with everything before it valid, so memchr finds that
    // same byte; each pass shortens bytes, and the loop ends.
    const void* z = std::memchr(bytes.data(), 0, bytes.size());
    bytes = bytes.subspan(static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - bytes.data()) + 1);
  }
}

// Every byte that is not a continuation byte counts as one scalar, so this only holds for valid
// UTF-8; a zero byte counts as a control here instead of ending the count.
TextCounts count_text(std::string_view utf8) noexcept {
  TextCounts c;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    unsigned b = p[i];
    if ((b & 0xC0) == 0x80) continue;
    ++c.scalars;
    if (b < 0x80) {
      if (b == 0 || is_ascii_control(static_cast<unsigned char>(b))) ++c.controls;
    } else if (b == 0xC2 && i + 1 < utf8.size() && p[i + 1] <= 0x9F) {
      ++c.controls;
    }
  }
  return c;
}

}  // namespace velnor::host::text
