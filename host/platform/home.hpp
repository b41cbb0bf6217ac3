#pragma once
// The two environment facts the dialogs need for their starting folder.
#include <optional>
#include <string>

namespace velnor::host::platform {

// HOME exactly as stored, when it is set and valid UTF-8 (even empty).
std::optional<std::string> home_folder();

// Whether the text names an existing directory; links are followed.
bool names_existing_directory(const std::string& path);

}  // namespace velnor::host::platform
