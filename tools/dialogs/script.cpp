/*
 * Checks a dialog program's command line against one fixed script shape and turns it into a
 * DialogRequest, or into a message from refuse. parse_arguments checks the five fixed switches and
 * hands the sixth argument to parse_command. parse_command rejects text that is not strict UTF-8,
 * then moves a Parser cursor through the preamble, the forms load, the dialog class, any number of
 * property assignments and the closing show statement. Each assignment is checked against the
 * properties allowed for that dialog kind, stored in its field and also recorded in script order.
 * A Filter value is further split into label and pattern pairs.
 */
#include "tools/dialogs/script.hpp"

#include "tools/dialogs/preamble.hpp"

#include <cstdint>

#include "text/utf8.hpp"

namespace velnor::dialogs {

namespace {

// Parser::eat matches these pieces byte for byte, so any change to spacing or case in the written
// script must be made here too.
constexpr std::string_view load_forms =
    "[System.Reflection.Assembly]::LoadWithPartialName('System.Windows.Forms') | Out-Null; ";
constexpr std::string_view create_prefix = "$dialog = New-Object System.Windows.Forms.";
constexpr std::string_view show_prefix =
    "if ($dialog.ShowDialog() -eq [System.Windows.Forms.DialogResult]::OK) { $dialog.";
// These are compared position by position with the first five arguments; the sixth is the command
// text.
constexpr std::string_view expected_switches[] = {"-NoProfile", "-STA", "-ExecutionPolicy", "Bypass",
                                                  "-Command"};

// Strict UTF-8: the next scalar value at `i`, or -1 for an ill-formed sequence.
int32_t next_code_point(std::string_view s, size_t& i) {
  const auto step = text::decode_utf8(s, i);
  if (!step.well_formed) return -1;
  // The index advances only on success; on -1 it stays put, so a caller that loops must stop at
  // the first failure or it never ends.
  i += step.length;
  return static_cast<int32_t>(step.scalar);
}

// Accepts the ASCII apostrophe and the four typographic single quotes U+2018 to U+201B.
bool is_single_quote(int32_t c) { return c == 0x27 || (c >= 0x2018 && c <= 0x201B); }

// Keeps a byte offset into the command. eat and literal move it only on success, while identifier
// always moves past the letters it finds.
struct Parser {
  std::string_view s;
  size_t i = 0;

