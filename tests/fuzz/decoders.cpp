// The text decoders: the wide and the portable UTF-8 scans agree, validity
// agrees with lossy decoding, and the Shift_JIS and UTF-16 decoders give
// UTF-8 for any input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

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

  bool had_error = false;
  const std::string sjis = decode_shift_jis(bytes, had_error);
  if (utf8_lossy(sjis) != sjis) std::abort();
  std::string fatal;
  if (decode_shift_jis_fatal(bytes, fatal) == had_error) std::abort();
  for (const Endian order : {Endian::little, Endian::big}) {
    const std::string utf16 = decode_utf16_bytes(bytes, order);
    if (utf8_lossy(utf16) != utf16) std::abort();
  }
  return 0;
}
