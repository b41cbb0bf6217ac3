// The JSON text of every answer form: exact bytes where the form is fixed,
// and a strict reader's view of the same text.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "host/json_writer.hpp"

namespace velnor::host {
namespace {

using nlohmann::json;

// answer_json escapes only the quote, backslash and controls below 0x20. '/', DEL, non-ASCII text
// and even invalid bytes are copied as they are.
TEST(JsonWriter, StringsEscapeOnlyQuoteBackslashAndControls) {
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x0b\x1f", 4), R"("\u0000\u0001\u000b\u001f")"},
      {"/ and \x7f stay", "\"/ and \x7f stay\""},
      {"日本語のテキスト", "\"日本語のテキスト\""},
      {"\xff\xfe", "\"\xff\xfe\""},  // bytes pass through; paths are made valid before
  };
  for (const auto& c : cases) EXPECT_EQ(answer_json(c.text), c.expected) << c.expected;
}

TEST(JsonWriter, EveryAsciiCharacterReadsBackAndOnlyControlsAreEscaped) {
  for (int c = 0; c < 0x80; ++c) {
    const std::string one(1, static_cast<char>(c));
    const std::string text = answer_json(one);
    EXPECT_EQ(json::parse(text).get<std::string>(), one) << c;
    const bool escaped = c < 0x20 || c == '"' || c == '\\';
    // One unescaped character in quotes is exactly three bytes, so a longer text means it was
    // escaped.
    EXPECT_EQ(text.size() > 3, escaped) << c << ": " << text;
    if (c < 0x20 && c != '\b' && c != '\t' && c != '\n' && c != '\f' && c != '\r') {
      char expected[16];
      std::snprintf(expected, sizeof expected, "\"\\u%04x\"", c);
      EXPECT_EQ(text, expected);
    }
  }
}

// Byte buffers become decimal numbers joined by commas with no spaces; all 256 values read back in
// order.
TEST(JsonWriter, ByteBuffersAreCompactDecimalArrays) {
  std::string out;
  write_json(out, std::vector<std::uint8_t>{0, 10, 255});
  EXPECT_EQ(out, "[0,10,255]");
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  out.clear();
  write_json(out, all);
  const json parsed = json::parse(out);
  ASSERT_EQ(parsed.size(), 256u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(parsed[i].get<int>(), i);
  EXPECT_EQ(out.find(' '), std::string::npos);
}

TEST(JsonWriter, FileDocKeysInOrderAndReadBackByStrictParser) {
  // Keys come out as path, name, folder, base64, and the bytes 1, 2, 200 encode to AQLI.
  FileDoc doc{"/tmp/a \"q\"\\b\tc/日本.md", "日本.md", "/tmp/a \"q\"\\b\tc", {1, 2, 200}};
  const std::string text = answer_json(doc);
  EXPECT_EQ(text,
            "{\"path\":\"/tmp/a \\\"q\\\"\\\\b\\tc/日本.md\",\"name\":\"日本.md\","
            "\"folder\":\"/tmp/a \\\"q\\\"\\\\b\\tc\",\"base64\":\"AQLI\"}");
  const json parsed = json::parse(text);
  EXPECT_EQ(parsed["path"], doc.path);
  EXPECT_EQ(parsed["name"], doc.name);
  EXPECT_EQ(parsed["folder"], doc.folder);
  EXPECT_EQ(parsed["base64"], "AQLI");
}

TEST(JsonWriter, SearchHitsAndImageData) {
  // An empty hit list is [], line and column are bare numbers, and the backslash in a relative
  // path is doubled.
  EXPECT_EQ(answer_json(std::vector<SearchHit>{}), "[]");
  std::vector<SearchHit> hits{{"/d/a.md", "sub\\a.md", 3, 12, "見つけた \"x\""}, {"/d/b", "b", 1, 1, ""}};
  const std::string text = answer_json(hits);
  EXPECT_EQ(text,
            "[{\"path\":\"/d/a.md\",\"relativePath\":\"sub\\\\a.md\",\"line\":3,\"column\":12,"
            "\"snippet\":\"見つけた \\\"x\\\"\"},"
            "{\"path\":\"/d/b\",\"relativePath\":\"b\",\"line\":1,\"column\":1,\"snippet\":\"\"}]");
  EXPECT_EQ(json::parse(text)[0]["relativePath"], "sub\\a.md");
  std::string big;
  // The largest 64-bit unsigned value is written with all its digits.
  write_json(big, 18446744073709551615ull);
  EXPECT_EQ(big, "18446744073709551615");
  // The bytes 60, 47, 62 are "</>", which base64 encodes to PC8+.
  EXPECT_EQ(answer_json(ImageData{"image/svg+xml", {60, 47, 62}}),
            R"({"mime":"image/svg+xml","base64":"PC8+"})");
}

// Collects what a responder is given; the callback holds this pointer, so each Answer must outlive
// the responder made from it.
struct Answer {
  bool answered = false, ok = false;
  std::string text;
  fw::Responder responder() {
    return fw::Responder([this](bool o, std::string t) {
      answered = true;
      ok = o;
      text = std::move(t);
    });
  }
};

// answer resolves a success with its JSON text, an empty optional as null, and rejects a failure
// with the error's text. A plain string is quoted as JSON too.
TEST(JsonWriter, AnswerResolvesJsonOrRejectsWithTheErrorText) {
  Answer a;
  auto r = a.responder();
  answer(r, Outcome<std::optional<FileDoc>>(std::optional<FileDoc>()));
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.text, "null");

  Answer b;
  // The same Responder variable is reassigned, so each answer goes to a fresh callback.
  r = b.responder();
  answer(r, Outcome<Nothing>(std::unexpected(platform::IoError::from_errno(ENOSPC))));
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(b.text, "No space left on device (os error 28)");

  Answer c;
  r = c.responder();
  answer(r, Outcome<std::optional<std::string>>(std::optional<std::string>("/x \"y\"")));
  EXPECT_TRUE(c.ok);
  EXPECT_EQ(c.text, R"("/x \"y\"")");

  Answer d;
  r = d.responder();
  answer(r, Outcome<std::vector<SearchHit>>(std::vector<SearchHit>{}));
  EXPECT_EQ(d.text, "[]");

  Answer e;
  r = e.responder();
  answer(r, std::string("normal"));
  EXPECT_EQ(e.text, "\"normal\"");
  // After answering, the responder reports itself answered.
  EXPECT_TRUE(r.answered());
}

}  // namespace
}  // namespace velnor::host
