// The three dialog commands: script text, one run of the dialog program, and
// the reading of that run.
#include "host/dialogs.hpp"

#include "host/platform/child_process.hpp"
#include "host/platform/file_system.hpp"
#include "host/platform/home.hpp"
#include "host/platform/paths.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace velnor::host {

namespace {

constexpr std::string_view load_forms =
    "[System.Reflection.Assembly]::LoadWithPartialName('System.Windows.Forms') | Out-Null; ";
constexpr std::string_view file_filter =
    "$dialog.Filter = 'Markdown/Text/CSV (*.md;*.txt;*.csv)|*.md;*.txt;*.csv|All files (*.*)|*.*'; ";
constexpr std::string_view show_and_print_file =
    " if ($dialog.ShowDialog() -eq [System.Windows.Forms.DialogResult]::OK) { $dialog.FileName }";
constexpr std::string_view show_and_print_folder =
    " if ($dialog.ShowDialog() -eq [System.Windows.Forms.DialogResult]::OK) { $dialog.SelectedPath }";

// U+0027 and U+2018..U+201B all act as quotes in the script language, so quote_for_powershell
// doubles every one of them, not just the apostrophe.
bool is_single_quote(char32_t c) { return c == 0x27 || (c >= 0x2018 && c <= 0x201B); }

// Tested on the text as given; a link to a folder counts.
bool names_directory(const std::string& path) {
  // A failed lookup (missing path, no access) counts as not a folder, so initial_directory_clause
  // falls back to the home folder instead of reporting an error.
  const auto info = platform::file_info(path);
  return info && info->kind == platform::FileKind::directory;
}

// Ill-formed UTF-8 becomes U+FFFD, one per maximal subpart.
std::string decoded_and_trimmed(std::string_view bytes) {
  // Trimming runs on the decoded text, so white space is judged by character; output that is only
  // white space becomes "", which interpret_run reads as a cancel.
  return std::string(text::trim_white_space(platform::path_to_text(bytes)));
}

}  // namespace

std::string quote_for_powershell(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  // The loop steps one UTF-8 sequence at a time, so a quote written as three bytes, such as
  // U+2019, is copied and doubled whole; for example "it's" becomes "it''s".
  for (std::size_t i = 0; i < text.size();) {
    const text::Utf8Step step = text::decode_utf8(text, i);
    const std::string_view piece = text.substr(i, step.length);
    out += piece;
    // Only well-formed sequences are tested, so an ill-formed byte is copied once and is never
    // doubled.
    if (step.well_formed && is_single_quote(step.scalar)) out += piece;
    i += step.length;
  }
  return out;
}

std::string initial_directory_clause(const std::optional<std::string>& initial_directory) {
  std::optional<std::string> folder;
  // A given folder that does not exist, or is not a folder, is silently replaced by the home
  // folder.
  if (initial_directory && names_directory(*initial_directory)) {
    folder = *initial_directory;
  } else {
    folder = platform::home_folder();
  }
  // With no home folder either, the clause is empty and the dialog keeps its own starting place.
  if (!folder) return {};
  return "$dialog.InitialDirectory = '" + quote_for_powershell(*folder) + "';";
}

std::string proposed_file_name(const std::optional<std::string>& file_name) {
  // Only the test trims; a name such as "  a.md" is returned with its spaces.
  if (file_name && !text::trim_white_space(*file_name).empty()) return *file_name;
  return "untitled.md";
}

std::string open_file_script(std::string_view clause) {
  std::string s;
  s += load_forms;
  s += "$dialog = New-Object System.Windows.Forms.OpenFileDialog; ";
  s += file_filter;
  s += "$dialog.Title = 'ファイルを開く'; ";
  s += clause;
  s += show_and_print_file;
  return s;
}

std::string save_file_script(std::string_view quoted_file_name, std::string_view clause) {
  std::string s;
  s += load_forms;
  s += "$dialog = New-Object System.Windows.Forms.SaveFileDialog; ";
  s += file_filter;
  // The name must already have passed through quote_for_powershell, or a quote inside it would end
  // this literal early.
  s += "$dialog.FileName = '";
  s += quoted_file_name;
  // The dialog asks before it returns an existing file, so the path it prints may name a file that
  // will be replaced.
  s += "'; $dialog.OverwritePrompt = $true; ";
  s += clause;
  s += show_and_print_file;
  return s;
}

std::string folder_script(std::string_view clause) {
  std::string s;
  s += load_forms;
  s += "$dialog = New-Object System.Windows.Forms.FolderBrowserDialog; ";
  s += "$dialog.Description = '現在のフォルダーを選択'; ";
  s += "$dialog.ShowNewFolderButton = $true; ";
  s += clause;
  s += show_and_print_folder;
  return s;
}

std::vector<std::string> dialog_arguments(std::string_view script) {
  // The preamble goes before the script, so the output encoding is set before the dialog prints a
  // path.
  std::string command(output_preamble);
  command += script;
  // The preamble and the script travel together as the single argument after -Command.
  return {"-NoProfile", "-STA", "-ExecutionPolicy", "Bypass", "-Command", std::move(command)};
}

RunOutcome interpret_run(int exit_code, std::string_view out, std::string_view err) {
  // A nonzero exit is always a failure, and its text can be empty when the error output held only
  // white space.
  if (exit_code != 0) return std::unexpected(platform::IoError::own(decoded_and_trimmed(err)));
  auto text = decoded_and_trimmed(out);
  // A cancel is a success with no value, not an error.
  if (text.empty()) return std::optional<std::string>{};
  return std::optional<std::string>{std::move(text)};
}

RunOutcome run_dialog_program(std::string_view program, std::string_view script) {
  auto arguments = dialog_arguments(script);
  // An argument vector cannot carry a NUL; refuse before anything starts.
  if (arguments.back().find('\0') != std::string::npos) {
    return std::unexpected(platform::IoError::own("nul byte found in provided data"));
  }
  // A failure to start or finish the run is passed on unchanged, and its output is never read.
  auto run = platform::run_to_end(program, arguments);
  if (!run) return std::unexpected(std::move(run.error()));
  return interpret_run(run->exit_code, run->out, run->err);
}

RunOutcome run_powershell(std::string_view script) { return run_dialog_program(dialog_program, script); }

Outcome<std::optional<FileDoc>> open_file_dialog(const std::optional<std::string>& initial_directory) {
  const auto clause = initial_directory_clause(initial_directory);
  auto run = run_powershell(open_file_script(clause));
  if (!run) return std::unexpected(std::move(run.error()));
  if (!*run) return std::optional<FileDoc>{};
  // The chosen file is read in full at once, so a failed read fails the whole command even though
  // a file was picked.
  auto doc = read_file_from_path(**run);
  if (!doc) return std::unexpected(std::move(doc.error()));
  return std::optional<FileDoc>{std::move(*doc)};
}

Outcome<std::optional<std::string>> save_file_dialog(const std::optional<std::string>& initial_directory,
                                                     const std::optional<std::string>& file_name) {
  const auto clause = initial_directory_clause(initial_directory);
  const auto quoted = quote_for_powershell(proposed_file_name(file_name));
  // The path is returned as printed; nothing is checked or written here.
  return run_powershell(save_file_script(quoted, clause));
}

Outcome<std::optional<std::string>> select_folder_dialog(
    const std::optional<std::string>& initial_directory) {
  const auto clause = initial_directory_clause(initial_directory);
  return run_powershell(folder_script(clause));
}

}  // namespace velnor::host
