// The command table: the eleven names, the keys each one reads and the
// reading rules for each kind of argument. Everything a command does lives
// in its own file.
#include "host/dispatcher.hpp"

#include <simdjson.h>
#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <tuple>
#include <type_traits>
#include <unordered_map>

#include "host/commands.hpp"
#include "host/json_scan.hpp"
#include "host/json_writer.hpp"

namespace velnor::host {

namespace {

namespace dom = simdjson::dom;
using namespace std::string_view_literals;

void append_debug_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  append_debug_escaped(out, text);
  out.push_back('"');
}

// Shortest text that reads back to the same double, never in exponent form,
// with ".0" on whole numbers.
std::string describe_float(double value) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string text(buf, r.ptr);
  if (text.find('.') == std::string::npos && text.find_first_of("ni") == std::string::npos) text += ".0";
  return text;
}

// "string \"abc\"", "integer `5`", "floating point `1.5`", "boolean `true`",
// "null", "a sequence", "a map".
std::string describe(dom::element value) {
  switch (value.type()) {
    case dom::element_type::STRING: {
      std::string out = "string ";
      append_debug_quoted(out, value.get_string().value_unsafe());
      return out;
    }
    case dom::element_type::BOOL:
      return value.get_bool().value_unsafe() ? "boolean `true`" : "boolean `false`";
    case dom::element_type::INT64:
      return "integer `" + std::to_string(value.get_int64().value_unsafe()) + "`";
    case dom::element_type::UINT64:
      return "integer `" + std::to_string(value.get_uint64().value_unsafe()) + "`";
    case dom::element_type::DOUBLE:
      return "floating point `" + describe_float(value.get_double().value_unsafe()) + "`";
    case dom::element_type::NULL_VALUE:
      return "null";
    case dom::element_type::ARRAY:
      return "a sequence";
    case dom::element_type::OBJECT:
      return "a map";
  }
  return "a value";
}

std::string type_reason(dom::element found, std::string_view expected) {
  std::string reason = "invalid type: " + describe(found) + ", expected ";
  reason += expected;
  return reason;
}

std::string u8_range_reason(std::string_view number) {
  std::string reason = "invalid value: integer `";
  reason += number;
  reason += "`, expected u8";
  return reason;
}

// The arguments of one call, parsed on first use. A payload that is not a
// JSON object (or not JSON at all) counts as an object without keys.
class Arguments {
 public:
  Arguments(std::string_view command, const fw::Payload& payload) : command_(command), payload_(payload) {}

