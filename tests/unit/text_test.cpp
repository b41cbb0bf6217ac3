// host/text: White_Space trim, full lower-casing, UTF-16 and UTF-8, the
// Shift_JIS decoder (the fast table against the plain form of the standard)
// and the text test of searched files.
#include <gtest/gtest.h>

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "host/search/matcher.hpp"
#include "tests/support/text_reference.hpp"
#include "text/encoding.hpp"
#include "text/file_text.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace velnor::text {
namespace {
// the search matcher's case tables are checked here beside the text rules
using namespace velnor::host;

std::vector<std::uint8_t> b(std::string_view s) { return {s.begin(), s.end()}; }
std::vector<std::uint8_t> b(std::initializer_list<int> v) {
  std::vector<std::uint8_t> out;
  for (int x : v) out.push_back(static_cast<std::uint8_t>(x));
  return out;
}
std::string utf8(char32_t c) { return utf8_of(c); }

TEST(WhiteSpace, TrimsEveryWhiteSpaceCharacterAtBothEndsOnly) {
  const char32_t ws[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,  0x1680,
                         0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : ws) {
    std::string s = utf8(c) + "a" + utf8(c) + "b" + utf8(c) + utf8(c);
    EXPECT_EQ(trim_white_space(s), "a" + utf8(c) + "b") << std::hex << static_cast<unsigned>(c);
  }
  // Trims exactly ICU's White_Space over the whole range.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    ASSERT_EQ(trim_white_space(utf8(c)).empty(), u_isUWhiteSpace(static_cast<UChar32>(c)) != 0)
        << std::hex << static_cast<unsigned>(c);
  }
  // Neighbours that are not White_Space, and invalid bytes, stay.
  for (char32_t c : {0x200B, 0x180E, 0xFEFF, 0x3001, 0x1F}) EXPECT_EQ(trim_white_space(utf8(c)), utf8(c));
  EXPECT_EQ(trim_white_space("\xC2"), "\xC2");
  EXPECT_EQ(trim_white_space(" \xE3\x80"), "\xE3\x80");
  EXPECT_EQ(trim_white_space("\xE3\x80\x80\t \xE3\x80\x80"), "");
}

TEST(LowerCase, FullMappingWithFinalSigmaAndNoTailoring) {
  EXPECT_EQ(to_lower_full("ABC xyz 123"), "abc xyz 123");
  EXPECT_EQ(to_lower_full("\u0130"), "i\u0307");                                     // one to many
  EXPECT_EQ(to_lower_full("I"), "i");                                                // no Turkish dotless i
  EXPECT_EQ(to_lower_full("\u212A"), "k");                                           // Kelvin sign
  EXPECT_EQ(to_lower_full("\u03A3"), "\u03C3");                                      // sigma alone
  EXPECT_EQ(to_lower_full("\u039F\u0394\u039F\u03A3"), "\u03BF\u03B4\u03BF\u03C2");  // ends a word
  EXPECT_EQ(to_lower_full("\u03A3\u0391\u03A3 x"), "\u03C3\u03B1\u03C2 x");
  EXPECT_EQ(to_lower_full("\u0391\u03A3\u0391"), "\u03B1\u03C3\u03B1");  // inside a word
  EXPECT_EQ(to_lower_full("\uFF21\u6F22\U00010400"), "\uFF41\u6F22\U00010428");
  EXPECT_EQ(to_lower_ascii("ÄBC.TxT"), "Äbc.txt");
}

TEST(LowerCase, OnlyDottedCapitalIAndKelvinSignLowerCaseToAscii) {
  // The matcher's ASCII prefilter rests on this list.
  std::vector<char32_t> found;
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string lower = to_lower_full(utf8(c));
    for (char ch : lower)
      if (static_cast<unsigned char>(ch) < 0x80) {
        found.push_back(c);
        break;
      }
  }
  EXPECT_EQ(found, std::vector<char32_t>(std::begin(kAsciiLowerSources), std::end(kAsciiLowerSources)));
  EXPECT_EQ(to_lower_full("\u0130"), "i\u0307");
  EXPECT_EQ(to_lower_full("\u212A"), "k");
}

