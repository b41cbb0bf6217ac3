#include <cstring>

#include "text/control_mask.hpp"
#include "text/encoding.hpp"
#include "text/utf8.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define VELNOR_HAVE_AVX2_PATH 1
#endif

namespace velnor::text {

void decode_utf16_counting(Bytes bytes, Endian order, std::string& out, TextCounts& counts) {
  const std::size_t n = bytes.size() / 2;
  out.resize(n * 3 + 4);
  char* o = out.data();
  const std::uint8_t* p = bytes.data();
  const int hi = order == Endian::little ? 1 : 0, lo = 1 - hi;
  auto unit = [&](std::size_t k) { return static_cast<char32_t>((p[2 * k + hi] << 8) | p[2 * k + lo]); };
  std::uint64_t scalars = 0, controls = 0;
  for (std::size_t i = 0; i < n;) {
    const char32_t u = next_utf16(unit, n, i);
    if (is_control_character(u)) ++controls;
    ++scalars;
    o = put_utf8(o, u);
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  counts.scalars += scalars;
  counts.controls += controls;
}

#if VELNOR_HAVE_AVX2_PATH
namespace {

// UTF-8 validation 32 bytes at a time: each byte's class is looked up from
// the high and low nibble of the byte before it and the high nibble of its
// own, and the three lookups share an error bit only for an invalid pair;
// a third or fourth byte of a sequence is checked against the lead two or
// three bytes back. Bits:
constexpr std::uint8_t kTooShort = 0x01;      // lead, then no continuation
constexpr std::uint8_t kTooLong = 0x02;       // ASCII, then a continuation
constexpr std::uint8_t kOverlong3 = 0x04;     // E0 80..9F
constexpr std::uint8_t kTooLarge = 0x08;      // F4 90.., F5..
constexpr std::uint8_t kSurrogate = 0x10;     // ED A0..BF
constexpr std::uint8_t kOverlong2 = 0x20;     // C0, C1
constexpr std::uint8_t kTooLarge1000 = 0x40;  // F5.. 80..8F
constexpr std::uint8_t kOverlong4 = 0x40;     // F0 80..8F (told apart from the above by the low nibble)
constexpr std::uint8_t kTwoConts = 0x80;      // continuation, then a continuation
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

__attribute__((target("avx2"))) inline __m256i table16(const std::uint8_t (&t)[16]) {
  __m128i lane = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
  return _mm256_broadcastsi128_si256(lane);
}

// The 32 bytes that end N bytes before the end of `input`, taking the rest
// from the end of `prev`.
template <int N>
__attribute__((target("avx2"))) inline __m256i shifted(__m256i input, __m256i prev) {
  return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(prev, input, 0x21), 16 - N);
}

__attribute__((target("avx2,popcnt"))) Utf8Scan scan_utf8_avx2(const std::uint8_t* p, std::size_t n,
                                                               TextCounts& counts) noexcept {
  static constexpr std::uint8_t k_prev_high[16] = {kTooLong,
                                                   kTooLong,
                                                   kTooLong,
                                                   kTooLong,
                                                   kTooLong,
                                                   kTooLong,
                                                   kTooLong,
                                                   kTooLong,
                                                   kTwoConts,
                                                   kTwoConts,
                                                   kTwoConts,
                                                   kTwoConts,
                                                   kTooShort | kOverlong2,
                                                   kTooShort,
                                                   kTooShort | kOverlong3 | kSurrogate,
                                                   kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
  static constexpr std::uint8_t k_prev_low[16] = {kCarry | kOverlong3 | kOverlong2 | kOverlong4,
                                                  kCarry | kOverlong2,
                                                  kCarry,
                                                  kCarry,
                                                  kCarry | kTooLarge,
                                                  kCarry | kTooLarge | kTooLarge1000,
                                                  kCarry | kTooLarge | kTooLarge1000,
                                                  kCarry | kTooLarge | kTooLarge1000,
                                                  kCarry | kTooLarge | kTooLarge1000,
                                                  kCarry | kTooLarge | kTooLarge1000,
                                                  kCarry | kTooLarge | kTooLarge1000,
                                                  kCarry | kTooLarge | kTooLarge1000,
                                                  kCarry | kTooLarge | kTooLarge1000,
                                                  kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
                                                  kCarry | kTooLarge | kTooLarge1000,
                                                  kCarry | kTooLarge | kTooLarge1000};
  static constexpr std::uint8_t k_cur_high[16] = {
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
      kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
      kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
      kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort};
  struct State {
    __m256i t_prev_high, t_prev_low, t_cur_high;
    __m256i prev, error;
    std::uint64_t continuations = 0, controls = 0;

    // Checks and counts one block; true when it holds a zero byte.
    __attribute__((target("avx2,popcnt"))) bool block(__m256i v) {
      const __m256i nibble = _mm256_set1_epi8(0x0F);
      __m256i prev1 = shifted<1>(v, prev);
      __m256i special = _mm256_and_si256(
          _mm256_and_si256(
              _mm256_shuffle_epi8(t_prev_high, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble)),
              _mm256_shuffle_epi8(t_prev_low, _mm256_and_si256(prev1, nibble))),
          _mm256_shuffle_epi8(t_cur_high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
      __m256i third = _mm256_subs_epu8(shifted<2>(v, prev), _mm256_set1_epi8(0x60));   // lead E0.. two back
      __m256i fourth = _mm256_subs_epu8(shifted<3>(v, prev), _mm256_set1_epi8(0x70));  // lead F0.. three back
      __m256i must_continue =
          _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
      error = _mm256_or_si256(error, _mm256_xor_si256(must_continue, special));
      // Counts (meaningful when the text is valid).
      __m256i cont = _mm256_cmpgt_epi8(_mm256_set1_epi8(-64), v);  // 80..BF
      continuations +=
          static_cast<unsigned>(_mm_popcnt_u32(static_cast<unsigned>(_mm256_movemask_epi8(cont))));
      __m256i low = _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), v),
                                     _mm256_cmpgt_epi8(v, _mm256_set1_epi8(-1)));
      __m256i allowed = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x09)),
                                                        _mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x0A))),
                                        _mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x0D)));
      __m256i c1 = _mm256_and_si256(_mm256_cmpeq_epi8(prev1, _mm256_set1_epi8(static_cast<char>(0xC2))),
                                    _mm256_cmpgt_epi8(_mm256_set1_epi8(-96), v));  // C2 80..9F
      __m256i ctl = _mm256_or_si256(
          _mm256_or_si256(_mm256_andnot_si256(allowed, low), _mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x7F))),
          c1);
      controls += static_cast<unsigned>(_mm_popcnt_u32(static_cast<unsigned>(_mm256_movemask_epi8(ctl))));
      prev = v;
      return _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())) != 0;
    }
  };
  State st{table16(k_prev_high), table16(k_prev_low), table16(k_cur_high), _mm256_setzero_si256(),
           _mm256_setzero_si256()};
  std::uint8_t tail[32];

  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    // An ASCII block without controls, after a complete sequence, needs no
    // lookups and adds no counts.
    if (_mm256_movemask_epi8(v) == 0 && static_cast<std::uint8_t>(_mm256_extract_epi8(st.prev, 31)) < 0xC0 &&
        static_cast<std::uint8_t>(_mm256_extract_epi8(st.prev, 30)) < 0xE0 &&
        static_cast<std::uint8_t>(_mm256_extract_epi8(st.prev, 29)) < 0xF0) {
      __m256i low = _mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), v);
      if (_mm256_testz_si256(low, low) &&
          _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x7F))) == 0) {
        st.prev = v;
        continue;
      }
    }
    if (st.block(v)) return Utf8Scan::zero_byte;
    if ((i & 1023) == 0 && !_mm256_testz_si256(st.error, st.error)) return Utf8Scan::invalid;
  }
  // The rest, padded with spaces: a sequence cut short at the end meets a
  // space and is an error.
  std::memset(tail, 0x20, sizeof tail);
  if (n > i) std::memcpy(tail, p + i, n - i);
  if (st.block(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(tail)))) return Utf8Scan::zero_byte;
  if (!_mm256_testz_si256(st.error, st.error)) return Utf8Scan::invalid;
  counts.scalars += n - st.continuations;
  counts.controls += st.controls;
  return Utf8Scan::valid;
}

