#pragma once
// The words every dialog script begins with. The host writes them and the
// stand-in expects them, so both take them from here.
#include <string_view>

namespace velnor::dialogs {

// Makes the output of the dialog program UTF-8 without a byte-order mark.
inline constexpr std::string_view kOutputPreamble =
    "$OutputEncoding = [System.Text.UTF8Encoding]::new($false); "
    "[Console]::OutputEncoding = $OutputEncoding; ";

}  // namespace velnor::dialogs