  std::expected<std::string, std::string> string(std::string_view key) {
    auto found = required(key, Want::string);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!found->is_string()) return refuse(key, type_reason(*found, "a string"));
    return std::string(found->get_string().value_unsafe());
  }

  std::expected<std::optional<std::string>, std::string> optional_string(std::string_view key) {
    if (is_raw()) return refuse(key, raw_reason(key));
    auto found = lookup(key);
    if (auto bad = malformed_.find(std::string(key)); bad != malformed_.end())
      return refuse(key, "malformed JSON: " + bad->second);
    if (const std::string* aside = set_aside(key))
      return refuse(key, unholdable_reason(*aside, Want::string));
    if (!found || found->is_null()) return std::optional<std::string>();
    if (!found->is_string()) return refuse(key, type_reason(*found, "a string"));
    return std::optional<std::string>(std::string(found->get_string().value_unsafe()));
  }

  std::expected<bool, std::string> boolean(std::string_view key) {
    auto found = required(key, Want::boolean);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!found->is_bool()) return refuse(key, type_reason(*found, "a boolean"));
    return found->get_bool().value_unsafe();
  }

  std::expected<std::vector<std::string>, std::string> string_list(std::string_view key) {
    auto found = required(key, Want::string_list);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!found->is_array()) return refuse(key, type_reason(*found, "a sequence"));
    const dom::array list = found->get_array().value_unsafe();
    std::vector<std::string> values;
    values.reserve(list.size());
    for (const dom::element element : list) {
      if (!element.is_string()) return refuse(key, type_reason(element, "a string"));
      values.emplace_back(element.get_string().value_unsafe());
    }
    return values;
  }

  // The hot one: a whole document arrives as one array of numbers.
  std::expected<std::vector<std::uint8_t>, std::string> byte_list(std::string_view key) {
    auto found = required(key, Want::byte_list);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!found->is_array()) return refuse(key, type_reason(*found, "a sequence"));
    const dom::array list = found->get_array().value_unsafe();
    std::size_t count = list.size();
    if (count >= 0xFFFFFF) {  // the reader's count saturates there: count them
      count = 0;
      for ([[maybe_unused]] const dom::element element : list) ++count;
    }
    std::vector<std::uint8_t> bytes(count);
    std::size_t i = 0;
    for (const dom::element element : list) {
      switch (element.type()) {
        case dom::element_type::INT64: {
          const std::int64_t v = element.get_int64().value_unsafe();
          if (v < 0 || v > 255) return refuse(key, u8_range_reason(std::to_string(v)));
          bytes[i++] = static_cast<std::uint8_t>(v);
          break;
        }
        case dom::element_type::UINT64:  // beyond the signed range, so above 255
          return refuse(key, u8_range_reason(std::to_string(element.get_uint64().value_unsafe())));
        default:
          return refuse(key, type_reason(element, "u8"));
      }
    }
    return bytes;
  }

 private:
  enum class Want { string, boolean, string_list, byte_list };

  bool is_raw() const { return std::holds_alternative<fw::RawBody>(payload_); }

  const std::string* set_aside(std::string_view key) const {
    auto found = set_aside_.find(std::string(key));
    return found == set_aside_.end() ? nullptr : &found->second;
  }

  // The refusal of a value set aside by UnholdableScan, in the form of the
  // reader's own: the first element that fails, in order, for a list.
  static std::string unholdable_reason(std::string_view written, Want want) {
    using Kind = UnholdableScan::Kind;
    const bool list = want == Want::string_list || want == Want::byte_list;
    auto shown = [](const UnholdableScan::Value& v) {
      switch (v.kind) {
        case Kind::integer:
          return "integer `" + v.shown + "`";
        case Kind::string:
          return "string " + v.shown;
        case Kind::array:
          return std::string("a sequence");
        default:
          return std::string("a map");
      }
    };
    // A value that is itself unholdable, where a scalar is wanted.
    auto scalar = [&](const UnholdableScan::Value& v, std::string_view expected) {
      if (v.kind == Kind::integer && expected == "u8") return u8_range_reason(v.shown);
      if (v.kind == Kind::string && expected == "a string")
        return "invalid value: " + shown(v) + ", expected a string without lone surrogates";
      return "invalid type: " + shown(v) + ", expected " + std::string(expected);
    };
    UnholdableScan scan(written);
    const UnholdableScan::Value v = scan.value();
    if (!list) return scalar(v, want == Want::string ? "a string" : "a boolean");
    if (v.kind != Kind::array) return "invalid type: " + shown(v) + ", expected a sequence";
    const std::string_view expected = want == Want::string_list ? "a string" : "u8";
    std::string_view before;
    const std::optional<UnholdableScan::Value> first =
        UnholdableScan(written).first_unholdable_element(before);
    if (!first)
      return "invalid type: " + shown(v) + ", expected a sequence";  // not reached: an element holds it
    // The elements before it hold nothing unholdable: the reader takes them.
    simdjson::dom::parser parser;
    dom::element prefix;
    const std::string prefix_text = "[" + std::string(before) + "]";
    if (parser.parse(prefix_text).get(prefix) != simdjson::SUCCESS || !prefix.is_array())
      return scalar(*first, expected);
    const dom::array elements = prefix.get_array().value_unsafe();
    for (const dom::element element : elements) {
      if (want == Want::string_list) {
        if (!element.is_string()) return type_reason(element, expected);
      } else if (element.type() == dom::element_type::INT64) {
        const std::int64_t n = element.get_int64().value_unsafe();
        if (n < 0 || n > 255) return u8_range_reason(std::to_string(n));
      } else if (element.type() == dom::element_type::UINT64) {
        return u8_range_reason(std::to_string(element.get_uint64().value_unsafe()));
      } else {
        return type_reason(element, expected);
      }
    }
    return scalar(*first, expected);
  }

  std::string raw_reason(std::string_view key) const {
    std::string reason;
    reason.reserve(72 + command_.size() + key.size());
    reason += "command "sv;
    reason += command_;
    reason += " expected a value for key "sv;
    reason += key;
    reason += " but the IPC call used a bytes payload"sv;
    return reason;
  }

  std::unexpected<std::string> refuse(std::string_view key, std::string_view reason) const {
    std::string text;
    text.reserve(32 + key.size() + command_.size() + reason.size());
    text += "invalid args `"sv;
    text += key;
    text += "` for command `"sv;
    text += command_;
    text += "`: "sv;
    text += reason;
    return std::unexpected(std::move(text));
  }

  std::optional<dom::element> lookup(std::string_view key) {
    if (!parsed_) {
      parsed_ = true;
      const std::string& text = std::get<std::string>(payload_);
      dom::element root;
      auto parsed = parser_.parse(text).get(root);
      if (parsed != simdjson::SUCCESS) {
        if (UnholdableScan(text).object(set_aside_, malformed_, repaired_))
          parsed = parser_.parse(repaired_).get(root);
        if (parsed != simdjson::SUCCESS) {  // malformed in some other way too
          set_aside_.clear();
          malformed_.clear();
        }
      }
      if (parsed == simdjson::SUCCESS && root.is_object()) object_ = root.get_object().value_unsafe();
    }
    if (!object_) return std::nullopt;
    dom::element value;
    if ((*object_)[key].get(value) != simdjson::SUCCESS) return std::nullopt;
    return value;
  }

  std::expected<dom::element, std::string> required(std::string_view key, Want want) {
    if (is_raw()) return refuse(key, raw_reason(key));
    auto found = lookup(key);
    if (auto bad = malformed_.find(std::string(key)); bad != malformed_.end())
      return refuse(key, "malformed JSON: " + bad->second);
    if (const std::string* aside = set_aside(key)) return refuse(key, unholdable_reason(*aside, want));
    if (!found) {
      std::string reason = "command ";
      reason += command_;
      reason += " missing required key "sv;
      reason += key;
      return refuse(key, reason);
    }
    return *found;
  }

  std::string_view command_;
  const fw::Payload& payload_;
  bool parsed_ = false;
  dom::parser parser_;
  std::optional<dom::object> object_;
  std::string repaired_;
  std::unordered_map<std::string, std::string> set_aside_;  // key -> its value as written
  std::unordered_map<std::string, std::string> malformed_;  // key -> what in it is not strict JSON
};

