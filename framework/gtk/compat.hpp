#pragma once
// The WebKitGTK and JavaScriptCore calls the window code makes, written once:
// objects built with their properties, the reply signal's name, string
// values and replies; and the one WebKitGTK version the bridge requires.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <vector>

// Script message handlers with reply arrived in WebKitGTK 2.40; the bridge needs them.
#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "WebKitGTK 2.40 or later (webkit2gtk-4.1) is required"
#endif

namespace velnor::fw::gtk::compat {

// A data manager whose stored data (local storage among it) lives in `data`
// and whose caches live in `cache`.
inline WebKitWebsiteDataManager* new_data_manager(const std::string& data, const std::string& cache) {
  return WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                                  data.c_str(), "base-cache-directory", cache.c_str(),
                                                  nullptr));
}

inline WebKitWebContext* new_web_context(WebKitWebsiteDataManager* manager) {
  return webkit_web_context_new_with_website_data_manager(manager);
}

inline WebKitWebView* new_web_view(WebKitWebContext* context, WebKitUserContentManager* content,
                                   bool controlled_by_automation) {
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                      content, "is-controlled-by-automation",
                                      controlled_by_automation ? TRUE : FALSE, nullptr));
}

inline bool register_reply_handler(WebKitUserContentManager* content, const char* name) {
  return webkit_user_content_manager_register_script_message_handler_with_reply(content, name, nullptr);
}

// The signal name for one handler, with its detail.
inline std::string reply_signal(const char* name) {
  return std::string("script-message-with-reply-received::") + name;
}

// The message the page posted, when it is a string (UTF-8, owned by the caller: g_free).
inline gchar* message_text(JSCValue* value) {
  if (!jsc_value_is_string(value)) return nullptr;
  return jsc_value_to_string(value);
}

inline JSCValue* new_string(JSCContext* context, std::string_view text) {
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  return value;
}

inline void reply_with_string(WebKitScriptMessageReply* reply, JSCContext* context, std::string_view text) {
  JSCValue* value = new_string(context, text);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

inline JSCValue* new_string_array(JSCContext* context, const std::vector<std::string_view>& texts) {
  GPtrArray* items = g_ptr_array_new_full(texts.size(), g_object_unref);
  for (std::string_view text : texts) g_ptr_array_add(items, new_string(context, text));
  JSCValue* value = jsc_value_new_array_from_garray(context, items);
  g_ptr_array_unref(items);
  return value;
}

// An array of strings: the page gets a JS array of them.
inline void reply_with_strings(WebKitScriptMessageReply* reply, JSCContext* context,
                               const std::vector<std::string_view>& texts) {
  JSCValue* value = new_string_array(context, texts);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

// An object { json, base64 }: json a string, base64 an array of strings.
inline void reply_with_bytes(WebKitScriptMessageReply* reply, JSCContext* context, std::string_view json,
                             const std::vector<std::string_view>& base64) {
  JSCValue* value = jsc_value_new_object(context, nullptr, nullptr);
  JSCValue* head = new_string(context, json);
  JSCValue* slices = new_string_array(context, base64);
  jsc_value_object_set_property(value, "json", head);
  jsc_value_object_set_property(value, "base64", slices);
  g_object_unref(head);
  g_object_unref(slices);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

inline void reply_with_error(WebKitScriptMessageReply* reply, std::string_view text) {
  webkit_script_message_reply_return_error_message(reply, std::string(text).c_str());
}

// GTK 3 drag-and-drop: the widget that started a drag, null for drags from other programs.
inline GtkWidget* drag_source_widget(GdkDragContext* drag) { return gtk_drag_get_source_widget(drag); }

inline bool drag_offers(GdkDragContext* drag, const char* target) {
  GdkAtom wanted = gdk_atom_intern_static_string(target);
  for (GList* t = gdk_drag_context_list_targets(drag); t; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == wanted) return true;
  }
  return false;
}

}  // namespace velnor::fw::gtk::compat