TEST(LowerCase, CaselessCharacters) {
  EXPECT_TRUE(host::is_caseless_in_lowered_text(U'漢'));
  EXPECT_TRUE(host::is_caseless_in_lowered_text(U'あ'));
  EXPECT_TRUE(host::is_caseless_in_lowered_text(U'7'));
  EXPECT_FALSE(host::is_caseless_in_lowered_text(U'a'));    // from A
  EXPECT_FALSE(host::is_caseless_in_lowered_text(U'k'));    // from K and the Kelvin sign
  EXPECT_FALSE(host::is_caseless_in_lowered_text(0x0307));  // from U+0130
  EXPECT_FALSE(host::is_caseless_in_lowered_text(0x03C2));  // from capital sigma at a word's end
  EXPECT_FALSE(host::is_caseless_in_lowered_text(0x00E5));  // from Å and the Angstrom sign
  EXPECT_FALSE(host::is_caseless_in_lowered_text(U'A'));    // not lower-case itself
}

TEST(Utf16, UnitsInByteOrderAndUnpairedSurrogates) {
  auto units = utf16_units_from_bytes(b({0x41, 0x00, 0x3D, 0xD8, 0x7F}), Endian::little);
  EXPECT_EQ(units, (std::vector<char16_t>{0x0041, 0xD83D}));  // last odd byte ignored
  EXPECT_EQ(utf16_units_from_bytes(b({0x00, 0x41, 0xD8}), Endian::big), (std::vector<char16_t>{0x0041}));

  EXPECT_EQ(decode_utf16_bytes(b({0x3D, 0xD8, 0x00, 0xDE, 0x41, 0x00}), Endian::little), "\U0001F600A");
  EXPECT_EQ(decode_utf16_bytes(b({0xD8, 0x3D, 0xDE, 0x00}), Endian::big), "\U0001F600");
  // High alone, low alone, high at the end, high before a non-low.
  EXPECT_EQ(decode_utf16_bytes(b({0x3D, 0xD8, 0x41, 0x00}), Endian::little), "\uFFFDA");
  EXPECT_EQ(decode_utf16_bytes(b({0x00, 0xDE, 0x41, 0x00}), Endian::little), "\uFFFDA");
  EXPECT_EQ(decode_utf16_bytes(b({0x41, 0x00, 0x3D, 0xD8}), Endian::little), "A\uFFFD");
  EXPECT_EQ(decode_utf16_bytes(b({0x3D, 0xD8, 0x3D, 0xD8, 0x00, 0xDE}), Endian::little), "\uFFFD\U0001F600");

  // The counting decoder of the search gives the same text.
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::uint8_t> bytes(rng() % 12);
    for (auto& x : bytes) x = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0xD8 + rng() % 8 : rng());
    for (Endian e : {Endian::little, Endian::big}) {
      std::string fast;
      TextCounts c;
      decode_utf16_counting(bytes, e, fast, c);
      std::string plain = decode_utf16_bytes(bytes, e);
      ASSERT_EQ(fast, plain);
      TextCounts expect = count_text(plain);
      ASSERT_EQ(c.scalars, expect.scalars);
      ASSERT_EQ(c.controls, expect.controls);
    }
  }
}

// The one decoder against ICU's: every sequence of up to three bytes, and
// the four-byte ones with each lead and edge bytes at the end. Ill-formed
// input gives U+FFFD over the maximal subpart ICU steps over.
TEST(Utf8, TheDecoderAgreesWithIcuOnEverySequence) {
  unsigned char s[4];
  auto same = [&](std::size_t n) {
    const Utf8Step ours = decode_utf8(s, n, 0);
    int32_t i = 0;
    UChar32 c;
    U8_NEXT(s, i, static_cast<int32_t>(n), c);
    const bool ok = c >= 0;
    if (ours.well_formed != ok || ours.length != static_cast<std::size_t>(i) ||
        ours.scalar != static_cast<char32_t>(ok ? c : 0xFFFD))
      return ::testing::AssertionFailure() << ::testing::PrintToString(std::vector<int>(s, s + n));
    return ::testing::AssertionSuccess();
  };
  for (int a = 0; a < 256; ++a) {
    s[0] = static_cast<unsigned char>(a);
    ASSERT_TRUE(same(1));
    for (int b = 0; b < 256; ++b) {
      s[1] = static_cast<unsigned char>(b);
      ASSERT_TRUE(same(2));
      for (int c = 0; c < 256; ++c) {
        s[2] = static_cast<unsigned char>(c);
        ASSERT_TRUE(same(3));
        if (a < 0xF0 || a > 0xF4) continue;
        for (int d : {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0xBF, 0xC0, 0xFF}) {
          s[3] = static_cast<unsigned char>(d);
          ASSERT_TRUE(same(4));
        }
      }
    }
  }
}

