// The GTK layer's platform-free decisions: which addresses count as the
// program's own page, and how a posted call splits into name and payload.
#include <gtest/gtest.h>

#include "framework/gtk/rules.hpp"

namespace velnor::fw::gtk {
namespace {

TEST(OwnOrigin, OnlyTheOriginItselfAndAddressesInsideIt) {
  struct Case {
    const char* uri;
    bool own;
  };
  const Case cases[] = {
      {"velnor://localhost", true},
      {"velnor://localhost/", true},
      {"velnor://localhost/index.html?x=1#new", true},
      {"velnor://localhost?q", true},
      {"velnor://localhost#manual", true},
      {"velnor://localhost.example/", false},
      {"velnor://localhost:8080/", false},
      {"velnor://localhostx/", false},
      {"velnor://otherhost/", false},
      {"http://localhost/", false},
      {"https://velnor://localhost/", false},
      {"about:blank", false},
      {"data:text/html,velnor://localhost/", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_own_origin(c.uri), c.own) << c.uri;
}

// reply_slices returns views into the answer, each at most the given size in bytes (kReplySlice by
// default), and never cuts a UTF-8 character. The empty answer still yields one empty slice.
// "abcde" at size 2 gives two full slices and a one-byte rest.
TEST(ReplySlices, ShortAnswersStayWholeAndLongOnesSplitOnCharacterBoundaries) {
  EXPECT_EQ(reply_slices(""), std::vector<std::string_view>{""});
  EXPECT_EQ(reply_slices("abcd", 4), std::vector<std::string_view>{"abcd"});
  EXPECT_EQ(reply_slices("abcde", 2), (std::vector<std::string_view>{"ab", "cd", "e"}));
  // 日 and 本 are three bytes each: no slice may end inside one
  const std::string text = "a\xE6\x97\xA5\xE6\x9C\xAC";
  // At size 3 the first slice cannot hold 'a' plus a whole three-byte character, so it ends after
  // 'a' at one byte, and each character then fills a slice exactly.
  EXPECT_EQ(reply_slices(text, 3), (std::vector<std::string_view>{"a", "\xE6\x97\xA5", "\xE6\x9C\xAC"}));
  // the default slice is long: an answer of a few slices joins back to itself
  std::string big(3 * kReplySlice + 5, '7');
  // The three-byte character spans bytes kReplySlice-1 to kReplySlice+1, so the first boundary
  // falls inside it and the first slice is cut back to kReplySlice-1 bytes.
  big[kReplySlice - 1] = '\xE6';
  big[kReplySlice] = '\x97';
  big[kReplySlice + 1] = '\xA5';
  const auto slices = reply_slices(big);
  // The remaining 2*kReplySlice+6 bytes need three more slices, four in all.
  ASSERT_EQ(slices.size(), 4u);
  EXPECT_EQ(slices[0].size(), kReplySlice - 1);
  std::string joined;
  for (auto slice : slices) joined += slice;
  EXPECT_EQ(joined, big);
}

// Only the compact form is read: no spaces, a mime free of escapes, and decimal bytes 0 to 255
// without leading zeros. An empty array is accepted.
TEST(PictureAnswer, OnlyTheExactFormIsReadAsBytes) {
  auto read = read_picture_answer(R"({"mime":"image/png","bytes":[0,10,255,137]})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->mime, "image/png");
  EXPECT_EQ(read->bytes, (std::vector<std::uint8_t>{0, 10, 255, 137}));
  auto empty = read_picture_answer(R"({"mime":"image/gif","bytes":[]})");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->mime, "image/gif");
  EXPECT_TRUE(empty->bytes.empty());

  // everything else goes to the page as the JSON text it is
  const char* others[] = {
      R"({"mime":"image/png","bytes":[256]})",
      R"({"mime":"image/png","bytes":[1,,2]})",
      R"({"mime":"image/png","bytes":[1,2,]})",
      R"({"mime":"image/png","bytes":[,]})",
      R"({"mime":"image/png","bytes":[-1]})",
      R"({"mime":"image/png","bytes":[112,055]})",  // a leading zero (found by the bridge fuzzer)
      R"({"mime":"image/png","bytes":[00]})",
      R"({"mime":"image/png","bytes":[1 ,2]})",
      R"({"mime":"image/png","bytes":[1]} )",
      R"({"mime":"image/\"png","bytes":[1]})",
      R"({"mime":"image\\","bytes":[1]})",
      R"({"mime":"image/png","bytes":1]})",
      R"({"mime":"image/png"})",
      R"({"mime":"]})",
      R"({"path":"/a","name":"a","folder":"/","bytes":[1]})",
      R"("{\"mime\":\"x\",\"bytes\":[]}")",
  };
  for (const char* text : others) EXPECT_FALSE(read_picture_answer(text)) << text;
}

