// The byte search under the prefilter and the probes: candidates where the
// needle's first and last bytes both sit, 16 (SSE2) or 32 (AVX2) positions
// at a time.
#include <cstring>

#include "host/search/matcher.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velnor::host {

namespace {

// Only A to Z change. Every byte of a multi-byte UTF-8 sequence is 0x80 or above and passes
// through unchanged.
inline char fold_ascii(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c; }

// The caller must ensure that needle.size() bytes can be read from h. With fold set, only the
// haystack side is folded, so the needle must already be lower case.
bool same_at(const char* h, std::string_view needle, bool fold) noexcept {
  if (!fold) return std::memcmp(h, needle.data(), needle.size()) == 0;
  for (std::size_t k = 0; k < needle.size(); ++k)
    if (fold_ascii(h[k]) != needle[k]) return false;
  return true;
}

}  // namespace

#if defined(__x86_64__)
namespace {

// find_bytes 32 positions at a time.
__attribute__((target("avx2,bmi"))) std::size_t find_bytes_avx2(std::string_view hay, std::string_view needle,
                                                                bool fold) noexcept {
  const std::size_t n = hay.size(), m = needle.size();
  const char* h = hay.data();
  const char first = needle[0], last = needle[m - 1];
  auto is_letter = [](char c) { return c >= 'a' && c <= 'z'; };
  const __m256i f = _mm256_set1_epi8(first), l = _mm256_set1_epi8(last);
  // OR-ing 0x20 into a haystack byte makes it equal a lower-case letter exactly when that byte was
  // the same letter in either case. Non-letter needle bytes get 0 and are compared as they are.
  const __m256i f_or = _mm256_set1_epi8(fold && is_letter(first) ? 0x20 : 0);
  const __m256i l_or = _mm256_set1_epi8(fold && is_letter(last) ? 0x20 : 0);
  std::size_t i = 0;
  // Each load reads 32 bytes, and the second starts at i+m-1, so the last byte read is i+m+30. For
  // n=40 and m=5, only i=0 runs here, and positions 32 onward go to the scalar tail.
  for (; i + m - 1 + 32 <= n; i += 32) {
    __m256i a = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i)), f_or);
    __m256i b = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i + m - 1)), l_or);
    // Bit j is set when position i+j holds the needle's first byte and i+j+m-1 holds its last
    // byte.
    unsigned mask = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, f), _mm256_cmpeq_epi8(b, l))));
    while (mask != 0) {
      // Candidates are checked lowest first, so the earliest match is the one returned.
      unsigned j = static_cast<unsigned>(__builtin_ctz(mask));
      if (same_at(h + i + j, needle, fold)) return i + j;
      mask &= mask - 1;
    }
  }
  for (; i + m <= n; ++i)
    if (same_at(h + i, needle, fold)) return i;
  return std::string_view::npos;
}

// CPU support is checked once, at static initialization. The AVX2 body is compiled through the
// target attribute and runs only when support is reported.
const bool kFindAvx2 = __builtin_cpu_supports("avx2");

}  // namespace
#endif

std::size_t find_bytes(std::string_view hay, std::string_view needle, bool fold) noexcept {
  const std::size_t n = hay.size(), m = needle.size();
#if defined(__x86_64__)
  // The AVX2 path reads needle[m-1] and needs m<=n, so the empty and too-long cases fall through
  // to the checks below.
  if (kFindAvx2 && m != 0 && m <= n) return find_bytes_avx2(hay, needle, fold);
#endif
  // An empty needle is found at offset 0, as with string_view::find.
  if (m == 0) return 0;
  if (m > n) return std::string_view::npos;
  const char* h = hay.data();
  const char first = needle[0], last = needle[m - 1];
  std::size_t i = 0;
#if defined(__SSE2__)
  // Candidates where both the first and the last byte of the needle sit; a
  // letter is compared with bit 0x20 set, which folds exactly A-Z to a-z.
  auto is_letter = [](char c) { return c >= 'a' && c <= 'z'; };
  const __m128i f = _mm_set1_epi8(first), l = _mm_set1_epi8(last);
  const __m128i f_or = _mm_set1_epi8(fold && is_letter(first) ? 0x20 : 0);
  const __m128i l_or = _mm_set1_epi8(fold && is_letter(last) ? 0x20 : 0);
  for (; i + m - 1 + 16 <= n; i += 16) {
    __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i)), f_or);
    __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + m - 1)), l_or);
    unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, f), _mm_cmpeq_epi8(b, l))));
    while (mask != 0) {
      unsigned j = static_cast<unsigned>(__builtin_ctz(mask));
      if (same_at(h + i + j, needle, fold)) return i + j;
      mask &= mask - 1;
    }
  }
#endif
  for (; i + m <= n; ++i)
    if (same_at(h + i, needle, fold)) return i;
  return std::string_view::npos;
}

}  // namespace velnor::host
