#pragma once
// Byte-to-text decoding as the host reads files: the UTF-8 test, UTF-16 by
// byte order and the WHATWG Shift_JIS decoder in fatal mode, each counting
// control characters for the text test as it goes. Every decoder gives UTF-8
// text.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velnor::text {

using Bytes = std::span<const std::uint8_t>;

enum class Endian { little, big };

// The UTF-16 decoder: the scalar value of the unit at i, or of the pair
// that starts there, each unpaired surrogate giving U+FFFD; moves i past
// them. `unit(k)` gives the k-th of the n units.
template <class UnitAt>
char32_t next_utf16(UnitAt unit, std::size_t n, std::size_t& i) noexcept {
  const char32_t u = unit(i++);
  if (u < 0xD800 || u > 0xDFFF) return u;
  if (u <= 0xDBFF && i < n) {
    const char32_t v = unit(i);
    if (v >= 0xDC00 && v <= 0xDFFF) {
      ++i;
      return 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
    }
  }
  return 0xFFFD;
}

bool is_valid_utf8(Bytes bytes) noexcept;

// U+0000..U+001F except tab, line feed and carriage return, and U+007F..U+009F.
constexpr bool is_control_character(char32_t c) noexcept {
  return (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || (c >= 0x7F && c <= 0x9F);
}

struct TextCounts {
  std::uint64_t scalars = 0;
  std::uint64_t controls = 0;
};
// The text test: empty text passes, otherwise fewer than one control
// character in every hundred scalar values (controls * 100 < scalars).
constexpr bool passes_control_test(TextCounts c) noexcept {
  return c.scalars == 0 || c.controls * 100 < c.scalars;
}

}  // namespace velnor::text

// The decoders as the folder search runs them: one pass that decodes and
// counts together. `out` is overwritten.
namespace velnor::text {

enum class Utf8Scan { valid, invalid, zero_byte };
// Validates and counts in one pass; stops at the first zero byte.
Utf8Scan scan_utf8(Bytes bytes, TextCounts& counts) noexcept;
// The same without vector instructions wider than SSE2 (the reference the
// AVX2 path is tested against).
Utf8Scan scan_utf8_portable(Bytes bytes, TextCounts& counts) noexcept;
// Fatal Shift_JIS that counts what it decodes; false at the first error.
bool decode_shift_jis_counting(Bytes bytes, std::string& out, TextCounts& counts);
void decode_utf16_counting(Bytes bytes, Endian order, std::string& out, TextCounts& counts);

}  // namespace velnor::text

namespace velnor::text {
// Every byte sequence that the Shift_JIS decoder turns into `c` alone: one
// byte (ASCII, 0x80, the half-width forms) or the pairs of jis0208 and EUDC.
std::vector<std::string> shift_jis_byte_forms(char32_t c);
}  // namespace velnor::text
