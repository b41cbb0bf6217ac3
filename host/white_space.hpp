#pragma once
// Trimming by the Unicode White_Space property (U+3000 included), for path
// text typed by users or written in documents.
#include <string_view>

namespace velnor::host {

// Bytes that are not valid UTF-8 count as non-white-space and stay.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace velnor::host
