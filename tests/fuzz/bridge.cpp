// The bridge's own slicing and reading: reply slices put back together give
// the text, and those of a UTF-8 text are UTF-8 each; an answer carrying bytes that is taken
// apart writes back to the same text; questions and posted calls never
// reach outside their text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/gtk/rules.hpp"
#include "text/utf8.hpp"

using namespace velnor::fw::gtk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // at least one whole character of four bytes fits in a slice, as in the 1 MiB ones
  const std::size_t slice = 4 + data[0] % 16;
  const bool utf8 = velnor::text::utf8_lossy(text) == text;
  std::string joined;
  for (const auto part : reply_slices(text, slice)) {
    if ((part.empty() && !text.empty()) || part.size() > slice) std::abort();
    // the slices of a UTF-8 text are UTF-8 text each
    if (utf8 && velnor::text::utf8_lossy(part) != part) std::abort();
    joined.append(part);
  }
  if (joined != text) std::abort();

  if (const auto answer = read_bytes_answer(text)) {
    // the object without its base64 member, and that member, make the text again
    std::string back = answer->json.substr(0, answer->json.size() - 1);
    if (back.size() > 1) back += ',';
    back += "\"base64\":\"" + std::string(answer->base64) + "\"}";
    if (back != text || !is_base64_text(answer->base64)) std::abort();
  }
  const Question question = parse_question(text);
  if (!question.answers.empty() && question.cancel >= question.answers.size()) std::abort();
  if (const auto posted = split_posted(text);
      posted && posted->name.size() + posted->body.size() + 2 != text.size())
    std::abort();
  return 0;
}