TEST(Utf16, TheDecoderAgreesWithIcuOnEveryUnitAndItsNeighbours) {
  for (int a = 0; a <= 0xFFFF; ++a) {
    for (int b : {-1, 0x0041, 0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFF}) {
      const char16_t units[2] = {static_cast<char16_t>(a), static_cast<char16_t>(b)};
      const std::size_t n = b < 0 ? 1 : 2;
      std::size_t ours_at = 0;
      const char32_t ours =
          next_utf16([&](std::size_t k) { return static_cast<char32_t>(units[k]); }, n, ours_at);
      int32_t i = 0;
      UChar32 c;
      U16_NEXT(units, i, static_cast<int32_t>(n), c);
      const bool lone = U_IS_SURROGATE(c);
      ASSERT_EQ(static_cast<UChar32>(ours), lone ? 0xFFFD : c) << std::hex << a << " " << b;
      ASSERT_EQ(ours_at, static_cast<std::size_t>(i)) << std::hex << a << " " << b;
    }
  }
}

TEST(Utf8, ValidityAtTheEdgesOfEachForm) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool valid;
  };
  const Case cases[] = {
      {b(""), true},
      {b({0x7F}), true},
      {b({0xC2, 0x80}), true},
      {b({0xC1, 0xBF}), false},  // overlong
      {b({0xE0, 0xA0, 0x80}), true},
      {b({0xE0, 0x9F, 0xBF}), false},  // overlong
      {b({0xED, 0x9F, 0xBF}), true},
      {b({0xED, 0xA0, 0x80}), false},  // surrogate
      {b({0xEF, 0xBF, 0xBF}), true},
      {b({0xF0, 0x90, 0x80, 0x80}), true},
      {b({0xF0, 0x8F, 0xBF, 0xBF}), false},
      {b({0xF4, 0x8F, 0xBF, 0xBF}), true},
      {b({0xF4, 0x90, 0x80, 0x80}), false},  // above U+10FFFF
      {b({0xF5, 0x80, 0x80, 0x80}), false},
      {b({0xE3, 0x81}), false},  // cut short
      {b({0x80}), false},
      {b({0x41, 0x00, 0x42}), true},  // a zero byte is valid UTF-8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
    // The same inside a long ASCII run, so the sixteen-byte path meets it.
    std::vector<std::uint8_t> padded(37, 'x');
    padded.insert(padded.begin() + 20, c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(is_valid_utf8(padded), c.valid) << ::testing::PrintToString(c.bytes);
  }
}

TEST(Utf8, ScanCountsLikeTheDecodedText) {
  std::mt19937 rng(11);
  const std::string pieces[] = {"a",
                                "\t",
                                "\n",
                                "\r",
                                "\x01",
                                "\x1F",
                                "\x7F",
                                "\u0080",
                                "\u009F",
                                "\u00A0",
                                "漢",
                                "\U0001F600",
                                "                ",
                                "0123456789abcdef"};
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) s += pieces[rng() % std::size(pieces)];
    TextCounts c;
    ASSERT_EQ(scan_utf8(b(s), c), Utf8Scan::valid);
    TextCounts expect = count_text(s);
    ASSERT_EQ(c.scalars, expect.scalars) << s;
    ASSERT_EQ(c.controls, expect.controls) << s;
  }
  TextCounts c;
  EXPECT_EQ(scan_utf8(b(std::string(40, 'a') + std::string(1, '\0') + "\xFF"), c), Utf8Scan::zero_byte);
}

// What ICU's decoder meets first: an ill-formed sequence, a zero byte, or
// neither.
Utf8Scan icu_scan(const std::vector<std::uint8_t>& bytes) {
  for (int32_t i = 0; i < static_cast<int32_t>(bytes.size());) {
    UChar32 c;
    U8_NEXT(bytes.data(), i, static_cast<int32_t>(bytes.size()), c);
    if (c < 0) return Utf8Scan::invalid;
    if (c == 0) return Utf8Scan::zero_byte;
  }
  return Utf8Scan::valid;
}

