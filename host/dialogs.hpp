#pragma once
// The open, save and folder dialogs: the host writes a short script for the
// dialog program, runs it as a child process and reads the chosen path from
// its output. Split into pure text work, one run, and the reading of a run, so
// each layer can be tested on its own.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/commands.hpp"
#include "tools/dialogs/preamble.hpp"

namespace velnor::host {

// The program that shows the dialogs (tools/dialogs): it reads the script
// built here and shows the GTK dialog it asks for. Found beside our own
// executable or on PATH.
inline constexpr std::string_view dialog_program = "velnor-dialogs";

// Makes the output of the dialog program UTF-8 without a byte-order mark.
inline constexpr std::string_view output_preamble = dialogs::kOutputPreamble;

// Every single-quote character of the script language (U+0027, U+2018..U+201B)
// written twice; everything else unchanged.
std::string quote_for_powershell(std::string_view text);

// "$dialog.InitialDirectory = '<folder>';" for an existing folder as given,
// else the home folder, else "".
std::string initial_directory_clause(const std::optional<std::string>& initial_directory);

// fileName when it holds something besides white space (kept untrimmed),
// else "untitled.md".
std::string proposed_file_name(const std::optional<std::string>& file_name);

std::string open_file_script(std::string_view clause);
std::string save_file_script(std::string_view quoted_file_name, std::string_view clause);
std::string folder_script(std::string_view clause);

// The six arguments: the switches, then preamble + script as one argument.
std::vector<std::string> dialog_arguments(std::string_view script);

// Outcome of one run: a failure (whose text may be empty), or the printed
// text, absent when the program printed nothing but white space (a cancel).
using RunOutcome = Outcome<std::optional<std::string>>;

// How a finished run reads: exit 0 takes standard output, anything else fails
// with the error output; both decoded as UTF-8 (U+FFFD for ill-formed bytes)
// and trimmed of Unicode White_Space.
RunOutcome interpret_run(int exit_code, std::string_view out, std::string_view err);

RunOutcome run_powershell(std::string_view script);
// The same with another program name; tests put a fake program in its place.
RunOutcome run_dialog_program(std::string_view program, std::string_view script);

}  // namespace velnor::host
