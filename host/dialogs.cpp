// Open, save and folder dialogs (filled in below).
#include "host/commands.hpp"

namespace velnor::host {

Outcome<std::optional<FileDoc>> open_file_dialog(const std::optional<std::string>&) {
  return std::unexpected(std::string("not yet available"));
}
Outcome<std::optional<std::string>> save_file_dialog(const std::optional<std::string>&,
                                                     const std::optional<std::string>&) {
  return std::unexpected(std::string("not yet available"));
}
Outcome<std::optional<std::string>> select_folder_dialog(const std::optional<std::string>&) {
  return std::unexpected(std::string("not yet available"));
}

}  // namespace velnor::host