// An error before a zero byte in the same block: the wide scan once said
// "zero byte" for these, and is_valid_utf8 then looked past the zero.
TEST(Utf8, AnErrorBeforeAZeroByteStopsTheText) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    Utf8Scan scan;
    bool valid;
  } cases[] = {
      {b({0xFF, 0x00, 0x00, 0xF2}), Utf8Scan::invalid, false},
      {b({0xFF, 0x00}), Utf8Scan::invalid, false},
      {b({0x80, 0x00}), Utf8Scan::invalid, false},
      {b({'a', 0xC3, 0x00}), Utf8Scan::invalid, false},
      {b({'a', 0x00, 0xC3}), Utf8Scan::zero_byte, false},
      {b({'a', 0x00, 0xC3, 0xA9}), Utf8Scan::zero_byte, true},
      {b({0xC3, 0xA9, 0x00}), Utf8Scan::zero_byte, true},
  };
  for (const auto& c : cases) {
    for (const std::size_t at : {0u, 31u, 40u, 1030u}) {  // in the first block, across blocks, far in
      std::vector<std::uint8_t> bytes(at, 'x');
      bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
      TextCounts fast, portable;
      EXPECT_EQ(scan_utf8(bytes, fast), c.scan) << ::testing::PrintToString(c.bytes) << " at " << at;
      EXPECT_EQ(scan_utf8_portable(bytes, portable), c.scan) << ::testing::PrintToString(c.bytes);
      EXPECT_EQ(icu_scan(bytes), c.scan) << ::testing::PrintToString(c.bytes);
      EXPECT_EQ(is_valid_utf8(bytes), c.valid) << ::testing::PrintToString(c.bytes) << " at " << at;
    }
  }
}

TEST(Utf8, WideScanAgreesWithThePortableOne) {
  auto same = [](const std::vector<std::uint8_t>& bytes) {
    TextCounts a, b;
    Utf8Scan ra = scan_utf8(bytes, a), rb = scan_utf8_portable(bytes, b);
    // whichever comes first stops the text, in both scans and in ICU
    ASSERT_EQ(ra, rb) << ::testing::PrintToString(bytes);
    ASSERT_EQ(ra, icu_scan(bytes)) << ::testing::PrintToString(bytes);
    if (ra == Utf8Scan::valid) {
      ASSERT_EQ(a.scalars, b.scalars) << ::testing::PrintToString(bytes);
      ASSERT_EQ(a.controls, b.controls) << ::testing::PrintToString(bytes);
    }
  };
  // Every one- and two-byte sequence, at the end of a block, across a block
  // boundary and inside a block.
  for (std::size_t at : {0u, 30u, 31u, 45u}) {
    for (int x = 0; x < 256; ++x)
      for (int y = -1; y < 256; ++y) {
        std::vector<std::uint8_t> bytes(at, 'a');
        bytes.push_back(static_cast<std::uint8_t>(x));
        if (y >= 0) bytes.push_back(static_cast<std::uint8_t>(y));
        same(bytes);
        bytes.insert(bytes.end(), 20, 'b');
        same(bytes);
      }
  }
  // Three- and four-byte sequences around each lead and their edges.
  const int edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF,
                       0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  for (int a : edges)
    for (int b : edges)
      for (int c : edges)
        for (int d : edges)
          for (std::size_t at : {0u, 29u, 31u}) {
            std::vector<std::uint8_t> bytes(at, ' ');
            bytes.insert(bytes.end(), {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b),
                                       static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(d)});
            same(bytes);
          }
  // Long mixtures of valid text, now and then broken.
  std::mt19937 rng(23);
  const std::string pieces[] = {
      "a",      "\n",     "\t", "\x01",   "\x7F",       "\u0080",     "\u0085",
      "\u00A0", "\u07FF", "漢", "\uFFFF", "\U0001F600", "\U0010FFFF", std::string(33, 'x')};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    int n = static_cast<int>(rng() % 60);
    for (int i = 0; i < n; ++i) text += pieces[rng() % std::size(pieces)];
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    if (!bytes.empty() && rng() % 3 == 0) bytes[rng() % bytes.size()] = static_cast<std::uint8_t>(rng());
    if (!bytes.empty() && rng() % 5 == 0) bytes.resize(rng() % bytes.size());
    same(bytes);
  }
}