  bool eat(std::string_view lit) {
    if (s.substr(i).starts_with(lit)) {
      i += lit.size();
      return true;
    }
    return false;
  }
  void skip_spaces() {
    while (i < s.size() && s[i] == ' ') ++i;
  }
  std::string identifier() {
    const size_t b = i;
    while (i < s.size() && ((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= 'a' && s[i] <= 'z'))) ++i;
    return std::string(s.substr(b, i - b));
  }
  std::string excerpt() const {
    // substr clamps at the end of the text, so the excerpt is at most 40 bytes and may end partway
    // through a multibyte character.
    std::string e(s.substr(i, 40));
    return e.empty() ? "(end of text)" : e;
  }
  // A single-quoted literal: any of the five quote characters opens and
  // closes it; two in a row stand for one.
  std::optional<std::string> literal() {
    // Scanning uses the copy j, so on failure i stays at the opening quote and excerpt shows it.
    size_t j = i;
    if (j >= s.size() || !is_single_quote(next_code_point(s, j))) return std::nullopt;
    std::string out;
    while (j < s.size()) {
      const size_t start = j;
      const int32_t c = next_code_point(s, j);
      if (c < 0) return std::nullopt;
      if (is_single_quote(c)) {
        size_t k = j;
        // For example, 'it''s' yields it's. The quote pair after "it" appends the second quote's
        // own bytes and scanning goes on. The final quote is followed by ';', so the literal ends.
        // Any two of the five quote characters form a pair.
        if (k < s.size() && is_single_quote(next_code_point(s, k))) {
          out.append(s.substr(j, k - j));  // the second of the pair
          j = k;
          continue;
        }
        i = j;
        return out;
      }
      out.append(s.substr(start, j - start));
    }
    return std::nullopt;  // unterminated
  }
};

std::string refuse(std::string what) { return "velnor-dialogs: " + what; }

std::variant<std::vector<FilterEntry>, std::string> parse_filter(const std::string& text) {
  std::vector<std::string> parts;
  size_t b = 0;
  while (true) {
    const auto bar = text.find('|', b);
    parts.push_back(text.substr(b, bar == std::string::npos ? std::string::npos : bar - b));
    if (bar == std::string::npos) break;
    b = bar + 1;
  }
  // An empty text splits into one empty part, so it is refused here as well.
  if (parts.size() % 2 != 0) return refuse("the Filter needs label|pattern pairs: " + text);
  std::vector<FilterEntry> entries;
  for (size_t k = 0; k < parts.size(); k += 2) {
    FilterEntry e{parts[k], {}};
    const auto& pats = parts[k + 1];
    size_t p = 0;
    while (true) {
      const auto semi = pats.find(';', p);
      auto one = pats.substr(p, semi == std::string::npos ? std::string::npos : semi - p);
      // Empty patterns are dropped, so "*.txt;;" gives one pattern; labels may be empty.
      if (!one.empty()) e.patterns.push_back(std::move(one));
      if (semi == std::string::npos) break;
      p = semi + 1;
    }
    if (e.patterns.empty()) return refuse("a Filter entry without patterns: " + text);
    entries.push_back(std::move(e));
  }
  return entries;
}

bool allowed(DialogKind kind, const std::string& property, bool& is_bool) {
  // is_bool is set before the kind check and means something only when the function returns true.
  is_bool = property == "OverwritePrompt" || property == "ShowNewFolderButton";
  switch (kind) {
    case DialogKind::open_file:
      return property == "Filter" || property == "Title" || property == "InitialDirectory";
    case DialogKind::save_file:
      return property == "Filter" || property == "Title" || property == "FileName" ||
             property == "InitialDirectory" || property == "OverwritePrompt";
    case DialogKind::folder:
      return property == "Description" || property == "InitialDirectory" || property == "ShowNewFolderButton";
  }
  // This is reached only for a kind value outside the enum.
  return false;
}

}  // namespace

std::variant<DialogRequest, std::string> parse_arguments(const std::vector<std::string>& arguments) {
  if (arguments.size() != 6) {
    return refuse("expected 6 arguments, got " + std::to_string(arguments.size()));
  }
  for (size_t k = 0; k < 5; ++k) {
    if (arguments[k] != expected_switches[k]) {
      return refuse("unexpected argument " + std::to_string(k + 1) + ": " + arguments[k]);
    }
  }
  return parse_command(arguments[5]);
}

std::variant<DialogRequest, std::string> parse_command(std::string_view command) {
  for (size_t k = 0; k < command.size();) {
    // This rejects the text if any part of it is ill-formed, before matching begins. Returning at
    // once is required because k does not move on failure.
    if (next_code_point(command, k) < 0) return refuse("the command text is not valid UTF-8");
  }
  Parser p{command};
  if (!p.eat(kOutputPreamble)) return refuse("the command does not begin with the output preamble");
  if (!p.eat(load_forms)) return refuse("the command does not load System.Windows.Forms");
  if (!p.eat(create_prefix)) return refuse("no dialog object is created: " + p.excerpt());
  DialogRequest req;
  const auto cls = p.identifier();
  if (cls == "OpenFileDialog") {
    req.kind = DialogKind::open_file;
  } else if (cls == "SaveFileDialog") {
    req.kind = DialogKind::save_file;
  } else if (cls == "FolderBrowserDialog") {
    req.kind = DialogKind::folder;
  } else {
    return refuse("unknown dialog class: " + cls);
  }
  // The ';' must follow the class name directly, with no space.
  if (!p.eat(";")) return refuse("expected ';' after the dialog object: " + p.excerpt());

  while (true) {
    // Spaces are skipped only between statements; each assignment must use exactly " = ".
    p.skip_spaces();
    if (p.eat("$dialog.")) {
      const auto prop = p.identifier();
      bool is_bool = false;
      if (!allowed(req.kind, prop, is_bool)) return refuse("unknown statement: $dialog." + prop);
      if (!p.eat(" = ")) return refuse("expected ' = ' after $dialog." + prop);
      std::variant<std::string, bool> value;
      if (is_bool) {
        if (p.eat("$true")) {
          value = true;
        } else if (p.eat("$false")) {
          value = false;
        } else {
          return refuse("expected $true or $false for " + prop + ": " + p.excerpt());
        }
      } else {
        auto lit = p.literal();
        if (!lit) return refuse("expected a single-quoted text for " + prop + ": " + p.excerpt());
        value = std::move(*lit);
      }
      if (!p.eat(";")) return refuse("expected ';' after " + prop + ": " + p.excerpt());
      // The std::get calls cannot fail, because the boolean properties are exactly those allowed()
      // marks as is_bool. A repeated property overwrites its field, but both assignments stay in
      // the list.
      if (prop == "OverwritePrompt") req.overwrite_prompt = std::get<bool>(value);
      if (prop == "ShowNewFolderButton") req.show_new_folder_button = std::get<bool>(value);
      if (prop == "Title") req.title = std::get<std::string>(value);
      if (prop == "FileName") req.file_name = std::get<std::string>(value);
      if (prop == "InitialDirectory") req.initial_directory = std::get<std::string>(value);
      if (prop == "Description") req.description = std::get<std::string>(value);
      if (prop == "Filter") {
        auto f = parse_filter(std::get<std::string>(value));
        // The refusal from parse_filter already carries its prefix, so it is returned unchanged.
        if (auto* err = std::get_if<std::string>(&f)) return *err;
        req.filter = std::get<std::vector<FilterEntry>>(std::move(f));
      }
      req.assignments.emplace_back(prop, std::move(value));
      continue;
    }
    if (p.eat(show_prefix)) {
      const auto result = p.identifier();
      // Folder dialogs must print SelectedPath and file dialogs FileName.
      const char* wanted = req.kind == DialogKind::folder ? "SelectedPath" : "FileName";
      if (result != wanted) return refuse("the dialog prints " + result + ", expected " + wanted);
      if (!p.eat(" }")) return refuse("expected ' }' at the end: " + p.excerpt());
      p.skip_spaces();
      // Only spaces may follow the closing brace. A script with no assignments at all is still
      // accepted.
      if (p.i != command.size()) return refuse("text after the end of the script: " + p.excerpt());
      return req;
    }
    return refuse("unknown statement: " + p.excerpt());
  }
}

}  // namespace velnor::dialogs
