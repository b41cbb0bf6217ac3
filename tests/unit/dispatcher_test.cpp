// The bridge's names and argument rules: which calls are handled, the exact
// refusal texts, and that refused commands do not run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "host/dispatcher.hpp"
#include "text/utf8.hpp"

namespace velnor::host {
namespace {

namespace fs = std::filesystem;

struct Result {
  bool handled = false;
  int answers = 0;
  bool ok = false;
  std::string text;
};

Result call(std::string name, fw::Payload payload) {
  auto result = std::make_shared<Result>();
  fw::Call c{std::move(name), std::move(payload), fw::Responder([result](bool ok, std::string text) {
               ++result->answers;
               result->ok = ok;
               result->text = std::move(text);
             })};
  result->handled = dispatch_command(c);
  return *result;
}

fw::Payload raw() { return fw::RawBody{{1, 2, 3}}; }

TEST(Dispatcher, UnknownNamesAreLeftUnanswered) {
  for (const char* name :
       {"", "Read_file_from_path", "read_file_from_path ", "READ_IMAGE_FILE", "search_folders",
        "open_new_windows", "get_startup_modes", "abcdefghijklmn", "abcdefghijklmnopq", "read_file_from_pat",
        "get_startup_file_path\n", "plugin:event|listen"}) {
    const Result r = call(name, std::string("{}"));
    EXPECT_FALSE(r.handled) << name;
    EXPECT_EQ(r.answers, 0) << name;
  }
}

struct Refusal {
  const char* name;
  const char* payload;  // nullptr: a raw byte body
  const char* error;
};

// Every kind of argument, every reason, first failing argument only.
const Refusal kRefusals[] = {
    {"read_file_from_path", "{}",
     "invalid args `path` for command `read_file_from_path`: command read_file_from_path missing required key path"},
    {"read_file_from_path", nullptr,
     "invalid args `path` for command `read_file_from_path`: command read_file_from_path expected a value for key "
     "path but the IPC call used a bytes payload"},
    {"read_file_from_path", R"({"path":null})",
     "invalid args `path` for command `read_file_from_path`: invalid type: null, expected a string"},
    {"read_file_from_path", R"({"path":5})",
     "invalid args `path` for command `read_file_from_path`: invalid type: integer `5`, expected a string"},
    {"read_file_from_path", R"({"path":-3})",
     "invalid args `path` for command `read_file_from_path`: invalid type: integer `-3`, expected a string"},
    {"read_file_from_path", R"({"path":1.5})",
     "invalid args `path` for command `read_file_from_path`: invalid type: floating point `1.5`, expected a string"},
    {"read_file_from_path", R"({"path":100.0})",
     "invalid args `path` for command `read_file_from_path`: invalid type: floating point `100.0`, expected a string"},
    {"read_file_from_path", R"({"path":true})",
     "invalid args `path` for command `read_file_from_path`: invalid type: boolean `true`, expected a string"},
    {"read_file_from_path", R"({"path":["a"]})",
     "invalid args `path` for command `read_file_from_path`: invalid type: a sequence, expected a string"},
    {"read_file_from_path", R"({"path":{"a":1}})",
     "invalid args `path` for command `read_file_from_path`: invalid type: a map, expected a string"},
    {"read_file_from_path", R"({"Path":"/tmp"})",
     "invalid args `path` for command `read_file_from_path`: command read_file_from_path missing required key path"},
    // a payload that is not an object, or not JSON at all, has no keys
    {"read_file_from_path", R"(["/tmp"])",
     "invalid args `path` for command `read_file_from_path`: command read_file_from_path missing required key path"},
    {"read_file_from_path", R"({"path":)",
     "invalid args `path` for command `read_file_from_path`: command read_file_from_path missing required key path"},
    {"write_file_to_path", R"({"bytes":[1]})",
     "invalid args `path` for command `write_file_to_path`: command write_file_to_path missing required key path"},
    {"write_file_to_path", nullptr,
     "invalid args `path` for command `write_file_to_path`: command write_file_to_path expected a value for key path "
     "but the IPC call used a bytes payload"},
    {"write_file_to_path", R"({"path":"@"})",
     "invalid args `bytes` for command `write_file_to_path`: command write_file_to_path missing required key bytes"},
    {"write_file_to_path", R"({"path":"@","bytes":[1,256]})",
     "invalid args `bytes` for command `write_file_to_path`: invalid value: integer `256`, expected u8"},
    {"write_file_to_path", R"({"path":"@","bytes":[-1]})",
     "invalid args `bytes` for command `write_file_to_path`: invalid value: integer `-1`, expected u8"},
    {"write_file_to_path", R"({"path":"@","bytes":[0,1.5]})",
     "invalid args `bytes` for command `write_file_to_path`: invalid type: floating point `1.5`, expected u8"},
    {"write_file_to_path", R"({"path":"@","bytes":[2.0]})",
     "invalid args `bytes` for command `write_file_to_path`: invalid type: floating point `2.0`, expected u8"},
    {"write_file_to_path", R"({"path":"@","bytes":["a\"b\n"]})",
     "invalid args `bytes` for command `write_file_to_path`: invalid type: string \"a\\\"b\\n\", expected u8"},
    {"write_file_to_path", R"({"path":"@","bytes":[null]})",
     "invalid args `bytes` for command `write_file_to_path`: invalid type: null, expected u8"},
    {"write_file_to_path", R"({"path":"@","bytes":"abc"})",
     "invalid args `bytes` for command `write_file_to_path`: invalid type: string \"abc\", expected a sequence"},
    {"write_file_to_path", R"({"path":"@","bytes":null})",
     "invalid args `bytes` for command `write_file_to_path`: invalid type: null, expected a sequence"},
    {"write_file_to_path", R"({"path":"@","bytes":{}})",
     "invalid args `bytes` for command `write_file_to_path`: invalid type: a map, expected a sequence"},
    {"read_image_file", nullptr,
     "invalid args `documentPath` for command `read_image_file`: command read_image_file expected a value for key "
     "documentPath but the IPC call used a bytes payload"},
    {"read_image_file", R"({"documentPath":5,"imagePath":7})",
     "invalid args `documentPath` for command `read_image_file`: invalid type: integer `5`, expected a string"},
    {"read_image_file", R"({"currentFolder":false,"imagePath":"p.png"})",
     "invalid args `currentFolder` for command `read_image_file`: invalid type: boolean `false`, expected a string"},
    {"read_image_file", R"({"documentPath":null,"currentFolder":null,"imagePath":null})",
     "invalid args `imagePath` for command `read_image_file`: invalid type: null, expected a string"},
    {"read_image_file", R"({})",
     "invalid args `imagePath` for command `read_image_file`: command read_image_file missing required key imagePath"},
    {"open_file_dialog", nullptr,
     "invalid args `initialDirectory` for command `open_file_dialog`: command open_file_dialog expected a value for "
     "key initialDirectory but the IPC call used a bytes payload"},
    {"open_file_dialog", R"({"initialDirectory":5})",
     "invalid args `initialDirectory` for command `open_file_dialog`: invalid type: integer `5`, expected a string"},
    {"save_file_dialog", R"({"fileName":["a"]})",
     "invalid args `fileName` for command `save_file_dialog`: invalid type: a sequence, expected a string"},
    {"save_file_dialog", R"({"initialDirectory":{},"fileName":1})",
     "invalid args `initialDirectory` for command `save_file_dialog`: invalid type: a map, expected a string"},
    {"select_folder_dialog", R"({"initialDirectory":true})",
     "invalid args `initialDirectory` for command `select_folder_dialog`: invalid type: boolean `true`, expected a "
     "string"},
    {"select_folder_dialog", nullptr,
     "invalid args `initialDirectory` for command `select_folder_dialog`: command select_folder_dialog expected a "
     "value for key initialDirectory but the IPC call used a bytes payload"},
    {"search_folder", R"({"scope":"documents","customExtensions":[],"recursive":true})",
     "invalid args `folder` for command `search_folder`: command search_folder missing required key folder"},
    {"search_folder", nullptr,
     "invalid args `folder` for command `search_folder`: command search_folder expected a value for key folder but "
     "the IPC call used a bytes payload"},
    {"search_folder", R"({"folder":"/tmp","query":"x","scope":"documents","recursive":true})",
     "invalid args `customExtensions` for command `search_folder`: command search_folder missing required key "
     "customExtensions"},
    {"search_folder", R"({"folder":"/tmp","query":"x","scope":"all-text","recursive":true})",
     "invalid args `customExtensions` for command `search_folder`: command search_folder missing required key "
     "customExtensions"},
    {"search_folder",
     R"({"folder":"/tmp","query":"x","scope":"custom","customExtensions":["md",5],"recursive":true})",
     "invalid args `customExtensions` for command `search_folder`: invalid type: integer `5`, expected a string"},
    {"search_folder",
     R"({"folder":"/tmp","query":"x","scope":"custom","customExtensions":"md","recursive":true})",
     "invalid args `customExtensions` for command `search_folder`: invalid type: string \"md\", expected a sequence"},
    {"search_folder",
     R"({"folder":"/tmp","query":"x","scope":"documents","customExtensions":[],"recursive":"true"})",
     "invalid args `recursive` for command `search_folder`: invalid type: string \"true\", expected a boolean"},
    {"search_folder",
     R"({"folder":"/tmp","query":"x","scope":"documents","customExtensions":[],"recursive":1})",
     "invalid args `recursive` for command `search_folder`: invalid type: integer `1`, expected a boolean"},
    {"search_folder", R"({"folder":"/tmp","query":"x","scope":"documents","customExtensions":[]})",
     "invalid args `recursive` for command `search_folder`: command search_folder missing required key recursive"},
    {"search_folder", R"({"folder":"/tmp","scope":5})",
     "invalid args `query` for command `search_folder`: command search_folder missing required key query"},
    {"search_folder", R"({"folder":"/tmp","query":"x","scope":null})",
     "invalid args `scope` for command `search_folder`: invalid type: null, expected a string"},
    // Values no JSON reader holds (integers beyond 64 bits, lone surrogates)
    // are named with their key, in reading order, first failing element first.
    {"write_file_to_path", R"({"path":"@","bytes":[1,18446744073709551616]})",
     "invalid args `bytes` for command `write_file_to_path`: invalid value: integer `18446744073709551616`, expected "
     "u8"},
    {"write_file_to_path", R"({"path":"@","bytes":[ -9223372036854775809 ]})",
     "invalid args `bytes` for command `write_file_to_path`: invalid value: integer `-9223372036854775809`, expected "
     "u8"},
    {"write_file_to_path", R"({"path":"@","bytes":[1,300,123456789012345678901234567890]})",
     "invalid args `bytes` for command `write_file_to_path`: invalid value: integer `300`, expected u8"},
    {"write_file_to_path", R"({"path":"@","bytes":[2.5,123456789012345678901234567890]})",
     "invalid args `bytes` for command `write_file_to_path`: invalid type: floating point `2.5`, expected u8"},
    {"write_file_to_path", R"({"path":"@","bytes":18446744073709551616})",
     "invalid args `bytes` for command `write_file_to_path`: invalid type: integer `18446744073709551616`, expected "
     "a sequence"},
    {"write_file_to_path", R"({"path":"@","bytes":["\ud800"]})",
     "invalid args `bytes` for command `write_file_to_path`: invalid type: string \"\\u{d800}\", expected u8"},
    {"write_file_to_path", R"({"bytes":[18446744073709551616],"path":"x\ud800"})",
     "invalid args `path` for command `write_file_to_path`: invalid value: string \"x\\u{d800}\", expected a string "
     "without lone surrogates"},
    {"read_file_from_path", R"({"path":"a\udc00\n\ud83d\ude00\ud800"})",
     "invalid args `path` for command `read_file_from_path`: invalid value: string \"a\\u{dc00}\\n😀\\u{d800}\", "
     "expected a string without lone surrogates"},
    {"read_file_from_path", R"({"path":[{"a":"\ud800"}]})",
     "invalid args `path` for command `read_file_from_path`: invalid type: a sequence, expected a string"},
    {"read_image_file", R"({"documentPath":"\ud800","imagePath":"p.png"})",
     "invalid args `documentPath` for command `read_image_file`: invalid value: string \"\\u{d800}\", expected a "
     "string without lone surrogates"},
    {"search_folder", R"({"folder":"/tmp","query":"x","scope":"custom","customExtensions":["md","\udbff"]})",
     "invalid args `customExtensions` for command `search_folder`: invalid value: string \"\\u{dbff}\", expected a "
     "string without lone surrogates"},
    {"search_folder", R"({"folder":"/tmp","query":"x","scope":"custom","customExtensions":[5,"\udbff"]})",
     "invalid args `customExtensions` for command `search_folder`: invalid type: integer `5`, expected a string"},
    {"search_folder",
     R"({"folder":"/tmp","query":"x","scope":"documents","customExtensions":[],"recursive":99999999999999999999})",
     "invalid args `recursive` for command `search_folder`: invalid type: integer `99999999999999999999`, expected a "
     "boolean"},
    // Not strict JSON (RFC 8259) inside a member: refused under that member's
    // key, with no raw byte that is not UTF-8 in the text.
    {"write_file_to_path", R"({"path":"@","bytes":[07,2]})",
     "invalid args `bytes` for command `write_file_to_path`: malformed JSON: number `07`"},
    {"write_file_to_path", R"({"path":"@","bytes":[071.255,18446744073709551616]})",
     "invalid args `bytes` for command `write_file_to_path`: malformed JSON: number `071.255`"},
    {"write_file_to_path", R"({"path":"@","bytes":[1,-01]})",
     "invalid args `bytes` for command `write_file_to_path`: malformed JSON: number `-01`"},
    {"write_file_to_path", R"({"path":"@","bytes":[1.,2]})",
     "invalid args `bytes` for command `write_file_to_path`: malformed JSON: number `1.`"},
    {"write_file_to_path", R"({"path":"@","bytes":[2e]})",
     "invalid args `bytes` for command `write_file_to_path`: malformed JSON: number `2e`"},
    {"write_file_to_path", "{\"path\":\"a\xff\xfe\",\"bytes\":[]}",
     "invalid args `path` for command `write_file_to_path`: malformed JSON: invalid UTF-8 in a string"},
    {"read_file_from_path", "{\"path\":\"a\\ud800\xc3\"}",
     "invalid args `path` for command `read_file_from_path`: malformed JSON: invalid UTF-8 in a string"},
    {"read_file_from_path", "{\"path\":\"a\tb\"}",
     "invalid args `path` for command `read_file_from_path`: malformed JSON: control character U+0009 in a string"},
    {"read_file_from_path", R"({"path":"a\xb"})",
     "invalid args `path` for command `read_file_from_path`: malformed JSON: invalid escape in a string"},
    {"read_image_file", R"({"documentPath":"\u12","imagePath":"p.png"})",
     "invalid args `documentPath` for command `read_image_file`: malformed JSON: invalid escape in a string"},
    {"search_folder",
     R"({"folder":"/tmp","query":"x","scope":"documents","customExtensions":[],"recursive":01})",
     "invalid args `recursive` for command `search_folder`: malformed JSON: number `01`"},
    // malformed in another way as well: still a payload without keys
    {"read_file_from_path", R"({"path":"\ud800",})",
     "invalid args `path` for command `read_file_from_path`: command read_file_from_path missing required key path"},
};

class DispatcherRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(DispatcherRefusal, AnswersTheRefusalTextAndRunsNothing) {
  const Refusal& c = GetParam();
  // "@" stands for a file that must not come into being
  const fs::path victim = fs::temp_directory_path() / ("velnor-refused-" + std::to_string(::getpid()));
  fs::remove(victim);
  std::string payload = c.payload ? c.payload : "";
  if (auto at = payload.find('@'); at != std::string::npos) payload.replace(at, 1, victim.string());
  const Result r = call(c.name, c.payload ? fw::Payload(payload) : raw());
  EXPECT_TRUE(r.handled);
  EXPECT_EQ(r.answers, 1);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text, c.error);
  EXPECT_EQ(text::utf8_lossy(r.text), r.text) << "a refusal that is not UTF-8";
  EXPECT_FALSE(fs::exists(victim));
}

INSTANTIATE_TEST_SUITE_P(Table, DispatcherRefusal, ::testing::ValuesIn(kRefusals));

TEST(Dispatcher, UnholdableValuesUnderKeysNotReadLetTheCommandRun) {
  // Only a key the command reads can refuse it; of two equal keys the first counts.
  const std::string missing = (fs::temp_directory_path() / "velnor-no-such-file").string();
  for (const std::string& payload :
       {R"({"extra":"\ud800","path":")" + missing + R"(","n":[18446744073709551616]})",
        R"({"path":")" + missing + R"(","path":"\ud800"})", R"({"\udc00":1,"path":")" + missing + R"("})"}) {
    const Result r = call("read_file_from_path", payload);
    EXPECT_TRUE(r.handled);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "No such file or directory (os error 2)") << payload;
  }
}

