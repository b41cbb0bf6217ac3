#pragma once
// The host's own JSON writer and the answer of the command bridge. Compact,
// fixed key order, only the quotation mark, the backslash and the control
// characters escaped (lower-case hex); everything else, non-ASCII, "/" and
// U+007F included, is written unchanged. A byte buffer alone is a decimal
// array; the bytes of a FileDoc or ImageData are its last member, "base64",
// one string of standard base64 with padding, which the framework hands to the
// page as a typed array under the name "bytes" (framework/gtk/rules.hpp).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/call.hpp"
#include "host/commands.hpp"
#include "host/records.hpp"

namespace velnor::host {

// Each appends one JSON value to `out`.
void write_json(std::string& out, std::string_view text);
void write_json(std::string& out, std::span<const std::uint8_t> bytes);
inline void write_json(std::string& out, const std::vector<std::uint8_t>& bytes) {
  write_json(out, std::span<const std::uint8_t>(bytes));
}
void write_json(std::string& out, std::uint64_t value);
void write_base64(std::string& out, std::span<const std::uint8_t> bytes);  // a JSON string
void write_json(std::string& out, Nothing);                                // null
void write_json(std::string& out, const FileDoc& doc);
void write_json(std::string& out, const SearchHit& hit);
void write_json(std::string& out, const ImageData& image);

// The value, or null when absent.
template <class T>
void write_json(std::string& out, const std::optional<T>& value) {
  if (value)
    write_json(out, *value);
  else
    write_json(out, Nothing{});
}

// An array of records ("[]" when empty).
template <class T>
void write_json(std::string& out, const std::vector<T>& list) {
  out.push_back('[');
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out.push_back(',');
    write_json(out, list[i]);
  }
  out.push_back(']');
}

// One whole answer: a fresh buffer (room for 128 bytes, grown as needed)
// holding the value. Taken by value, so a record and its buffers are released
// as soon as the text is written.
template <class T>
std::string answer_json(T value) {
  std::string out;
  out.reserve(128);
  write_json(out, value);
  return out;
}

// Answers the call exactly once: resolved with the value's JSON text, or
// rejected with the error's text. This is the one place a command's error
// becomes text.
template <class T>
void answer(fw::Responder& responder, Outcome<T> outcome) {
  if (!outcome) return responder.reject(platform::io_error_text(std::move(outcome.error())));
  std::string json = answer_json(std::move(*outcome));  // the record is gone before the answer goes
  responder.resolve(std::move(json));
}

// The same for a command that cannot fail.
template <class T>
void answer(fw::Responder& responder, T value) {
  std::string json = answer_json(std::move(value));
  responder.resolve(std::move(json));
}

}  // namespace velnor::host
