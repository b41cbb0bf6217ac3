// The command table: the eleven names, the keys each one reads and the
// reading rules for each kind of argument. Everything a command does lives
// in its own file.
#include "host/dispatcher.hpp"

#include <simdjson.h>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "host/commands.hpp"
#include "host/json_writer.hpp"
#include "text/utf8.hpp"

namespace velnor::host {

namespace {

namespace dom = simdjson::dom;
using namespace std::string_view_literals;

// Escapes a found string as JSON readers usually do in their messages.
void append_debug_escaped(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      // a refusal never carries bytes that are not UTF-8
      const text::Utf8Step step = text::decode_utf8(text, i);
      if (step.well_formed) {
        out.append(text.substr(i, step.length));
      } else {
        for (std::size_t k = 0; k < step.length; ++k) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(text[i + k]));
          out.append(buf);
        }
      }
      i += step.length - 1;
      continue;
    }
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\0':
        out.append("\\0");
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out.append(buf);
        } else {
          out.push_back(ch);
        }
    }
  }
}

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

// The reader refuses a whole payload that holds a value it cannot represent:
// an integer beyond 64 bits, or a string with a lone surrogate escape (no
// UTF-8 text holds one). So that the refusal can name the argument that
// holds it, such a payload is scanned here: each top-level member whose value
// holds one is set aside as written and replaced by null for the reader.
// Only payloads the reader has refused come here.
class UnholdableScan {
 public:
  enum class Kind { malformed, array, object, integer, string, other };

  // One value as written, and what the scan found in it.
  struct Value {
    Kind kind = Kind::malformed;
    std::size_t begin = 0, end = 0;
    bool unholdable = false;  // the value is, or holds, one
    std::string shown;        // integer: its digits; string: its text escaped for a message
    std::string bad;          // the first thing in it that is not strict JSON (RFC 8259)
  };

  explicit UnholdableScan(std::string_view text) : text_(text) {}

  Value value(int depth = 0) {
    Value v;
    space();
    v.begin = pos_;
    if (pos_ >= text_.size() || depth > 1024) return v;
    const char c = text_[pos_];
    if (c == '"') {
      bool lone = false;
      if (!string(&v.shown, nullptr, lone, &v.bad)) return v;
      v.kind = Kind::string;
      v.unholdable = lone;
    } else if (c == '[' || c == '{') {
      ++pos_;
      const bool object = c == '{';
      space();
      if (pos_ < text_.size() && text_[pos_] == (object ? '}' : ']')) {
        ++pos_;
      } else {
        for (;;) {
          if (object) {
            space();
            bool lone = false;
            if (pos_ >= text_.size() || text_[pos_] != '"' || !string(nullptr, nullptr, lone, &v.bad))
              return v;
            v.unholdable |= lone;
            space();
            if (pos_ >= text_.size() || text_[pos_++] != ':') return v;
          }
          Value element = value(depth + 1);
          if (element.kind == Kind::malformed) return v;
          v.unholdable |= element.unholdable;
          if (v.bad.empty()) v.bad = std::move(element.bad);
          space();
          if (pos_ >= text_.size()) return v;
          const char next = text_[pos_++];
          if (next == (object ? '}' : ']')) break;
          if (next != ',') return v;
        }
      }
      v.kind = object ? Kind::object : Kind::array;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      const std::size_t start = pos_;
      if (c == '-') ++pos_;
      bool integer = true;
      while (pos_ < text_.size() &&
             std::string_view("0123456789.eE+-").find(text_[pos_]) != std::string_view::npos) {
        if (text_[pos_] == '.' || text_[pos_] == 'e' || text_[pos_] == 'E') integer = false;
        ++pos_;
      }
      v.kind = integer ? Kind::integer : Kind::other;
      v.shown = std::string(text_.substr(start, pos_ - start));
      if (!strict_number(v.shown)) {
        v.bad = "number `" + v.shown + "`";
        v.kind = Kind::other;
      }
      v.unholdable = v.kind == Kind::integer && beyond_64_bits(v.shown);
    } else {
      for (std::string_view word : {"true", "false", "null"}) {
        if (text_.substr(pos_, word.size()) == word) {
          pos_ += word.size();
          v.kind = Kind::other;
          break;
        }
      }
      if (v.kind == Kind::malformed) return v;
    }
    v.end = pos_;
    return v;
  }

