#pragma once
// Reads the dialog scripts the host writes: the output preamble, the forms
// assembly load, one dialog object, property assignments of single-quoted
// literals or $true/$false, then "show and print". Nothing else is accepted,
// and literals are only ever data.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velnor::dialogs {

enum class DialogKind { open_file, save_file, folder };

struct FilterEntry {
  std::string label;
  std::vector<std::string> patterns;  // "*.md", "*.*", ...
};

struct DialogRequest {
  DialogKind kind = DialogKind::open_file;
  std::optional<std::string> title;
  std::optional<std::string> file_name;
  std::optional<std::string> initial_directory;
  std::optional<std::string> description;
  std::optional<std::vector<FilterEntry>> filter;
  bool overwrite_prompt = false;
  bool show_new_folder_button = false;
  // The assignments in script order.
  std::vector<std::pair<std::string, std::variant<std::string, bool>>> assignments;
};

// The six arguments as received (argv[1..]); a refusal is a message for
// standard error.
std::variant<DialogRequest, std::string> parse_arguments(const std::vector<std::string>& arguments);
std::variant<DialogRequest, std::string> parse_command(std::string_view command);

}  // namespace velnor::dialogs
