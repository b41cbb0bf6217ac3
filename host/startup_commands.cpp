// The start-up mode and file from the process's own command line, and
// further instances of the program for a new document or the manual.
#include <string_view>

#include "host/commands.hpp"
#include "host/platform/file_system.hpp"
#include "host/platform/paths.hpp"
#include "host/platform/process.hpp"
#include "text/unicode.hpp"

namespace velnor::host {

namespace pf = platform;

namespace {

constexpr std::string_view kNewSwitch = "--new";
constexpr std::string_view kManualSwitch = "--manual";

bool has_argument(const std::vector<std::string>& args, std::string_view wanted) {
  for (const auto& arg : args)
    if (arg == wanted) return true;
  return false;
}

// White space off both ends, then any double quotes at either end; white
// space those quotes uncover stays.
std::string_view clean_argument(std::string_view arg) {
  arg = text::trim_white_space(arg);
  while (!arg.empty() && arg.front() == '"') arg.remove_prefix(1);
  while (!arg.empty() && arg.back() == '"') arg.remove_suffix(1);
  return arg;
}

Outcome<Nothing> spawn_instance(std::string_view switch_text) {
  auto exe = pf::own_executable();
  if (!exe) return std::unexpected(std::move(exe.error()));
  auto started = pf::spawn_detached(*exe, std::string(switch_text));
  if (!started) return std::unexpected(std::move(started.error()));
  return Nothing{};
}

}  // namespace

std::string get_startup_mode() {
  const auto args = pf::command_line_arguments();
  if (has_argument(args, kManualSwitch)) return "manual";
  if (has_argument(args, kNewSwitch)) return "new";
  return "normal";
}

std::optional<std::string> get_startup_file_path() {
  const auto args = pf::command_line_arguments();
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view cleaned = clean_argument(args[i]);
    // passes over the switches and every other option-like argument
    if (cleaned.empty() || cleaned.front() == '-') continue;
    auto resolved = pf::resolve_path(std::string(cleaned));
    if (!resolved) continue;
    const auto info = pf::file_info(*resolved);
    if (!info || info->kind != pf::FileKind::regular) continue;
    return pf::path_to_text(*resolved);
  }
  return std::nullopt;
}

Outcome<Nothing> open_new_window() { return spawn_instance(kNewSwitch); }
Outcome<Nothing> open_manual_window() { return spawn_instance(kManualSwitch); }

}  // namespace velnor::host
