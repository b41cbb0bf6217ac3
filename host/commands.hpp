#pragma once
// The eleven host commands, as the dispatcher calls them: arguments in the
// order the dispatcher reads them, a success value or one error. The error
// stays an IoError all the way up; it becomes text only in the answer.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/platform/paths.hpp"
#include "host/records.hpp"
#include "host/search/search.hpp"

namespace velnor::host {

template <class T>
using Outcome = std::expected<T, platform::IoError>;
using Nothing = std::monostate;  // answered as JSON null

// files (file_commands.cpp)
Outcome<FileDoc> read_file_from_path(const std::string& path);
// `expected_digest`: the SHA-256 (hex) of what the page last read from or
// wrote to `path`; the save refuses when the file holds anything else now.
Outcome<Nothing> write_file_to_path(const std::string& path, const std::vector<std::uint8_t>& bytes,
                                    const std::optional<std::string>& expected_digest = std::nullopt);
// Where copies of old content go when none can be made beside a document.
std::string spare_copy_folder();
// images (image_command.cpp)
Outcome<ImageData> read_image_file(const std::optional<std::string>& document_path,
                                   const std::optional<std::string>& current_folder,
                                   const std::string& image_path);
// dialogs (dialogs.cpp)
Outcome<std::optional<FileDoc>> open_file_dialog(const std::optional<std::string>& initial_directory);
Outcome<std::optional<std::string>> save_file_dialog(const std::optional<std::string>& initial_directory,
                                                     const std::optional<std::string>& file_name);
Outcome<std::optional<std::string>> select_folder_dialog(const std::optional<std::string>& initial_directory);
// start-up and further instances (startup_commands.cpp)
std::string get_startup_mode();
std::optional<std::string> get_startup_file_path();
Outcome<Nothing> open_new_window();
Outcome<Nothing> open_manual_window();
// folder search: search_folder, declared with its parts in host/search/search.hpp

}  // namespace velnor::host
