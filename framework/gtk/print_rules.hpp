#pragma once
// Platform-free half of the print channel: the page's page-setup message.
//
// The page posts "<paper> <orientation> <top> <right> <bottom> <left>" with
// the margins in millimetres, e.g. "A4 portrait 12 12 12 12", and waits for
// the answer before it calls window.print(): a message without an answer
// can arrive after the print request.
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace velnor::fw::gtk {

// Script message handler of the print channel, beside the page API's "velnor".
inline constexpr std::string_view kPrintHandlerName = "velnorPrint";

struct PageSetupRequest {
  std::string_view paper;  // a GTK paper name
  bool landscape = false;
  std::array<double, 4> margins_mm{};  // top, right, bottom, left
};

// Only the paper the layouts use; GTK would take a PWG name for any paper.
inline std::optional<std::string_view> gtk_paper_name(std::string_view paper) {
  if (paper == "A4") return std::string_view("iso_a4");
  return std::nullopt;
}

// Margins beyond half of A4's short side leave nothing to print on.
inline constexpr double kMaxMarginMm = 100;

inline std::optional<PageSetupRequest> parse_page_setup(std::string_view text) {
  std::array<std::string_view, 6> words;
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == ' ') {
      ++pos;
      continue;
    }
    std::size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    if (count == words.size()) return std::nullopt;
    words[count++] = text.substr(pos, end - pos);
    pos = end;
  }
  if (count != words.size()) return std::nullopt;

  PageSetupRequest request;
  auto paper = gtk_paper_name(words[0]);
  if (!paper) return std::nullopt;
  request.paper = *paper;
  if (words[1] == "landscape") {
    request.landscape = true;
  } else if (words[1] != "portrait") {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    std::string_view word = words[2 + i];
    double value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value) || value < 0 ||
        value > kMaxMarginMm) {
      return std::nullopt;
    }
    request.margins_mm[i] = value;
  }
  return request;
}

}  // namespace velnor::fw::gtk