  // The members of a top-level object: the first value of each key that
  // holds something unholdable, and the payload with every such value
  // replaced by null (and every unholdable key by one no command reads).
  bool object(std::unordered_map<std::string, std::string>& set_aside,
              std::unordered_map<std::string, std::string>& malformed, std::string& repaired) {
    space();
    if (pos_ >= text_.size() || text_[pos_] != '{') return false;
    std::unordered_set<std::string> seen;
    std::size_t copied = 0;
    ++pos_;
    space();
    if (pos_ < text_.size() && text_[pos_] == '}') return false;  // nothing to set aside
    for (;;) {
      space();
      const std::size_t key_begin = pos_;
      std::string key;
      bool lone = false;
      std::string bad_key;
      if (pos_ >= text_.size() || text_[pos_] != '"' || !string(nullptr, &key, lone, &bad_key)) return false;
      // a key no command reads, as far as the reader is concerned
      lone |= !bad_key.empty();
      if (lone) {
        repaired.append(text_.substr(copied, key_begin - copied));
        repaired.append("\"\\ufffd\"");
        copied = pos_;
      }
      space();
      if (pos_ >= text_.size() || text_[pos_++] != ':') return false;
      Value v = value(1);
      if (v.kind == Kind::malformed) return false;
      const bool first = !lone && seen.insert(key).second;
      if (v.unholdable || !v.bad.empty()) {
        if (first) set_aside.emplace(key, std::string(text_.substr(v.begin, v.end - v.begin)));
        if (first && !v.bad.empty()) malformed.emplace(key, v.bad);
        repaired.append(text_.substr(copied, v.begin - copied));
        repaired.append("null");
        copied = v.end;
      }
      space();
      if (pos_ >= text_.size()) return false;
      const char next = text_[pos_++];
      if (next == '}') break;
      if (next != ',') return false;
    }
    repaired.append(text_.substr(copied));
    return true;
  }

  // In the array `text_` holds: the first element that is or holds an
  // unholdable value, and the text of the elements before it.
  std::optional<Value> first_unholdable_element(std::string_view& before) {
    space();
    if (pos_ >= text_.size() || text_[pos_++] != '[') return std::nullopt;
    const std::size_t begin = pos_;
    std::size_t end = begin;
    for (;;) {
      Value v = value(1);
      if (v.kind == Kind::malformed) return std::nullopt;
      if (v.unholdable) {
        before = text_.substr(begin, end - begin);
        return v;
      }
      end = v.end;
      space();
      if (pos_ >= text_.size() || text_[pos_++] != ',') return std::nullopt;
    }
  }

