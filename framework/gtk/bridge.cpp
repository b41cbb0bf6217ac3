#include "framework/gtk/bridge.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/gtk/compat.hpp"
#include "framework/gtk/gobject_ptr.hpp"
#include "framework/gtk/rules.hpp"
#include "framework/page_api.hpp"

namespace velnor::fw::gtk {
namespace {

// One outstanding reply. The Responder's copies share the sink, so the
// one-shot rule is kept here as well: the reply is released on the first answer.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* js)
      : reply_(webkit_script_message_reply_ref(reply)), js_(GObjectPtr<JSCContext>::retain(js)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    // Never answered: the page must not wait forever.
    if (reply_) answer(false, "no answer");
  }

  void answer(bool ok, const std::string& text) {
    if (!reply_) return;
    WebKitScriptMessageReply* reply = std::exchange(reply_, nullptr);
    if (!ok) {
      compat::reply_with_error(reply, text);
    } else if (auto bytes = read_bytes_answer(text)) {
      compat::reply_with_bytes(reply, js_.get(), bytes->json, base64_slices(bytes->base64));
    } else if (const auto slices = reply_slices(text); slices.size() > 1) {
      compat::reply_with_strings(reply, js_.get(), slices);
    } else {
      compat::reply_with_string(reply, js_.get(), text);
    }
    webkit_script_message_reply_unref(reply);
  }

 private:
  WebKitScriptMessageReply* reply_;
  GObjectPtr<JSCContext> js_;
};

RawBody decode_base64(std::string_view text) {
  RawBody body;
  if (text.empty()) return body;
  gsize length = 0;
  guchar* bytes = g_base64_decode(std::string(text).c_str(), &length);
  body.bytes.assign(bytes, bytes + length);
  g_free(bytes);
  return body;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* bridge = static_cast<Bridge*>(data);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));

  std::unique_ptr<gchar, decltype(&g_free)> text(compat::message_text(value), &g_free);
  std::optional<PostedCall> posted;
  if (text) posted = split_posted(text.get());
  if (!posted) {
    pending->answer(false, "invalid IPC message");
    return TRUE;
  }
  const std::string name(posted->name);

  // The handler name is visible in every frame, and the message does not say
  // which frame sent it; the page showing in the view is what we can check.
  const gchar* uri = webkit_web_view_get_uri(bridge->view);
  if (!uri || !is_own_origin(uri) || bridge->permissions->is_builtin(name)) {
    pending->answer(false, acl_refusal(name));
    return TRUE;
  }

  Call call{name, Payload{},
            Responder([pending](bool ok, std::string answer) { pending->answer(ok, answer); })};
  if (posted->bytes) {
    call.payload = decode_base64(posted->body);
  } else {
    call.payload = std::string(posted->body);
  }

  bool handled = false;
  try {
    handled = bridge->handler && bridge->handler(call);
  } catch (const std::exception& e) {
    // Nothing may unwind through WebKit's C frames.
    pending->answer(false, e.what());
    return TRUE;
  } catch (...) {
    pending->answer(false, "command failed");
    return TRUE;
  }
  if (!handled) pending->answer(false, not_found(name));
  return TRUE;
}

}  // namespace

bool install_bridge(WebKitUserContentManager* content, Bridge* bridge) {
  const std::string name(kMessageHandlerName);
  if (!compat::register_reply_handler(content, name.c_str())) return false;
  g_signal_connect(content, compat::reply_signal(name.c_str()).c_str(), G_CALLBACK(on_message), bridge);
  return true;
}

}  // namespace velnor::fw::gtk
