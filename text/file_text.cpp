/*
 * Picks how a searched file's bytes become text. A UTF-16 mark selects the byte order; otherwise
 * the bytes are tried as UTF-8 after an optional EF BB BF, and invalid UTF-8 without a zero byte
 * falls back to Shift_JIS over the whole file. Every path counts scalars and controls for the
 * final control test. The result's text points into `bytes` or `scratch`, so both must outlive it.
 */
#include "text/file_text.hpp"

#include <cstring>

namespace velnor::text {

FileText decode_file_text(Bytes bytes, std::string& scratch) {
  TextCounts counts;
  FileText result;
  const std::size_t n = bytes.size();
  if (n >= 2 && (bytes[0] == 0xFF && bytes[1] == 0xFE)) {
    decode_utf16_counting(bytes.subspan(2), Endian::little, scratch, counts);
    result = {FileDecoding::utf16le, scratch};
  } else if (n >= 2 && (bytes[0] == 0xFE && bytes[1] == 0xFF)) {
    decode_utf16_counting(bytes.subspan(2), Endian::big, scratch, counts);
    result = {FileDecoding::utf16be, scratch};
  } else {
    bool mark = n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
    Bytes candidate = mark ? bytes.subspan(3) : bytes;
    switch (scan_utf8(candidate, counts)) {
      case Utf8Scan::zero_byte:
        // A default FileText has the decoding `rejected`.
        return {};
      case Utf8Scan::valid:
        result = {FileDecoding::utf8,
                  std::string_view(reinterpret_cast<const char*>(candidate.data()), candidate.size())};
        break;
      case Utf8Scan::invalid:
        // The scan stopped early; a zero byte later on still rejects the file.
        if (n != 0 && std::memchr(bytes.data(), 0, n) != nullptr) return {};
        // The partial UTF-8 scan has already added to the counts, so they are cleared before
        // Shift_JIS counts afresh.
        counts = {};
        // This decodes all of `bytes`, mark included, so EF BB BF followed by Shift_JIS fails.
        if (!decode_shift_jis_counting(bytes, scratch, counts)) return {};
        result = {FileDecoding::shift_jis, scratch};
        break;
    }
  }
  if (!passes_control_test(counts)) return {};
  return result;
}

}  // namespace velnor::text