 private:
  void space() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }

  static bool beyond_64_bits(std::string_view number) {
    const bool negative = number.front() == '-';
    if (negative) number.remove_prefix(1);
    while (number.size() > 1 && number.front() == '0') number.remove_prefix(1);
    const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
    return number.size() > limit.size() || (number.size() == limit.size() && number > limit);
  }

  // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
  static bool strict_number(std::string_view n) {
    std::size_t i = 0;
    auto digits = [&] {
      const std::size_t from = i;
      while (i < n.size() && n[i] >= '0' && n[i] <= '9') ++i;
      return i - from;
    };
    if (i < n.size() && n[i] == '-') ++i;
    if (i < n.size() && n[i] == '0') {
      ++i;
    } else if (digits() == 0) {
      return false;
    }
    if (i < n.size() && n[i] == '.') {
      ++i;
      if (digits() == 0) return false;
    }
    if (i < n.size() && (n[i] == 'e' || n[i] == 'E')) {
      ++i;
      if (i < n.size() && (n[i] == '+' || n[i] == '-')) ++i;
      if (digits() == 0) return false;
    }
    return i == n.size();
  }

  static void append_utf8(std::string& out, std::uint32_t cp) {
    char buf[4];
    out.append(buf, text::put_utf8(buf, cp));
  }

  bool hex4(std::uint32_t& out) {
    if (pos_ + 4 > text_.size()) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[pos_++];
      out <<= 4;
      if (h >= '0' && h <= '9')
        out |= static_cast<std::uint32_t>(h - '0');
      else if (h >= 'a' && h <= 'f')
        out |= static_cast<std::uint32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F')
        out |= static_cast<std::uint32_t>(h - 'A' + 10);
      else
        return false;
    }
    return true;
  }

  // A string token at pos_: `shown` gets it escaped for a message, each lone
  // surrogate as \u{d800}; `text` gets it as UTF-8, each lone surrogate as
  // U+FFFD; `lone` tells whether there was one.
  bool string(std::string* shown, std::string* text, bool& lone, std::string* bad) {
    ++pos_;
    auto malformed = [&](std::string what) {
      if (bad && bad->empty()) *bad = std::move(what);
    };
    std::string piece;
    auto flush = [&] {
      if (shown) append_debug_escaped(*shown, piece);
      if (text) text->append(piece);
      piece.clear();
    };
    auto lone_surrogate = [&](std::uint32_t unit) {
      flush();
      lone = true;
      if (shown) {
        char buf[12];
        std::snprintf(buf, sizeof buf, "\\u{%x}", unit);
        shown->append(buf);
      }
      if (text) append_utf8(*text, 0xFFFD);
    };
    if (shown) shown->push_back('"');
    for (;;) {
      if (pos_ >= text_.size()) return false;
      const char c = text_[pos_++];
      if (c == '"') break;
      if (static_cast<unsigned char>(c) < 0x20) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "control character U+%04X in a string", static_cast<unsigned char>(c));
        malformed(buf);
      }
      if (static_cast<unsigned char>(c) >= 0x80) {
        const text::Utf8Step step = text::decode_utf8(text_, pos_ - 1);
        if (!step.well_formed) malformed("invalid UTF-8 in a string");
        piece.append(text_.substr(pos_ - 1, step.length));
        pos_ += step.length - 1;
        continue;
      }
      if (c != '\\') {
        piece.push_back(c);
        continue;
      }
      if (pos_ >= text_.size()) return false;
      const char e = text_[pos_++];
      switch (e) {
        case '"':
          piece.push_back('"');
          break;
        case '\\':
          piece.push_back('\\');
          break;
        case '/':
          piece.push_back('/');
          break;
        case 'b':
          piece.push_back('\b');
          break;
        case 'f':
          piece.push_back('\f');
          break;
        case 'n':
          piece.push_back('\n');
          break;
        case 'r':
          piece.push_back('\r');
          break;
        case 't':
          piece.push_back('\t');
          break;
        case 'u': {
          std::uint32_t unit;
          if (const std::size_t at = pos_; !hex4(unit)) {
            pos_ = at;
            malformed("invalid escape in a string");
            break;
          }
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            const std::size_t after = pos_;
            std::uint32_t low;
            if (pos_ + 1 < text_.size() && text_[pos_] == '\\' && text_[pos_ + 1] == 'u' &&
                (pos_ += 2, hex4(low)) && low >= 0xDC00 && low <= 0xDFFF) {
              append_utf8(piece, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            } else {
              pos_ = after;
              lone_surrogate(unit);
            }
          } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            lone_surrogate(unit);
          } else {
            append_utf8(piece, unit);
          }
          break;
        }
        default:
          // the escape's character is kept, so the string still ends where it does
          malformed("invalid escape in a string");
          break;
      }
    }
    flush();
    if (shown) shown->push_back('"');
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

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
