#pragma once
// Platform-free decisions of the GTK layer: which addresses are the program's
// own, and how one posted message splits into a command name and its payload.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/serve.hpp"

namespace velnor::fw::gtk {

// True for the origin itself and any address inside it. A plain prefix test
// would also pass "velnor://localhost.example" or "velnor://localhost:81".
inline bool is_own_origin(std::string_view uri) {
  if (!uri.starts_with(kOrigin)) return false;
  std::string_view rest = uri.substr(kOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

// The page API script posts "j" + name + "\n" + JSON text, or
// "b" + name + "\n" + base64 of a byte body (framework/page_api.cpp).
// Views into the posted text: a 10 MB document arrives as about 40 MB of JSON,
// so the body is copied only once, into the call's payload.
struct PostedCall {
  std::string_view name;
  bool bytes = false;
  std::string_view body;  // JSON text, or still base64
};

inline std::optional<PostedCall> split_posted(std::string_view text) {
  if (text.empty() || (text.front() != 'j' && text.front() != 'b')) return std::nullopt;
  std::size_t end = text.find('\n', 1);
  if (end == std::string_view::npos) return std::nullopt;
  return PostedCall{text.substr(1, end - 1), text.front() == 'b', text.substr(end + 1)};
}

// A long answer reaches the page as an array of slices of its text: of one
// very long string WebKit holds one more whole copy in the page's process
// than of many short ones. Each slice ends on a UTF-8 character boundary, so
// each is text of its own and their concatenation is the answer.
inline constexpr std::size_t kReplySlice = std::size_t{1} << 20;

inline std::vector<std::string_view> reply_slices(std::string_view text, std::size_t size = kReplySlice) {
  std::vector<std::string_view> slices;
  while (text.size() > size) {
    std::size_t end = size;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    if (end == 0) end = size;  // no boundary at all: not UTF-8, cut anywhere
    slices.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  slices.push_back(text);
  return slices;
}

// An answer that carries bytes, a FileDoc or an ImageData, is a JSON object
// whose last member is "base64": one string of standard base64
// (host/json_writer). It reaches the page as { json, base64 }: the object
// without that member as JSON text, and the base64 in slices of whole quads,
// which the page API reads into one typed array under the name "bytes". The
// base64 is about 1.3 characters a byte against 3.6 of a decimal JSON array,
// and every character of a reply is held more than once in the page's
// process while it arrives. Anything else stays JSON text.
struct BytesAnswer {
  std::string json;  // the object without its "base64" member
  std::string_view base64;
};

inline bool is_base64_text(std::string_view text) {
  if (text.size() % 4 != 0) return false;
  std::size_t end = text.size();
  if (end > 0 && text[end - 1] == '=') --end;
  if (end > 0 && text[end - 1] == '=' && end + 1 == text.size()) --end;
  for (std::size_t i = 0; i < end; ++i) {
    const char c = text[i];
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (!ok) return false;
  }
  return true;
}

inline std::optional<BytesAnswer> read_bytes_answer(std::string_view text) {
  constexpr std::string_view key = "\"base64\":\"";
  if (!text.starts_with('{') || !text.ends_with("\"}")) return std::nullopt;
  const std::string_view body = text.substr(0, text.size() - 2);
  // base64 holds no quotation mark: the last one opens the value. When that
  // one is escaped (\"), the character before it is no ':' and this is no match.
  const std::size_t quote = body.rfind('"');
  if (quote == std::string_view::npos || quote + 1 < key.size() + 1) return std::nullopt;
  const std::size_t at = quote + 1 - key.size();
  if (body.substr(at, key.size()) != key) return std::nullopt;
  // the member follows another one, or it is the object's only one
  const char before = body[at - 1];
  if (before == ',' ? at < 3 : at != 1) return std::nullopt;
  const std::string_view value = body.substr(quote + 1);
  if (!is_base64_text(value)) return std::nullopt;
  std::string json(text.substr(0, before == ',' ? at - 1 : at));
  json.push_back('}');
  return BytesAnswer{std::move(json), value};
}

// The base64 in slices of whole quads: every slice but the last is unpadded,
// so each decodes on its own. No slice at all for no bytes.
inline constexpr std::size_t kBase64Slice = kReplySlice;
static_assert(kBase64Slice % 4 == 0);

inline std::vector<std::string_view> base64_slices(std::string_view text, std::size_t size = kBase64Slice) {
  std::vector<std::string_view> slices;
  for (std::size_t at = 0; at < text.size(); at += size) slices.push_back(text.substr(at, size));
  return slices;
}

inline std::string acl_refusal(std::string_view name) {
  return "Command " + std::string(name) + " not allowed by ACL";
}
inline std::string not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

// Where the web view keeps its stored data: $XDG_DATA_HOME (else
// ~/.local/share) / the application identifier, shared by every instance.
inline std::string data_folder(std::string_view data_home, std::string_view identifier) {
  std::string out(data_home);
  if (!out.empty() && out.back() != '/') out += '/';
  out += identifier;
  return out;
}

// The page's own questions travel as prompt(message, text) whose default
// text is "velnor-question", then the index of the answer that Escape and
// Enter give, then one answer per line, in button order; the chosen answer
// comes back as the prompt's text.
struct Question {
  std::vector<std::string> answers;
  std::size_t cancel = 0;
};
inline constexpr std::string_view kQuestionMark = "velnor-question";

// The question in a prompt's default text; no answers when it is not one.
inline Question parse_question(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (lines.size() < 3 || lines[0] != kQuestionMark) return {};
  std::size_t cancel = 0;
  for (char c : lines[1]) {
    if (c < '0' || c > '9' || cancel > 1000) return {};
    cancel = cancel * 10 + static_cast<std::size_t>(c - '0');
  }
  if (lines[1].empty() || cancel >= lines.size() - 2) return {};
  Question question;
  question.cancel = cancel;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (lines[i].empty()) return {};
    question.answers.emplace_back(lines[i]);
  }
  return question;
}

}  // namespace velnor::fw::gtk
