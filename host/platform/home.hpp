#pragma once
// The home folder, where the dialogs start when no folder is given.
#include <optional>
#include <string>

namespace velnor::host::platform {

// HOME exactly as stored, when it is set and valid UTF-8 (even empty).
std::optional<std::string> home_folder();

}  // namespace velnor::host::platform
