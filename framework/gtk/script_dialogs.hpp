#pragma once
// The page's alert(), confirm() and its own questions as the window's GTK
// message boxes.
#include <webkit2/webkit2.h>

namespace velnor::fw::gtk {

// Alerts, confirmations and questions of the page in `view` show as modal
// message boxes over the view's window, titled like the window, with
// Japanese buttons; a confirmation's default answer is キャンセル, a
// question's the answer it names. Other dialog kinds keep WebKit's own
// handling.
void install_script_dialogs(WebKitWebView* view);

}  // namespace velnor::fw::gtk
