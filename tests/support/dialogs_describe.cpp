// The stand-in's script reader on its own: takes the stand-in's six arguments
// and prints the dialog they ask for as JSON, or refuses them as the stand-in
// does (exit 1, message on standard error).
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "tools/dialogs/script.hpp"

namespace velnor::dialogs {
namespace {

void append_json_string(std::string& out, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
  out += '"';
}

// The request as one JSON object.
std::string describe(const DialogRequest& request) {
  // The result has the form {"dialog":name,"assignments":[[name,value],...]}, with
  // "filters":[[label,[pattern,...]],...] added only when a filter is present.
  std::string out = "{\"dialog\":";
  switch (request.kind) {
    case DialogKind::open_file:
      out += "\"OpenFileDialog\"";
      break;
    case DialogKind::save_file:
      out += "\"SaveFileDialog\"";
      break;
    case DialogKind::folder:
      out += "\"FolderBrowserDialog\"";
      break;
  }
  out += ",\"assignments\":[";
  bool first = true;
  for (const auto& [name, value] : request.assignments) {
    if (!first) out += ',';
    first = false;
    out += '[';
    append_json_string(out, name);
    out += ',';
    // Each value holds either a string, written quoted, or a bool, written as a bare JSON literal.
    if (const auto* s = std::get_if<std::string>(&value)) {
      append_json_string(out, *s);
    } else {
      out += std::get<bool>(value) ? "true" : "false";
    }
    out += ']';
  }
  out += "]";
  if (request.filter) {
    out += ",\"filters\":[";
    // A present but empty filter list still gives "filters":[].
    for (size_t k = 0; k < request.filter->size(); ++k) {
      const auto& e = (*request.filter)[k];
      if (k) out += ',';
      out += '[';
      append_json_string(out, e.label);
      out += ",[";
      for (size_t j = 0; j < e.patterns.size(); ++j) {
        if (j) out += ',';
        append_json_string(out, e.patterns[j]);
      }
      out += "]]";
    }
    out += ']';
  }
  out += '}';
  return out;
}

}  // namespace
}  // namespace velnor::dialogs

int main(int argc, char** argv) {
  // argv[0] is skipped, so parse_arguments sees only the six script arguments.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  auto parsed = velnor::dialogs::parse_arguments(arguments);
  // The result holds either a refusal message or the parsed request.
  if (auto* refusal = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "%s\n", refusal->c_str());
    return 1;
  }
  std::printf("%s\n", velnor::dialogs::describe(std::get<velnor::dialogs::DialogRequest>(parsed)).c_str());
  return 0;
}
