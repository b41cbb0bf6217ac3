#pragma once
// The page's alert() and confirm() as the window's own GTK message boxes.
#include <webkit2/webkit2.h>

namespace velnor::fw::gtk {

// Alerts and confirmations of the page in `view` show as modal message boxes
// over the view's window, titled like the window, with Japanese buttons; a
// confirmation's default answer is キャンセル. Other dialog kinds keep
// WebKit's own handling.
void install_script_dialogs(WebKitWebView* view);

}  // namespace velnor::fw::gtk