TEST(PostedCall, SplitsAtTheFirstLineBreak) {
  // The \n inside the body is an escaped backslash and n, not a line break, so the split happens
  // only at the real break after the name. The leading j marks a JSON body and b a byte body.
  auto json = split_posted("jread_file_from_path\n{\"path\":\"a\\nb\"}");
  ASSERT_TRUE(json);
  EXPECT_EQ(json->name, "read_file_from_path");
  EXPECT_FALSE(json->bytes);
  EXPECT_EQ(json->body, "{\"path\":\"a\\nb\"}");

  auto bytes = split_posted("bwrite_file_to_path\nAAEC");
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(bytes->bytes);
  EXPECT_EQ(bytes->body, "AAEC");

  auto empty = split_posted("j\n");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->name, "");
  EXPECT_EQ(empty->body, "");
}

// Refused: no text, a marker with no line break, and a first character other than j or b.
TEST(PostedCall, RefusesWhatThePageApiNeverSends) {
  for (const char* text : {"", "j", "jname", "xname\n{}", "name\n{}"})
    EXPECT_FALSE(split_posted(text)) << text;
}

}  // namespace
}  // namespace velnor::fw::gtk

namespace velnor::fw::gtk {
namespace {

// A question needs the exact velnor-question first line, a cancel index within the answers, and at
// least one answer with none empty. In the first case index 2 picks the third answer.
TEST(Question, ReadFromThePromptsDefaultTextOrNotAtAll) {
  struct Case {
    const char* text;
    std::vector<std::string> answers;  // empty: an ordinary prompt
    std::size_t cancel;
  };
  const Case cases[] = {
      {"velnor-question\n2\n保存\n保存しない\nキャンセル", {"保存", "保存しない", "キャンセル"}, 2},
      {"velnor-question\n0\nキャンセル\n上書きする", {"キャンセル", "上書きする"}, 0},
      {"velnor-question\n0\nOK", {"OK"}, 0},
      // anything else is the page's ordinary prompt and keeps WebKit's own box
      {"", {}, 0},
      {"名前", {}, 0},
      {"velnor-question", {}, 0},
      {"velnor-question\n0", {}, 0},
      {"velnor-question\n1\nひとつ", {}, 0},
      {"velnor-question\n\nはい", {}, 0},
      {"velnor-question\n-1\nはい", {}, 0},
      {"velnor-question\n99999999999999999999999\nはい", {}, 0},
      {"velnor-question\n0\nはい\n\nいいえ", {}, 0},
      {"velnor-questions\n0\nはい", {}, 0},
      {"x\nvelnor-question\n0\nはい", {}, 0},
  };
  for (const auto& c : cases) {
    const Question q = parse_question(c.text);
    EXPECT_EQ(q.answers, c.answers) << c.text;
    // An ordinary prompt's cancel value is not compared.
    if (!c.answers.empty()) {
      EXPECT_EQ(q.cancel, c.cancel) << c.text;
    }
  }
}

}  // namespace
}  // namespace velnor::fw::gtk
