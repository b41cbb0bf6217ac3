#pragma once
// The JSON reader refuses a whole payload that holds a value it cannot
// represent: an integer beyond 64 bits, or a string with a lone surrogate
// escape (no UTF-8 text holds one). So that the refusal can name the argument
// that holds it, such a payload is scanned here: each top-level member whose
// value holds one is set aside as written and replaced by null for the reader.
// Only payloads the reader has refused come here.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velnor::host {

// Escapes a found string as JSON readers usually do in their messages.
void append_debug_escaped(std::string& out, std::string_view text);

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

  Value value(int depth = 0);

  // The members of a top-level object: the first value of each key that
  // holds something unholdable, and the payload with every such value
  // replaced by null (and every unholdable key by one no command reads).
  bool object(std::unordered_map<std::string, std::string>& set_aside,
              std::unordered_map<std::string, std::string>& malformed, std::string& repaired);

  // In the array `text_` holds: the first element that is or holds an
  // unholdable value, and the text of the elements before it.
  std::optional<Value> first_unholdable_element(std::string_view& before);

 private:
  void space();
  bool hex4(std::uint32_t& out);
  // A string token at pos_: `shown` gets it escaped for a message, each lone
  // surrogate as \u{d800}; `text` gets it as UTF-8, each lone surrogate as
  // U+FFFD; `lone` tells whether there was one.
  bool string(std::string* shown, std::string* text, bool& lone, std::string* bad);

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace velnor::host
