// The text decoders: the wide and the portable UTF-8 scans agree, validity
// agrees with lossy decoding, and the Shift_JIS and UTF-16 decoders give
// UTF-8 for any input, the same as the plain ones of tests/support.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/text_reference.hpp"
#include "text/encoding.hpp"
#include "text/utf8.hpp"

using namespace velnor::text;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes bytes(data, size);
  TextCounts fast, portable;
  const Utf8Scan a = scan_utf8(bytes, fast), b = scan_utf8_portable(bytes, portable);
  if (a != b) std::abort();
  if (a == Utf8Scan::valid && (fast.scalars != portable.scalars || fast.controls != portable.controls))
    std::abort();
  const std::string_view view(reinterpret_cast<const char*>(data), size);
  if (is_valid_utf8(bytes) != (utf8_lossy(view) == view)) std::abort();

  // The program's decoders give UTF-8 for any input, and the text of the
  // plain ones where the input is well formed.
  bool had_error = false;
  const std::string plain = decode_shift_jis(bytes, had_error);
  if (utf8_lossy(plain) != plain) std::abort();
  std::string sjis;
  TextCounts counted;
  const bool ok = decode_shift_jis_counting(bytes, sjis, counted);
  if (ok == had_error) std::abort();
  if (ok && sjis != plain) std::abort();
  for (const Endian order : {Endian::little, Endian::big}) {
    std::string utf16;
    decode_utf16_counting(bytes, order, utf16, counted);
    if (utf8_lossy(utf16) != utf16 || utf16 != decode_utf16_bytes(bytes, order)) std::abort();
  }
  return 0;
}