TEST(Dispatcher, OptionalStringsAbsentOrNullRunTheCommand) {
  // imagePath of white space only: the command itself answers, so it ran
  for (const char* payload :
       {R"({"imagePath":"  "})", R"({"documentPath":null,"currentFolder":null,"imagePath":"\t"})",
        R"({"DocumentPath":5,"CurrentFolder":[],"imagePath":"　"})"}) {
    const Result r = call("read_image_file", std::string(payload));
    EXPECT_TRUE(r.handled);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "画像パスが空です。") << payload;
  }
}

TEST(Dispatcher, CommandsWithoutArgumentsIgnoreThePayload) {
  for (fw::Payload payload : {fw::Payload(raw()), fw::Payload(std::string(R"({"mode":5})")),
                              fw::Payload(std::string("nonsense"))}) {
    const Result mode = call("get_startup_mode", payload);
    EXPECT_TRUE(mode.handled);
    EXPECT_EQ(mode.answers, 1);
    EXPECT_TRUE(mode.ok);
    EXPECT_EQ(mode.text, "\"normal\"");  // this test program runs without switches
    const Result file = call("get_startup_file_path", payload);
    EXPECT_TRUE(file.ok);
    EXPECT_TRUE(nlohmann::json::parse(file.text).is_null() || nlohmann::json::parse(file.text).is_string());
  }
}