// A key's name as a template argument.
template <std::size_t N>
struct KeyName {
  char text[N];
  constexpr KeyName(const char (&name)[N]) { std::copy_n(name, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

// The kinds of argument: what each key holds and the rule that reads it.
template <KeyName K>
struct Text {
  using Value = std::string;
  static auto read(Arguments& args) { return args.string(K.view()); }
};
template <KeyName K>
struct OptionalText {
  using Value = std::optional<std::string>;
  static auto read(Arguments& args) { return args.optional_string(K.view()); }
};
template <KeyName K>
struct Flag {
  using Value = bool;
  static auto read(Arguments& args) { return args.boolean(K.view()); }
};
template <KeyName K>
struct TextList {
  using Value = std::vector<std::string>;
  static auto read(Arguments& args) { return args.string_list(K.view()); }
};
template <KeyName K>
struct ByteList {
  using Value = std::vector<std::uint8_t>;
  static auto read(Arguments& args) { return args.byte_list(K.view()); }
};

// A command's reader: its keys in the order they are read. The first refused
// key stops the reading (its refusal goes to `refusal`); the later ones are
// never looked at.
template <class... Keys>
struct Reader {
  using Values = std::tuple<typename Keys::Value...>;

  static std::optional<Values> read(Arguments& args, std::string& refusal) {
    bool refused = false;
    [[maybe_unused]] auto take = [&]<class Key>(std::type_identity<Key>) {
      typename Key::Value value{};
      if (refused) return value;
      auto read = Key::read(args);
      if (read) {
        value = std::move(*read);
      } else {
        refused = true;
        refusal = std::move(read.error());
      }
      return value;
    };
    std::optional<Values> values{std::in_place,
                                 take(std::type_identity<Keys>{})...};  // braces: read left to right
    if (refused) return std::nullopt;
    return values;
  }
};

// One row of the command table: the name, and the row's reader, handler and
// answer tied together in `run`.
struct CommandRow {
  std::string_view name;
  void (*run)(Arguments& args, fw::Responder& responder);
};

// The row of a command: its reader takes the arguments, the handler (the
// command itself) gets them in the reader's order, and `answer` writes what
// it returns, chosen by its type.
template <class Read, auto Handler>
constexpr CommandRow row(std::string_view name) {
  return {name, [](Arguments& args, fw::Responder& responder) {
            std::string refusal;
            auto values = Read::read(args, refusal);
            if (!values) return responder.reject(std::move(refusal));
            answer(responder, std::apply(Handler, std::move(*values)));
          }};
}

constexpr CommandRow kCommands[] = {
    row<Reader<Text<"path">>, read_file_from_path>("read_file_from_path"),
    row<Reader<Text<"path">, ByteList<"bytes">, OptionalText<"expectedDigest">>, write_file_to_path>(
        "write_file_to_path"),
    row<Reader<OptionalText<"documentPath">, OptionalText<"currentFolder">, Text<"imagePath">>,
        read_image_file>("read_image_file"),
    row<Reader<OptionalText<"initialDirectory">>, open_file_dialog>("open_file_dialog"),
    row<Reader<OptionalText<"initialDirectory">, OptionalText<"fileName">>, save_file_dialog>(
        "save_file_dialog"),
    row<Reader<OptionalText<"initialDirectory">>, select_folder_dialog>("select_folder_dialog"),
    row<Reader<>, get_startup_mode>("get_startup_mode"),
    row<Reader<>, get_startup_file_path>("get_startup_file_path"),
    row<Reader<>, open_new_window>("open_new_window"),
    row<Reader<>, open_manual_window>("open_manual_window"),
    row<Reader<Text<"folder">, Text<"query">, Text<"scope">, TextList<"customExtensions">, Flag<"recursive">>,
        search_folder>("search_folder"),
};

// The eleven names differ in length or first letter, so those two pick the
// one row a name can be (checked here, when the index is built) and one
// comparison tells.
constexpr std::size_t kSlots = 32;
constexpr std::size_t slot_of(std::string_view name) {
  return name.size() % kSlots * kSlots + static_cast<unsigned char>(name.front()) % kSlots;
}

constexpr auto make_index() {
  std::array<std::uint8_t, kSlots * kSlots> index{};
  index.fill(0xFF);
  for (std::size_t i = 0; i < std::size(kCommands); ++i) {
    std::uint8_t& slot = index[slot_of(kCommands[i].name)];
    if (slot != 0xFF) throw "two command names share a slot";
    slot = static_cast<std::uint8_t>(i);
  }
  return index;
}
constexpr auto kIndex = make_index();

const CommandRow* find_command(std::string_view name) {
  if (name.empty()) return nullptr;
  const std::uint8_t i = kIndex[slot_of(name)];
  if (i == 0xFF || kCommands[i].name != name) return nullptr;
  return &kCommands[i];
}

}  // namespace

bool dispatch_command(fw::Call& call) {
  const CommandRow* command = find_command(call.name);
  if (!command) return false;
  Arguments args(call.name, call.payload);
  command->run(args, call.responder);
  return true;
}

}  // namespace velnor::host
