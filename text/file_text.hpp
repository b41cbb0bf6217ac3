#pragma once
// The text of a searched file: UTF-16 by its mark, else no zero byte and
// UTF-8 (after an optional EF BB BF), else fatal Shift_JIS of the whole file;
// then the control-character test.
#include <string>
#include <string_view>

#include "text/encoding.hpp"

namespace velnor::text {

enum class FileDecoding { utf16le, utf16be, utf8, shift_jis, rejected };

struct FileText {
  FileDecoding decoding = FileDecoding::rejected;
  std::string_view text;  // valid UTF-8; into the bytes or into the scratch buffer
};

// One pass for UTF-8 (validation, zero byte and the counts together); the
// scratch buffer holds the text when it is not the bytes themselves.
FileText decode_file_text(Bytes bytes, std::string& scratch);

}  // namespace velnor::text
