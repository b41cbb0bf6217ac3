#pragma once
// Unicode character data the host needs: the White_Space set for trimming and
// the default full lower-case mapping (no language tailoring) for search.
// Text is UTF-8 throughout; invalid bytes are never White_Space.
#include <string>
#include <string_view>

namespace velnor::text {

// The White_Space property: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t c) noexcept;

// The part of `s` without White_Space characters at either end.
std::string_view trim_white_space(std::string_view s) noexcept;

// Default full lower-case mapping of UTF-8 text, with the final-sigma context
// and the one-to-many mappings (U+0130 becomes U+0069 U+0307). Invalid UTF-8
// sequences are copied unchanged.
std::string to_lower_full(std::string_view s);
// The same into `out` (cleared first); lets hot loops reuse one buffer.
void to_lower_full(std::string_view s, std::string& out);

// Lower-cases ASCII A to Z only; every other byte stays.
std::string to_lower_ascii(std::string_view s);

}  // namespace velnor::text
