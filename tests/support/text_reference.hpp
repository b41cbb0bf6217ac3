#pragma once
// Plain decoders the tests hold the program's fast ones to: each written the
// way the encoding's definition reads, with no table or vector instruction.
#include <string>
#include <string_view>
#include <vector>

#include "text/encoding.hpp"

namespace velnor::text {

// Pairs bytes into 16-bit units in the given order; a last odd byte is ignored.
std::vector<char16_t> utf16_units_from_bytes(Bytes bytes, Endian order);
// UTF-16 units decoded as text, each unpaired surrogate becoming U+FFFD.
std::string decode_utf16_bytes(Bytes bytes, Endian order);

// The Shift_JIS decoder of the WHATWG Encoding Standard in replacement mode:
// every error gives U+FFFD, an ASCII byte that ends a pair in error is
// decoded again on its own. `had_error` tells whether any error occurred.
std::string decode_shift_jis(Bytes bytes, bool& had_error);
// The program's fatal decoder without the counts: false at the first error
// (`out` is then unspecified), otherwise `out` holds the text.
bool decode_shift_jis_fatal(Bytes bytes, std::string& out);

// Counts the scalar values and control characters of valid UTF-8 text.
TextCounts count_text(std::string_view utf8) noexcept;

}  // namespace velnor::text
