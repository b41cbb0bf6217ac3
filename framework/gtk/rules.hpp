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

// A picture's answer, {"mime":"…","bytes":[…]}, is sent on as base64 of its
// bytes: about 1.3 characters a byte against 3.6 of its JSON text, and every
// character of a reply is held more than once in the page's process while it
// arrives. Anything but that exact form (a mime without escapes, decimal bytes
// of 0 to 255) stays JSON text.
struct PictureAnswer {
  std::string_view mime;
  std::vector<std::uint8_t> bytes;
};

inline std::optional<PictureAnswer> read_picture_answer(std::string_view text) {
  constexpr std::string_view head = "{\"mime\":\"";
  constexpr std::string_view middle = "\",\"bytes\":[";
  if (!text.starts_with(head) || !text.ends_with("]}")) return std::nullopt;
  const std::size_t quote = text.find('"', head.size());
  if (quote == std::string_view::npos || text.substr(quote, middle.size()) != middle) return std::nullopt;
  PictureAnswer answer{text.substr(head.size(), quote - head.size()), {}};
  if (answer.mime.find('\\') != std::string_view::npos) return std::nullopt;
  const std::size_t start = quote + middle.size();
  if (start > text.size() - 2) return std::nullopt;
  std::string_view list = text.substr(start, text.size() - 2 - start);
  if (list.empty()) return answer;
  answer.bytes.reserve(list.size() / 2);
  int value = -1;
  for (char c : list) {
    if (c >= '0' && c <= '9') {
      if (value == 0) return std::nullopt;  // a leading zero is no JSON number
      value = value < 0 ? c - '0' : value * 10 + (c - '0');
      if (value > 255) return std::nullopt;
    } else if (c == ',' && value >= 0) {
      answer.bytes.push_back(static_cast<std::uint8_t>(value));
      value = -1;
    } else {
      return std::nullopt;
    }
  }
  if (value < 0) return std::nullopt;
  answer.bytes.push_back(static_cast<std::uint8_t>(value));
  return answer;
}

// Bytes in slices of whole base64 quads: every slice but the last is
// unpadded, so each decodes on its own.
inline constexpr std::size_t kBase64SliceBytes = kReplySlice / 4 * 3;
static_assert(kBase64SliceBytes % 3 == 0);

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
