/*
 * Reference decoders that work byte by byte, for tests to compare against. UTF-16 bytes are first
 * paired into units and then written as UTF-8. Shift_JIS keeps at most one pending lead byte and
 * turns each lead and trail pair into a pointer, which selects either a private-use code point or
 * an index-table entry. Both decoders reserve the worst-case output up front, write through a raw
 * pointer and then trim the string to what was written.
 */
#include "tests/support/text_reference.hpp"

#include "text/utf8.hpp"

namespace velnor::text {
namespace detail {
// Pointers run from 0 (lead 0x81, trail 0x40) to (0xFC-0xC1)*188 + 0xFC-0x41 = 11279, so every
// index lands inside this table.
extern const std::uint16_t kJis0208Index[11280];  // generated with the text library
}

namespace {

// 0x80, 0xA0 and 0xFD to 0xFF are not lead bytes, so they never start a pair.
constexpr bool is_lead(unsigned b) noexcept { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The standard's pointer of a lead and trail byte: EUDC, the jis0208 index,
// or 0 when the pair has no code point.
char32_t pair_code_point(unsigned lead, unsigned trail) noexcept {
  if (!((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC))) return 0;
  // Subtracting 0x41 above 0x7F closes the gap at 0x7F: trail 0x7E gives 62 and 0x80 gives 63. The
  // lead offsets join 0x9F (30) to 0xE0 (31) the same way.
  const unsigned offset = trail < 0x7F ? 0x40 : 0x41;
  const unsigned lead_offset = lead < 0xA0 ? 0x81 : 0xC1;
  const unsigned pointer = (lead - lead_offset) * 188 + trail - offset;
  // Pointer 8836 maps to U+E000 and pointer 10715 maps to U+E757.
  if (pointer >= 8836 && pointer <= 10715) return 0xE000 - 8836 + pointer;
  return detail::kJis0208Index[pointer];
}

}  // namespace

std::vector<char16_t> utf16_units_from_bytes(Bytes bytes, Endian order) {
  // Four bytes give two units; a fifth byte is dropped by the integer division.
  std::vector<char16_t> units(bytes.size() / 2);
  for (std::size_t i = 0; i < units.size(); ++i) {
    unsigned a = bytes[2 * i], b = bytes[2 * i + 1];
    units[i] = static_cast<char16_t>(order == Endian::little ? (a | (b << 8)) : ((a << 8) | b));
  }
  return units;
}

std::string decode_utf16_bytes(Bytes bytes, Endian order) {
  // In two steps: units first, then text.
  std::vector<char16_t> units = utf16_units_from_bytes(bytes, order);
  std::string out;
  // A lone unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its two
  // units, so three per unit plus slack is always enough.
  out.resize(units.size() * 3 + 4);
  char* o = out.data();
  auto unit = [&](std::size_t k) { return static_cast<char32_t>(units[k]); };
  // The loop has no increment of its own, because next_utf16 moves i past the units it consumed.
  for (std::size_t i = 0; i < units.size();) o = put_utf8(o, next_utf16(unit, units.size(), i));
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

std::string decode_shift_jis(Bytes bytes, bool& had_error) {
  had_error = false;
  std::string out;
  // A single byte yields at most three UTF-8 bytes. A failed pair yields at most four (U+FFFD plus
  // a re-read ASCII byte), so this buffer is never exceeded.
  out.resize(bytes.size() * 3 + 4);
  char* o = out.data();
  // Zero means no pending lead, which works because 0 is never a lead byte.
  unsigned lead = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned b = bytes[i];
    if (lead != 0) {
      char32_t cp = pair_code_point(lead, b);
      lead = 0;
      if (cp != 0) {
        o = put_utf8(o, cp);
        continue;
      }
      had_error = true;
      o = put_utf8(o, 0xFFFD);
      // For example, 0x81 0x20 gives U+FFFD and then U+0020, while 0x81 0xFD gives only U+FFFD.
      if (b >= 0x80) continue;
      // An ASCII byte that could not end the pair is decoded on its own.
    }
    // Byte 0x80 passes through as U+0080, just as the ASCII bytes do.
    if (b <= 0x80) {
      o = put_utf8(o, b);
    } else if (b >= 0xA1 && b <= 0xDF) {
      // Byte 0xA1 gives U+FF61 and byte 0xDF gives U+FF9F.
      o = put_utf8(o, 0xFF61 - 0xA1 + b);
    } else if (is_lead(b)) {
      lead = b;
    } else {
      had_error = true;
      o = put_utf8(o, 0xFFFD);
    }
  }
  // A lead byte still pending at the end of input counts as one more error.
  if (lead != 0) {
    had_error = true;
    o = put_utf8(o, 0xFFFD);
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

bool decode_shift_jis_fatal(Bytes bytes, std::string& out) {
  TextCounts ignored;
  return decode_shift_jis_counting(bytes, out, ignored);
}

TextCounts count_text(std::string_view utf8) noexcept {
  TextCounts c;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    unsigned b = p[i];
    // Continuation bytes are skipped, so each scalar is counted once, at its first byte.
    if ((b & 0xC0) == 0x80) continue;
    ++c.scalars;
    // NUL counts as a control whatever is_control_character says. The C1 controls U+0080 to U+009F
    // are the scalars encoded as 0xC2 followed by 0x80 to 0x9F, and the bounds check keeps the
    // look-ahead inside the text.
    if (b < 0x80) {
      if (b == 0 || is_control_character(b)) ++c.controls;
    } else if (b == 0xC2 && i + 1 < utf8.size() && p[i + 1] <= 0x9F) {
      ++c.controls;
    }
  }
  return c;
}

}  // namespace velnor::text
