// The scan of refused payloads: which values hold an integer beyond 64 bits
// or a lone surrogate, what a message shows of them, what is not strict JSON,
// and the payload handed back to the reader with such values nulled.
#include <gtest/gtest.h>

#include <map>

#include "host/json_scan.hpp"

namespace velnor::host {
namespace {

using Kind = UnholdableScan::Kind;

TEST(JsonScan, OneValue) {
  struct Case {
    std::string_view text;
    Kind kind;
    bool unholdable;
    std::string_view shown;
    std::string_view bad;
  };
  // bad records strict-JSON faults such as a leading zero, a trailing dot, a raw control
  // character, an unknown escape or invalid UTF-8, and these values stay holdable. Containers show
  // nothing but pass up a nested bad.
  const Case cases[] = {
      {"18446744073709551615", Kind::integer, false, "18446744073709551615", ""},
      {"18446744073709551616", Kind::integer, true, "18446744073709551616", ""},
      {"-9223372036854775808", Kind::integer, false, "-9223372036854775808", ""},
      {"-9223372036854775809", Kind::integer, true, "-9223372036854775809", ""},
      {"123456789012345678901234", Kind::integer, true, "123456789012345678901234", ""},
      {"1e400", Kind::other, false, "1e400", ""},
      {"01", Kind::other, false, "01", "number `01`"},
      {"1.", Kind::other, false, "1.", "number `1.`"},
      {R"("\ud800")", Kind::string, true, R"("\u{d800}")", ""},
      {R"("a\udc00b")", Kind::string, true, R"("a\u{dc00}b")", ""},
      {R"("\ud83d\ude00")", Kind::string, false, "\"\U0001F600\"", ""},
      {R"("\ud83dx")", Kind::string, true, R"("\u{d83d}x")", ""},
      {R"("q\"\n")", Kind::string, false, R"("q\"\n")", ""},
      {"\"a\tb\"", Kind::string, false, R"("a\tb")", "control character U+0009 in a string"},
      {R"("\q")", Kind::string, false, R"("")", "invalid escape in a string"},
      {"\"\xff\"", Kind::string, false, R"("\xff")", "invalid UTF-8 in a string"},
      {R"([1, 99999999999999999999])", Kind::array, true, "", ""},
      {R"({"a": {"b": ["\udbff"]}})", Kind::object, true, "", ""},
      {R"({"\udbff": 1})", Kind::object, true, "", ""},
      {R"([true, false, null, {}, []])", Kind::array, false, "", ""},
      {"[1, 01]", Kind::array, false, "", "number `01`"},
      {"[1,", Kind::malformed, false, "", ""},
      {"tru", Kind::malformed, false, "", ""},
      {R"("open)", Kind::malformed, false, "", ""},
      {R"(["\ud800)", Kind::malformed, false, "", ""},
      {"", Kind::malformed, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const UnholdableScan::Value v = UnholdableScan(c.text).value();
    ASSERT_EQ(v.kind, c.kind);
    if (c.kind == Kind::malformed) continue;  // the rest is left as the scan stopped
    EXPECT_EQ(v.unholdable, c.unholdable);
    EXPECT_EQ(v.shown, c.shown);
    EXPECT_EQ(v.bad, c.bad);
    // end reaching the text size shows the scan consumed the whole value.
    EXPECT_EQ(v.end, c.text.size());
  }
}

// The only check is the kind, so the scan has to give up at this depth rather than recurse through
// 100000 levels.
TEST(JsonScan, DeepNestingIsMalformedNotAStackOverflow) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(UnholdableScan(deep).value().kind, Kind::malformed);
}

// object() walks the top-level members. It records each value that holds an unholdable part or a
// strictness fault under its key with its raw text, and the fault text separately. It also writes
// a repaired copy where those values become null, with the surrounding spacing kept.
TEST(JsonScan, MembersSetAsideAndThePayloadRepaired) {
  using Map = std::map<std::string, std::string>;
  struct Case {
    std::string_view payload;
    bool scanned;
    Map set_aside;
    Map malformed;
    std::string_view repaired;
  };
  const Case cases[] = {
      {R"({"a":1,"b":99999999999999999999})",
       true,
       {{"b", "99999999999999999999"}},
       {},
       R"({"a":1,"b":null})"},
      {R"({ "b" : ["x", "\ud800"] , "c":"\udfff"})",
       true,
       {{"b", R"(["x", "\ud800"])"}, {"c", R"("\udfff")"}},
       {},
       R"({ "b" : null , "c":null})"},
      // the reader takes the last of a repeated key; the refusal names the first
      {R"({"b":"\ud800","b":99999999999999999999})",
       true,
       {{"b", R"("\ud800")"}},
       {},
       R"({"b":null,"b":null})"},
      // a key that holds one is one no command reads
      {R"({"\ud800":1,"a":2})", true, {}, {}, R"({"\ufffd":1,"a":2})"},
      {R"({"a":01})", true, {{"a", "01"}}, {{"a", "number `01`"}}, R"({"a":null})"},
      {R"({"a":1})", true, {}, {}, R"({"a":1})"},
      {"{}", false, {}, {}, ""},
      {"[99999999999999999999]", false, {}, {}, ""},
      {R"({"a":99999999999999999999)", false, {{"a", "99999999999999999999"}}, {}, ""},
      {R"({"a" 1})", false, {}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    std::unordered_map<std::string, std::string> set_aside, malformed;
    std::string repaired;
    EXPECT_EQ(UnholdableScan(c.payload).object(set_aside, malformed, repaired), c.scanned);
    EXPECT_EQ(Map(set_aside.begin(), set_aside.end()), c.set_aside);
    EXPECT_EQ(Map(malformed.begin(), malformed.end()), c.malformed);
    // The repaired text is compared only on success; set-aside members found before a failure
    // still show.
    if (c.scanned) {
      EXPECT_EQ(repaired, c.repaired);
    }
  }
}

// first_unholdable_element returns the first unholdable element of a list and sets before to the
// text of the elements ahead of it, without the surrounding spaces and the comma before the found
// one. A nested array is found but shows nothing.
TEST(JsonScan, FirstUnholdableElementOfAList) {
  struct Case {
    std::string_view list;
    bool found;
    std::string_view before;
    std::string_view shown;
  };
  const Case cases[] = {
      {R"([1, 2, 99999999999999999999, "\ud800"])", true, "1, 2", "99999999999999999999"},
      {R"([ "\udc01", 99999999999999999999])", true, "", R"("\u{dc01}")"},
      {R"(["a", ["\ud800"]])", true, R"("a")", ""},
      {"[1, 2]", false, "", ""},
      {"[1, 2", false, "", ""},
      {"{}", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    // before is only checked when an element is found.
    std::string_view before = "unset";
    const auto first = UnholdableScan(c.list).first_unholdable_element(before);
    ASSERT_EQ(first.has_value(), c.found);
    if (!first) continue;
    EXPECT_TRUE(first->unholdable);
    EXPECT_EQ(before, c.before);
    EXPECT_EQ(first->shown, c.shown);
  }
}

TEST(JsonScan, MessageEscapes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain", "plain"},
      {"q\"b\\", R"(q\"b\\)"},
      {"\n\r\t", R"(\n\r\t)"},
      {std::string_view("\0\x01\x7f", 3), R"(\0\u{1}\u{7f})"},
      {"か\xe3\x81", R"(か\xe3\x81)"},
  };
  for (const auto& [text, escaped] : cases) {
    std::string out;
    append_debug_escaped(out, text);
    EXPECT_EQ(out, escaped) << text;
  }
}

}  // namespace
}  // namespace velnor::host
