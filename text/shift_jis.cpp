// Shift_JIS as the WHATWG Encoding Standard decodes it: jis0208 pairs, the
// EUDC pointers 8836..10715 to U+E000.., 0x80 as U+0080, A1..DF as the
// half-width forms U+FF61.., and an ASCII trail byte given back on error.
#include <bit>
#include <cstring>

#include "text/control_mask.hpp"
#include "text/encoding.hpp"
#include "text/utf8.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velnor::text {
namespace detail {
extern const std::uint16_t kJis0208Index[11280];
}

namespace {

constexpr bool is_lead(unsigned b) noexcept { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The code point of a lead and trail byte, or 0 when the pair has none.
char32_t pair_code_point(unsigned lead, unsigned trail) noexcept {
  if (!((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC))) return 0;
  unsigned offset = trail < 0x7F ? 0x40 : 0x41;
  unsigned lead_offset = lead < 0xA0 ? 0x81 : 0xC1;
  unsigned pointer = (lead - lead_offset) * 188 + trail - offset;
  if (pointer >= 8836 && pointer <= 10715) return 0xE000 - 8836 + pointer;
  return detail::kJis0208Index[pointer];
}

// UTF-8 of every pair, packed: bytes in the low 24 bits (first byte lowest),
// the length in the top byte; 0 for a pair in error. Leads are numbered
// 0..59 (81..9F, then E0..FC).
static_assert(std::endian::native == std::endian::little, "pair entries are stored as they lie in memory");

struct PairTable {
  std::uint32_t entry[60][256];
};

const PairTable& pair_table() {
  static PairTable* table = [] {
    auto* t = new PairTable{};
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
      if (!is_lead(lead)) continue;
      unsigned row = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
      for (unsigned trail = 0; trail < 256; ++trail) {
        char32_t cp = pair_code_point(lead, trail);
        if (cp == 0) continue;
        char buf[4] = {};
        char* end = put_utf8(buf, cp);
        std::uint32_t packed = 0;
        std::memcpy(&packed, buf, 3);
        t->entry[row][trail] = packed | (static_cast<std::uint32_t>(end - buf) << 24);
      }
    }
    return t;
  }();
  return *table;
}

constexpr unsigned lead_row(unsigned lead) noexcept { return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31; }

}  // namespace

bool decode_shift_jis_counting(Bytes bytes, std::string& out, TextCounts& counts) {
  const PairTable& table = pair_table();
  const std::uint8_t* p = bytes.data();
  const std::size_t n = bytes.size();
  // A single byte becomes at most three UTF-8 bytes; four spare bytes let a
  // table entry be stored whole.
  out.resize(n * 3 + 4);
  char* o = out.data();
  std::uint64_t scalars = 0, controls = 0;
  std::size_t i = 0;
  while (i < n) {
    unsigned b = p[i];
    if (b < 0x80) {
#if defined(__SSE2__)
      while (i + 16 <= n) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        unsigned hi = static_cast<unsigned>(_mm_movemask_epi8(v));
        unsigned lim = hi ? static_cast<unsigned>(__builtin_ctz(hi)) : 16;
        unsigned m = lim == 16 ? 0xFFFFu : ((1u << lim) - 1);
        controls += static_cast<unsigned>(__builtin_popcount(ascii_control_mask(v) & m));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
        o += lim;
        scalars += lim;
        i += lim;
        if (lim < 16) break;
      }
      if (i >= n) break;
      b = p[i];
      if (b >= 0x80) continue;
#endif
      if (is_control_character(b)) ++controls;
      *o++ = static_cast<char>(b);
      ++scalars;
      ++i;
    } else if (b >= 0xA1 && b <= 0xDF) {
      char32_t cp = 0xFF61 - 0xA1 + b;
      o[0] = static_cast<char>(0xEF);
      o[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      o[2] = static_cast<char>(0x80 | (cp & 0x3F));
      o += 3;
      ++scalars;
      ++i;
    } else if (is_lead(b)) {
      if (i + 1 >= n) return false;
      std::uint32_t e = table.entry[lead_row(b)][p[i + 1]];
      if (e == 0) return false;
      std::memcpy(o, &e, 4);  // the fourth byte is the length, overwritten next
      o += e >> 24;
      ++scalars;
      i += 2;
    } else if (b == 0x80) {
      o[0] = static_cast<char>(0xC2);
      o[1] = static_cast<char>(0x80);
      o += 2;
      ++scalars;
      ++controls;
      ++i;
    } else {
      return false;
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  counts.scalars += scalars;
  counts.controls += controls;
  return true;
}

std::vector<std::string> shift_jis_byte_forms(char32_t c) {
  std::vector<std::string> forms;
  if (c <= 0x80) forms.push_back(std::string(1, static_cast<char>(c)));
  if (c >= 0xFF61 && c <= 0xFF9F) forms.push_back(std::string(1, static_cast<char>(c - 0xFF61 + 0xA1)));
  if (c < 0x80) return forms;  // no pair decodes to ASCII (checked by the tests)
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!is_lead(lead)) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail)
      if (pair_code_point(lead, trail) == c)
        forms.push_back({static_cast<char>(lead), static_cast<char>(trail)});
  }
  return forms;
}

}  // namespace velnor::text
