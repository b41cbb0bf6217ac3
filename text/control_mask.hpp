#pragma once
// The control-character test sixteen ASCII bytes at a time, shared by the
// UTF-8 scan and the Shift_JIS decoder.
#if defined(__SSE2__)
#include <emmintrin.h>

namespace velnor::text {

// Bit i set where byte i is below 0x20 other than tab, LF and CR, or 0x7F;
// only meaningful for a block without bytes of 0x80 and above.
inline unsigned ascii_control_mask(__m128i v) noexcept {
  __m128i low = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
  __m128i ok = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x09)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x0A))),
      _mm_cmpeq_epi8(v, _mm_set1_epi8(0x0D)));
  __m128i del = _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(ok, low), del)));
}

}  // namespace velnor::text
#endif
