#pragma once
// Undo and redo keys for the page's text fields.
#include <webkit2/webkit2.h>

namespace velnor::fw::gtk {

// WebKitGTK keeps an undo stack for the page's edits but binds no key to it:
// Ctrl+Z runs the view's undo command, Ctrl+Shift+Z and Ctrl+Y its redo.
void install_editing_keys(WebKitWebView* view);

// The command a key press stands for, or nullptr. `keyval` and `state` as in a GdkEventKey.
const char* editing_command_for_key(guint keyval, guint state);

}  // namespace velnor::fw::gtk
