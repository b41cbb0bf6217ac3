// Prints the host's decoding and lower-casing tables so tests can compare
// them with a browser's TextDecoder and JavaScript's toLowerCase.
//   velnor-text-tables sjis   one line per byte sequence: every single byte,
//                              then every pair (first byte major):
//                              "<fatal> <replacement>", code points in hex
//                              joined by ",", fatal "E" on error
//   velnor-text-tables lower   one line per code point (surrogates left out):
//                              the lower-case code points, then " u" when the
//                              host's Unicode data has the code point unassigned
#include <unicode/uchar.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/text_reference.hpp"
#include "text/encoding.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace {

using namespace velnor::text;

std::string hex_code_points(const std::string& utf8) {
  std::string out;
  char buf[16];
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t v = next_scalar(utf8, i);
    std::snprintf(buf, sizeof buf, "%s%X", out.empty() ? "" : ",", static_cast<unsigned>(v));
    out += buf;
  }
  return out;
}

void sjis_line(const std::vector<std::uint8_t>& bytes, std::string& out) {
  std::string fatal;
  bool ok = decode_shift_jis_fatal(bytes, fatal);
  bool err = false;
  std::string repl = decode_shift_jis(bytes, err);
  out += ok ? hex_code_points(fatal) : "E";
  out += ' ';
  out += hex_code_points(repl);
  out += '\n';
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  std::string out;
  if (mode == "sjis") {
    for (int x = 0; x < 256; ++x) sjis_line({static_cast<std::uint8_t>(x)}, out);
    for (int x = 0; x < 256; ++x)
      for (int y = 0; y < 256; ++y)
        sjis_line({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)}, out);
  } else if (mode == "lower") {
    out.reserve(16 << 20);
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      out += hex_code_points(to_lower_full(utf8_of(c)));
      if (u_charType(static_cast<UChar32>(c)) == U_UNASSIGNED) out += " u";
      out += '\n';
    }
  } else {
    std::fputs("usage: velnor-text-tables sjis|lower\n", stderr);
    return 2;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