TEST(Dispatcher, WriteAndReadRoundTripThroughTheBridge) {
  const fs::path dir = fs::temp_directory_path() / ("velnor-dispatch-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "a \"b\".md").string();
  const std::string path_json = nlohmann::json(file).dump();

  Result w = call("write_file_to_path", std::string(R"({"bytes":[0,10,255,130],"path":)" + path_json + "}"));
  EXPECT_TRUE(w.ok) << w.text;
  EXPECT_EQ(w.text, "null");

  Result r = call("read_file_from_path", std::string(R"({"path":)" + path_json + R"(,"extra":1})"));
  ASSERT_TRUE(r.ok) << r.text;
  const auto doc = nlohmann::json::parse(r.text);
  EXPECT_EQ(doc["path"], fs::canonical(file).string());
  EXPECT_EQ(doc["name"], "a \"b\".md");
  EXPECT_EQ(doc["folder"], fs::canonical(dir).string());
  EXPECT_EQ(doc["base64"], "AAr/gg==");      // the page receives it as `bytes` (framework/gtk/rules.hpp)
  EXPECT_EQ(r.text.find("{\"path\":"), 0u);  // key order is checked on the text
  EXPECT_LT(r.text.find("\"name\":"), r.text.find("\"folder\":"));
  EXPECT_LT(r.text.find("\"folder\":"), r.text.find("\"base64\":"));

  // an empty array is accepted and empties the file
  w = call("write_file_to_path", std::string(R"({"path":)" + path_json + R"(,"bytes":[]})"));
  EXPECT_TRUE(w.ok);
  EXPECT_EQ(fs::file_size(file), 0u);

  // the command's own failure passes unchanged
  r = call("read_file_from_path",
           std::string(R"({"path":)" + nlohmann::json((dir / "missing").string()).dump() + "}"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text, "No such file or directory (os error 2)");
  fs::remove_all(dir);
}

TEST(Dispatcher, ByteListsBeyondTheReadersSavedCountArriveWhole) {
  // the JSON reader stops counting array elements at 2^24 - 1
  const fs::path dir = fs::temp_directory_path() / ("velnor-dispatch-big-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "big.md").string();
  constexpr std::size_t kCount = (1u << 24) + 5;
  std::string payload = R"({"path":)" + nlohmann::json(file).dump() + R"(,"bytes":[)";
  payload.reserve(payload.size() + 2 * kCount + 2);
  for (std::size_t i = 0; i < kCount; ++i) {
    payload += i + 1 < kCount ? "7," : "9";
  }
  payload += "]}";
  const Result w = call("write_file_to_path", std::move(payload));
  EXPECT_TRUE(w.ok) << w.text;
  EXPECT_EQ(fs::file_size(file), kCount);
  std::ifstream in(file, std::ios::binary);
  in.seekg(-2, std::ios::end);
  EXPECT_EQ(in.get(), 7);
  EXPECT_EQ(in.get(), 9);
  fs::remove_all(dir);
}

TEST(Dispatcher, SearchFolderAcceptsAnEmptyExtensionList) {
  const fs::path dir = fs::temp_directory_path() / ("velnor-dispatch-s-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const Result r =
      call("search_folder",
           std::string(R"({"folder":)" + nlohmann::json(dir.string()).dump() +
                       R"(,"query":"x","scope":"documents","customExtensions":[],"recursive":false})"));
  EXPECT_TRUE(r.handled);
  EXPECT_EQ(r.answers, 1);
  EXPECT_EQ(r.text.rfind("invalid args", 0), std::string::npos) << r.text;
  fs::remove_all(dir);
}

TEST(Dispatcher, ACallBuiltInPlaceIsAnsweredOnceOrNotTaken) {
  int answers = 0;
  std::string text;
  fw::Call read{"read_file_from_path", std::string("{}"), fw::Responder([&](bool, std::string t) {
                  ++answers;
                  text = std::move(t);
                })};
  EXPECT_TRUE(dispatch_command(read));
  EXPECT_EQ(answers, 1);
  EXPECT_NE(text.find("missing required key path"), std::string::npos);
  fw::Call unknown{"nope", std::string("{}"), fw::Responder([&](bool, std::string) { ++answers; })};
  EXPECT_FALSE(dispatch_command(unknown));
  EXPECT_EQ(answers, 1);
}

}  // namespace
}  // namespace velnor::host
