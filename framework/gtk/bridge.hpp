#pragma once
// The native end of window.__VELNOR__.invoke: one script message handler with
// reply, turning each posted call into a Call for the builder's handler.
#include <webkit2/webkit2.h>

#include "framework/call.hpp"
#include "framework/context.hpp"

namespace velnor::fw::gtk {

struct Bridge {
  CommandHandler handler;
  const PermissionTables* permissions = nullptr;
  WebKitWebView* view = nullptr;  // whose current address must be our origin
};

// Registers the handler on `content`; `bridge` must outlive the content manager.
bool install_bridge(WebKitUserContentManager* content, Bridge* bridge);

}  // namespace velnor::fw::gtk