TEST(ShiftJis, TheStandardsSpecialRanges) {
  bool err = true;
  EXPECT_EQ(decode_shift_jis(b({0x41, 0x80, 0x5C, 0x7E}), err), "A\u0080\\~");
  EXPECT_FALSE(err);
  EXPECT_EQ(decode_shift_jis(b({0xA1, 0xDF}), err), "\uFF61\uFF9F");  // half-width forms
  EXPECT_FALSE(err);
  EXPECT_EQ(decode_shift_jis(b({0x8A, 0xBF, 0x8E, 0x9A}), err), "漢字");
  EXPECT_FALSE(err);
  EXPECT_EQ(decode_shift_jis(b({0x81, 0x40}), err), "\u3000");
  EXPECT_FALSE(err);
  EXPECT_EQ(decode_shift_jis(b({0xF0, 0x40, 0xF9, 0xFC}), err), "\uE000\uE757");  // EUDC
  EXPECT_FALSE(err);
  EXPECT_EQ(decode_shift_jis(b({0x87, 0x40}), err), "\u2460");  // NEC row 13
  EXPECT_FALSE(err);
  EXPECT_EQ(decode_shift_jis(b({0xFA, 0x40}), err), "\u2170");  // IBM extension
  EXPECT_FALSE(err);

  // Errors: an ASCII trail byte is given back, any other is consumed.
  EXPECT_EQ(decode_shift_jis(b({0x82, 0x41}), err),
            "\uFFFD"
            "A");
  EXPECT_TRUE(err);
  EXPECT_EQ(decode_shift_jis(b({0x82, 0xFD}), err), "\uFFFD");
  EXPECT_TRUE(err);
  EXPECT_EQ(decode_shift_jis(b({0x85, 0x40}), err), "\uFFFD@");  // unmapped pointer, ASCII trail
  EXPECT_TRUE(err);
  EXPECT_EQ(decode_shift_jis(b({0xA0, 0xFD, 0xFE, 0xFF}), err), "\uFFFD\uFFFD\uFFFD\uFFFD");
  EXPECT_TRUE(err);
  EXPECT_EQ(decode_shift_jis(b({0x41, 0x88}), err), "A\uFFFD");  // lead at the end
  EXPECT_TRUE(err);
}

TEST(ShiftJis, FastTableAgreesWithThePlainDecoderOnEveryOneAndTwoByteSequence) {
  auto check = [](const std::vector<std::uint8_t>& bytes) {
    bool err = false;
    std::string plain = decode_shift_jis(bytes, err);
    std::string fast;
    TextCounts c;
    bool ok = decode_shift_jis_counting(bytes, fast, c);
    ASSERT_EQ(ok, !err) << ::testing::PrintToString(bytes);
    if (ok) {
      ASSERT_EQ(fast, plain) << ::testing::PrintToString(bytes);
      TextCounts expect = count_text(plain);
      ASSERT_EQ(c.scalars, expect.scalars);
      ASSERT_EQ(c.controls, expect.controls);
    }
  };
  // No pair decodes to ASCII, so an ASCII character in Shift_JIS text
  // comes only from its own byte (the folder search's prefilter rests on it).
  for (int x = 0x81; x <= 0xFC; ++x) {
    for (int y = 0; y < 256; ++y) {
      std::string out;
      if (decode_shift_jis_fatal(b({x, y}), out)) {
        ASSERT_GE(static_cast<unsigned char>(out[0]), 0x80u);
      }
    }
  }
  EXPECT_EQ(shift_jis_byte_forms(U'A'), std::vector<std::string>{"A"});
  EXPECT_EQ(shift_jis_byte_forms(0xFF71), std::vector<std::string>{"\xB1"});
  EXPECT_EQ(shift_jis_byte_forms(U'漢'), std::vector<std::string>{"\x8A\xBF"});
  EXPECT_EQ(shift_jis_byte_forms(0x2252).size(), 2u);  // ≒ in row 2 and again in the NEC row 13
  EXPECT_TRUE(shift_jis_byte_forms(0x00E9).empty());
  for (int x = 0; x < 256; ++x) check({static_cast<std::uint8_t>(x)});
  for (int x = 0; x < 256; ++x)
    for (int y = 0; y < 256; ++y) check({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)});
  // Longer mixtures, across the sixteen-byte ASCII path.
  std::mt19937 rng(3);
  const std::vector<std::uint8_t> parts[] = {b("abcdefghijklmnopqrstu"),
                                             b({0x8A, 0xBF}),
                                             b({0xB1}),
                                             b({0x80}),
                                             b({0x0C}),
                                             b({0x88}),
                                             b({0x40}),
                                             b({0xFC, 0xFC})};
  for (int round = 0; round < 5000; ++round) {
    std::vector<std::uint8_t> bytes;
    int n = static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) {
      const auto& p = parts[rng() % std::size(parts)];
      bytes.insert(bytes.end(), p.begin(), p.end());
    }
    check(bytes);
  }
}

