#include "framework/gtk/print.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <utility>

#include "framework/gtk/compat.hpp"
#include "framework/gtk/gobject_ptr.hpp"
#include "framework/gtk/rules.hpp"

namespace velnor::fw::gtk {
namespace {

gboolean on_page_setup(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                       gpointer data) {
  auto* channel = static_cast<PrintChannel*>(data);
  // The handler is visible in every frame; only our own page may set the paper.
  const gchar* uri = webkit_web_view_get_uri(channel->view);
  if (!uri || !is_own_origin(uri)) {
    compat::reply_with_error(reply, "print channel not allowed");
    return TRUE;
  }
  std::unique_ptr<gchar, decltype(&g_free)> text(compat::message_text(value), &g_free);
  std::optional<PageSetupRequest> request;
  if (text) request = parse_page_setup(text.get());
  if (!request) {
    compat::reply_with_error(reply, "invalid page setup");
    return TRUE;
  }
  channel->next = *request;
  compat::reply_with_string(reply, jsc_value_get_context(value), "ok");
  return TRUE;
}

GtkPageSetup* new_page_setup(const PageSetupRequest& request) {
  GtkPageSetup* setup = gtk_page_setup_new();
  GtkPaperSize* paper = gtk_paper_size_new(std::string(request.paper).c_str());
  gtk_page_setup_set_paper_size(setup, paper);
  gtk_paper_size_free(paper);
  gtk_page_setup_set_orientation(
      setup, request.landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
  const auto& m = request.margins_mm;
  gtk_page_setup_set_top_margin(setup, m[0], GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup, m[1], GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup, m[2], GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup, m[3], GTK_UNIT_MM);
  return setup;
}

// WebKit takes paper and margins from the page setup alone (an @page rule
// inside @media print is never seen), so the page's own setup is given to
// the operation before its dialog. Running the dialog here keeps the print
// synchronous: window.print() returns when the dialog has closed.
gboolean on_print(WebKitWebView* view, WebKitPrintOperation* operation, gpointer data) {
  auto* channel = static_cast<PrintChannel*>(data);
  std::optional<PageSetupRequest> request = std::exchange(channel->next, std::nullopt);
  if (!request) return FALSE;  // a print the page did not set up: WebKit's own defaults
  auto setup = GObjectPtr<GtkPageSetup>::adopt(new_page_setup(*request));
  webkit_print_operation_set_page_setup(operation, setup.get());
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  webkit_print_operation_run_dialog(operation, gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr);
  return TRUE;
}

}  // namespace

bool install_print_channel(WebKitUserContentManager* content, WebKitWebView* view, PrintChannel* channel) {
  channel->view = view;
  const std::string name(kPrintHandlerName);
  if (!compat::register_reply_handler(content, name.c_str())) return false;
  g_signal_connect(content, compat::reply_signal(name.c_str()).c_str(), G_CALLBACK(on_page_setup), channel);
  g_signal_connect(view, "print", G_CALLBACK(on_print), channel);
  return true;
}

}  // namespace velnor::fw::gtk
