#include "text/unicode.hpp"

#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <cstring>

namespace velnor::text {

namespace {

// Every White_Space character outside ASCII is two or three UTF-8 bytes:
// C2 85, C2 A0, E1 9A 80, E2 80 80..8A, E2 80 A8, E2 80 A9, E2 80 AF,
// E2 81 9F, E3 80 80.
std::size_t white_space_len_at(std::string_view s, std::size_t i) noexcept {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return (c == 0x20 || (c >= 0x09 && c <= 0x0D)) ? 1 : 0;
  std::size_t n = s.size() - i;
  if (c == 0xC2 && n >= 2) return (b(i + 1) == 0x85 || b(i + 1) == 0xA0) ? 2 : 0;
  if (n < 3) return 0;
  unsigned char c1 = b(i + 1), c2 = b(i + 2);
  if (c == 0xE1) return (c1 == 0x9A && c2 == 0x80) ? 3 : 0;
  if (c == 0xE2) {
    if (c1 == 0x80) return (c2 <= 0x8A && c2 >= 0x80) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF ? 3 : 0;
    if (c1 == 0x81) return c2 == 0x9F ? 3 : 0;
    return 0;
  }
  if (c == 0xE3) return (c1 == 0x80 && c2 == 0x80) ? 3 : 0;
  return 0;
}

// Length of the White_Space character that ends at `end` (exclusive), or 0.
std::size_t white_space_len_before(std::string_view s, std::size_t end) noexcept {
  for (std::size_t len : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    if (end < len) break;
    if (white_space_len_at(s, end - len) == len) return len;
  }
  return 0;
}

const UCaseMap* root_case_map() {
  // The root locale: the default mapping without any language tailoring.
  static const UCaseMap* map = [] {
    UErrorCode err = U_ZERO_ERROR;
    return static_cast<const UCaseMap*>(ucasemap_open("", 0, &err));
  }();
  return map;
}

bool all_ascii(std::string_view s) noexcept {
  unsigned char acc = 0;
  for (char ch : s) acc |= static_cast<unsigned char>(ch);
  return acc < 0x80;
}

}  // namespace

std::string_view trim_white_space(std::string_view s) noexcept {
  std::size_t begin = 0, end = s.size();
  while (begin < end) {
    std::size_t n = white_space_len_at(s.substr(0, end), begin);
    if (n == 0) break;
    begin += n;
  }
  while (end > begin) {
    std::size_t n = white_space_len_before(s.substr(begin, end - begin), end - begin);
    if (n == 0) break;
    end -= n;
  }
  return s.substr(begin, end - begin);
}

std::string to_lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 0x20);
  return out;
}

void to_lower_full(std::string_view s, std::string& out) {
  out.clear();
  if (all_ascii(s)) {
    out.resize(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
      char ch = s[i];
      out[i] = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 0x20) : ch;
    }
    return;
  }
  // Lower-case mappings grow UTF-8 text by at most half again (U+0130, two
  // bytes, becomes three); start there and retry once if ICU asks for more.
  out.resize(s.size() + s.size() / 2 + 16);
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = ucasemap_utf8ToLower(root_case_map(), out.data(), static_cast<int32_t>(out.size()), s.data(),
                                   static_cast<int32_t>(s.size()), &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(static_cast<std::size_t>(n));
    err = U_ZERO_ERROR;
    n = ucasemap_utf8ToLower(root_case_map(), out.data(), static_cast<int32_t>(out.size()), s.data(),
                             static_cast<int32_t>(s.size()), &err);
  }
  if (U_FAILURE(err)) {
    out.assign(s);  // cannot happen with valid input; keep the text searchable as it is
    return;
  }
  out.resize(static_cast<std::size_t>(n));
}

std::string to_lower_full(std::string_view s) {
  std::string out;
  to_lower_full(s, out);
  return out;
}

}  // namespace velnor::text
