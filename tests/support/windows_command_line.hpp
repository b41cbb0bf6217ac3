#pragma once
// The command line the dialog program would get on Windows, by the Microsoft C
// run-time convention: the program in double quotes, then each argument after
// one space, quoted where needed so that the child's run-time reads every
// argument back unchanged. Here the arguments travel as a vector; the tests
// check that the six arguments survive that convention too.
#include <string>
#include <string_view>
#include <vector>

namespace velnor::tests {

// Backslashes are literal unless they run into a double quote; then each one
// is doubled, and the quote itself gets one more.
inline void append_crt_argument(std::string& line, std::string_view arg) {
  const bool wrap = arg.empty() || arg.find_first_of(" \t") != std::string_view::npos;
  if (wrap) line += '"';
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      line.append(backslashes * 2 + 1, '\\');
    } else {
      line.append(backslashes, '\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(wrap ? backslashes * 2 : backslashes, '\\');
  if (wrap) line += '"';
}

inline std::string windows_command_line(std::string_view program, const std::vector<std::string>& arguments) {
  std::string line = "\"";
  line += program;
  line += '"';
  for (const auto& a : arguments) {
    line += ' ';
    append_crt_argument(line, a);
  }
  return line;
}

}  // namespace velnor::tests