TEST(FileText, EachDecodingPathAndTheTextTest) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    FileDecoding decoding;
    std::string text;
  };
  std::vector<std::uint8_t> le = b({0xFF, 0xFE, 'a', 0, 0x3D, 0xD8, 'b', 0, 0x7F});
  std::string hundred(99, 'x'), hundred_one(100, 'x');
  const Case cases[] = {
      {"FF FE, unpaired surrogate, odd last byte", le, FileDecoding::utf16le, "a\uFFFDb"},
      {"FE FF", b({0xFE, 0xFF, 0x6F, 0x22, 0, 'x'}), FileDecoding::utf16be, "漢x"},
      {"FF FE alone", b({0xFF, 0xFE}), FileDecoding::utf16le, ""},
      {"one byte FF", b({0xFF}), FileDecoding::rejected, ""},
      {"UTF-8 with mark", b("\xEF\xBB\xBFneedle"), FileDecoding::utf8, "needle"},
      {"UTF-8 without", b("\xE6\xBC\xA2x"), FileDecoding::utf8, "漢x"},
      {"zero byte", b(std::string("abc\0def", 7)), FileDecoding::rejected, ""},
      {"zero byte after invalid UTF-8", b(std::string("\x8A\xBF\0", 3)), FileDecoding::rejected, ""},
      {"Shift_JIS", b({0x8A, 0xBF, 0x8E, 0x9A, 'x'}), FileDecoding::shift_jis, "漢字x"},
      {"mark then Shift_JIS: the mark is decoded too", b({0xEF, 0xBB, 0xBF, 0x8A, 0xBF}),
       FileDecoding::rejected, ""},
      {"not Shift_JIS either", b({0x82, 0x20}), FileDecoding::rejected, ""},
      {"empty", b(""), FileDecoding::utf8, ""},
      {"1 control in 100", b(hundred + "\f"), FileDecoding::rejected, ""},
      {"1 control in 101", b(hundred_one + "\f"), FileDecoding::utf8, hundred_one + "\f"},
      {"tabs and line ends are no controls", b("\t\r\n\t\r\n"), FileDecoding::utf8, "\t\r\n\t\r\n"},
      {"C1 control in UTF-8", b("\u0085"), FileDecoding::rejected, ""},
      {"0x80 in Shift_JIS is a control", b(std::string(99, 'x') + "\x80\x8A"), FileDecoding::rejected, ""},
  };
  for (const Case& c : cases) {
    std::string scratch;
    FileText t = decode_file_text(c.bytes, scratch);
    EXPECT_EQ(t.decoding, c.decoding) << c.what;
    if (c.decoding != FileDecoding::rejected) {
      EXPECT_EQ(t.text, c.text) << c.what;
    }
  }
  // In UTF-16, U+0000 counts as a control: one in 100 rejects.
  std::vector<std::uint8_t> u16 = {0xFF, 0xFE};
  for (int i = 0; i < 99; ++i) u16.insert(u16.end(), {'x', 0});
  u16.insert(u16.end(), {0, 0});
  std::string scratch;
  EXPECT_EQ(decode_file_text(u16, scratch).decoding, FileDecoding::rejected);
  u16.insert(u16.end(), {'x', 0});
  EXPECT_EQ(decode_file_text(u16, scratch).decoding, FileDecoding::utf16le);
}

}  // namespace
}  // namespace velnor::text
