/*
 * Maps undo and redo keys on a web view to its editing commands: each key press is checked by
 * editing_command_for_key, a match runs on the page and the press is consumed, and anything else
 * goes on to the view's own handling.
 */
#include "framework/gtk/editing_keys.hpp"

#include <gtk/gtk.h>

namespace velnor::fw::gtk {
namespace {

// Returning TRUE stops the key here; FALSE lets it reach the page.
gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
  const char* command = editing_command_for_key(event->keyval, event->state);
  if (!command) return FALSE;
  webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(widget), command);
  return TRUE;
}

}  // namespace

const char* editing_command_for_key(guint keyval, guint state) {
  // Only these modifiers count, so Caps Lock or Num Lock still match, while an added Alt prevents
  // one.
  const guint mods =
      state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK);
  // With Shift held the keyval is the capital Z, so it is lowered before comparing.
  const guint key = gdk_keyval_to_lower(keyval);
  if (mods == GDK_CONTROL_MASK && key == GDK_KEY_z) return WEBKIT_EDITING_COMMAND_UNDO;
  if (mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK) && key == GDK_KEY_z) return WEBKIT_EDITING_COMMAND_REDO;
  if (mods == GDK_CONTROL_MASK && key == GDK_KEY_y) return WEBKIT_EDITING_COMMAND_REDO;
  return nullptr;
}

void install_editing_keys(WebKitWebView* view) {
  // before the view's own key handling, which would pass the key to the page unbound
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
}

}  // namespace velnor::fw::gtk