const bool kUseAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");

}  // namespace
#endif

Utf8Scan scan_utf8(Bytes bytes, TextCounts& counts) noexcept {
#if VELNOR_HAVE_AVX2_PATH
  // The wide scan tells valid text fast, but a zero byte or an error it meets
  // in a block may not be the first thing that stops the text: the portable
  // scan finds which comes first (the wide one adds no counts unless valid).
  if (kUseAvx2 && scan_utf8_avx2(bytes.data(), bytes.size(), counts) == Utf8Scan::valid)
    return Utf8Scan::valid;
#endif
  return scan_utf8_portable(bytes, counts);
}

Utf8Scan scan_utf8_portable(Bytes bytes, TextCounts& counts) noexcept {
  const std::uint8_t* p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  std::uint64_t scalars = 0, controls = 0;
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
        unsigned lim = hi ? static_cast<unsigned>(__builtin_ctz(hi)) : 16;
        unsigned m = lim == 16 ? 0xFFFFu : ((1u << lim) - 1);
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
      if (c >= 0x80) continue;
#endif
      if (c == 0) {
        result = Utf8Scan::zero_byte;
        break;
      }
      if (is_control_character(static_cast<unsigned char>(c))) ++controls;
      ++scalars;
      ++i;
      continue;
    }
    const Utf8Step step = decode_utf8(p, n, i);
    if (!step.well_formed) {
      result = Utf8Scan::invalid;
      break;
    }
    if (is_control_character(step.scalar)) ++controls;  // U+0080..U+009F
    i += step.length;
    ++scalars;
  }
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
    const void* z = bytes.empty() ? nullptr : std::memchr(bytes.data(), 0, bytes.size());
    if (z == nullptr) return true;
    bytes = bytes.subspan(static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - bytes.data()) + 1);
  }
}

}  // namespace velnor::text
