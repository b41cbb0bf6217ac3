// The road of a document's or a picture's bytes to the page: the host writes
// them as base64, the framework splits the answer into the record without its
// bytes and slices of whole quads, and the page decodes each slice on its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "framework/gtk/rules.hpp"
#include "host/json_writer.hpp"

namespace velnor {
namespace {

using nlohmann::json;

// A plain reference decoder, as the page's setFromBase64 reads a slice.
std::vector<std::uint8_t> decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<std::uint8_t> out;
  EXPECT_EQ(text.size() % 4, 0u) << "a slice of whole quads";
  for (std::size_t i = 0; i + 4 <= text.size(); i += 4) {
    const int a = value(text[i]), b = value(text[i + 1]), c = value(text[i + 2]), d = value(text[i + 3]);
    EXPECT_TRUE(a >= 0 && b >= 0) << text.substr(i, 4);
    out.push_back(static_cast<std::uint8_t>((a << 2) | (b >> 4)));
    if (text[i + 2] == '=') break;
    out.push_back(static_cast<std::uint8_t>(((b & 15) << 4) | (c >> 2)));
    if (text[i + 3] == '=') break;
    out.push_back(static_cast<std::uint8_t>(((c & 3) << 6) | d));
  }
  return out;
}

std::vector<std::uint8_t> pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = 2463534242u;
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return bytes;
}

TEST(Base64, KnownTextsWithPadding) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "\"\""},
      {"f", "\"Zg==\""},
      {"fo", "\"Zm8=\""},
      {"foo", "\"Zm9v\""},
      {"foob", "\"Zm9vYg==\""},
      {"fooba", "\"Zm9vYmE=\""},
      {"foobar", "\"Zm9vYmFy\""},
      {"\xFB\xFF\xBF", "\"+/+/\""},
  };
  for (const auto& [plain, expected] : cases) {
    std::string out = "x";  // appends, leaves what was there
    host::write_base64(out, std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()));
    EXPECT_EQ(out, "x" + std::string(expected)) << plain;
  }
}

// Host writer → framework split → one decode per slice, joined: the exact
// bytes, for sizes on and off multiples of 3 and on and around the slice size.
TEST(BytesAnswer, DocumentBytesRoundTripThroughTheSlices) {
  constexpr std::size_t slice = 16;  // base64 characters: 12 bytes a slice
  const std::size_t sizes[] = {0, 1, 2, 3, 4, 11, 12, 13, 23, 24, 25, 36, 1000, 3 * 256 + 1};
  for (const std::size_t size : sizes) {
    host::FileDoc doc{"/d/\"q\".md", "\"q\".md", "/d", pattern(size)};
    const std::string text = host::answer_json(doc);
    const auto answer = fw::gtk::read_bytes_answer(text);
    ASSERT_TRUE(answer) << size;
    EXPECT_EQ(answer->json, R"({"path":"/d/\"q\".md","name":"\"q\".md","folder":"/d"})");
    const json head = json::parse(answer->json);
    EXPECT_EQ(head["path"], doc.path);
    const auto slices = fw::gtk::base64_slices(answer->base64, slice);
    EXPECT_EQ(slices.size(), (answer->base64.size() + slice - 1) / slice) << size;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < slices.size(); ++i) {
      if (i + 1 < slices.size()) {
        EXPECT_EQ(slices[i].find('='), std::string_view::npos) << "padding only at the end";
      }
      const auto part = decode(slices[i]);
      bytes.insert(bytes.end(), part.begin(), part.end());
    }
    EXPECT_EQ(bytes, doc.bytes) << size;
  }
}

TEST(BytesAnswer, DefaultSlicesAreWholeQuadsOfAMebibyte) {
  const auto bytes = pattern(3 * fw::gtk::kBase64Slice / 4 * 2 + 5);
  std::string text;
  host::write_json(text, host::ImageData{"image/png", bytes});
  const auto answer = fw::gtk::read_bytes_answer(text);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->json, R"({"mime":"image/png"})");
  const auto slices = fw::gtk::base64_slices(answer->base64);
  ASSERT_EQ(slices.size(), 3u);
  EXPECT_EQ(slices[0].size(), fw::gtk::kBase64Slice);
  EXPECT_EQ(slices[2].size(), 8u);
  std::vector<std::uint8_t> joined;
  for (auto s : slices) {
    const auto part = decode(s);
    joined.insert(joined.end(), part.begin(), part.end());
  }
  EXPECT_EQ(joined, bytes);
}

TEST(BytesAnswer, OnlyAnObjectEndingInABase64MemberIsSplit) {
  auto empty = fw::gtk::read_bytes_answer(R"({"mime":"image/gif","base64":""})");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->json, R"({"mime":"image/gif"})");
  EXPECT_TRUE(fw::gtk::base64_slices(empty->base64).empty());
  auto alone = fw::gtk::read_bytes_answer(R"({"base64":"QUJD"})");
  ASSERT_TRUE(alone);
  EXPECT_EQ(alone->json, "{}");

  // everything else goes to the page as the JSON text it is
  const char* others[] = {
      R"({"mime":"image/png","bytes":[1,2]})",
      R"({"mime":"image/png","base64":"QUJ"})",
      R"({"mime":"image/png","base64":"QU=D"})",
      R"({"mime":"image/png","base64":"Q==="})",
      R"({"mime":"image/png","base64":"QU\\D"})",
      R"({"mime":"image/png","base64":"QUJD"} )",
      R"({"name":"a\",\"base64\":\"QUJD"})",
      R"({"name":"a","xbase64":"QUJD"})",
      R"({"name":"a" "base64":"QUJD"})",
      R"({"a":{"base64":"QUJD"})",
      R"({,"base64":"QUJD"})",
      R"("{\"base64\":\"QUJD\"}")",
      R"(["base64","QUJD"])",
      R"({"base64":"QUJD"}])",
      "null",
      "",
  };
  for (const char* text : others) EXPECT_FALSE(fw::gtk::read_bytes_answer(text)) << text;
}

}  // namespace
}  // namespace velnor
