#pragma once
// Printing from the window: the page's page setup for the next print, told
// over a script message handler of its own (not the page API: the host's
// commands never see it), and the view's "print" signal that applies it.
#include <webkit2/webkit2.h>

#include <optional>

#include "framework/gtk/print_rules.hpp"

namespace velnor::fw::gtk {

struct PrintChannel {
  WebKitWebView* view = nullptr;         // whose current address must be our origin
  std::optional<PageSetupRequest> next;  // for the next print only
};

// Registers the handler on `content` and connects to the view's "print";
// `channel` must outlive both.
bool install_print_channel(WebKitUserContentManager* content, WebKitWebView* view, PrintChannel* channel);

}  // namespace velnor::fw::gtk
