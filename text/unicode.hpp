#pragma once
// Unicode character data the host needs: the White_Space set for trimming and
// the default full lower-case mapping (no language tailoring) for search.
// Text is UTF-8 throughout; invalid bytes are never White_Space.
#include <string>
#include <string_view>

namespace velnor::text {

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
