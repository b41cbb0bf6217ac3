// velnor::fw::run on GTK 3 / WebKitGTK 4.1: the one window, its web view, the
// asset scheme, the page API script and the bridge, then the event loop.
#include <fcntl.h>
#include <glob.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.hpp"
#include "framework/gtk/bridge.hpp"
#include "framework/gtk/compat.hpp"
#include "framework/gtk/gobject_ptr.hpp"
#include "framework/gtk/print.hpp"
#include "framework/gtk/rules.hpp"
#include "framework/gtk/scheme.hpp"
#include "framework/gtk/script_dialogs.hpp"
#include "framework/page_api.hpp"
#include "framework/serve.hpp"

namespace velnor::fw {
namespace {

using gtk::GObjectPtr;

// Everything the signal handlers reach. Made once and never freed: the
// process ends from inside run(), while worker threads may still read the store.
struct App {
  explicit App(AppContext c) : context(std::move(c)) {}
  AppContext context;
  gtk::Bridge bridge;
  gtk::PrintChannel print;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebsiteDataManager* data_manager = nullptr;
  bool automation = false;
  // the window was asked to close and the page took the question over
  bool close_asked = false;
};

// A close of the window (the window manager's, or anything that sends it
// "delete-event") asks the page first: its listener takes the close when it
// holds unsaved work, asks its own question and closes the window itself
// (window.close(), the view's "close") when it may. A page that does not take
// it (nothing unsaved, not loaded, a failed script) lets the window close.
constexpr const char* kCloseRequest =
    "!window.dispatchEvent(new Event('velnor:close-request', { cancelable: true }))";

// The driver starts us with exactly "--automation" among the arguments.
bool started_for_automation(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--automation") return true;
  }
  return false;
}

std::string page_address(const std::string& url) {
  // "index.html" is the page at the origin's root; the store answers "/" with it.
  if (url.empty() || url == "index.html") return std::string(kOrigin) + "/";
  return std::string(kOrigin) + (url.front() == '/' ? "" : "/") + url;
}

// Local storage is written by WebKit's network process, which is killed when
// we exit. It commits a write 500 ms after the write's transaction opened, on
// its storage queue; so once the window is gone we wait past that, then make a
// round trip over the stored data through the same queue, then quit. A cap
// keeps a hung network process from holding the exit.
constexpr guint kStorageCommitWaitMs = 600;
constexpr guint kExitCapMs = 3000;

void quit_once(gpointer) {
  static bool quit = false;
  if (!quit) {
    quit = true;
    gtk_main_quit();
  }
}
void on_data_fetched(GObject* manager, GAsyncResult* result, gpointer) {
  GList* entries =
      webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, nullptr);
  g_list_free_full(entries, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
  quit_once(nullptr);
}
void fetch_stored_data(gpointer data) {
  webkit_website_data_manager_fetch(static_cast<WebKitWebsiteDataManager*>(data),
                                    WEBKIT_WEBSITE_DATA_LOCAL_STORAGE, nullptr, on_data_fetched, nullptr);
}
void on_destroy(GtkWidget*, gpointer data) {
  auto* app = static_cast<App*>(data);
  app->window = nullptr;
  if (!app->data_manager || webkit_website_data_manager_is_ephemeral(app->data_manager))
    return quit_once(nullptr);
  g_timeout_add_once(kStorageCommitWaitMs, fetch_stored_data, app->data_manager);
  g_timeout_add_once(kExitCapMs, quit_once, nullptr);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && gtk::is_own_origin(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Files dropped from other programs are the window's: refuse them before the
// web view (and so the page) sees them. Drags that start inside the page have
// a source widget and pass through.
bool is_external_file_drag(GdkDragContext* drag) {
  return gtk::compat::drag_source_widget(drag) == nullptr && gtk::compat::drag_offers(drag, "text/uri-list");
}
gboolean on_drag_motion(GtkWidget*, GdkDragContext* drag, gint, gint, guint time, gpointer) {
  if (!is_external_file_drag(drag)) return FALSE;
  gdk_drag_status(drag, static_cast<GdkDragAction>(0), time);
  return TRUE;
}
gboolean on_drag_drop(GtkWidget*, GdkDragContext* drag, gint, gint, guint time, gpointer) {
  if (!is_external_file_drag(drag)) return FALSE;
  gtk_drag_finish(drag, FALSE, FALSE, time);
  return TRUE;
}

// Automation: the driver's session gets the one view; its close closes the window.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<App*>(data)->view;
}
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* app = static_cast<App*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, app->context.config.product_name.c_str());
  const auto& v = app->context.package.version;
  webkit_application_info_set_version(info, v.major, v.minor, v.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), app);
}
void on_view_close(WebKitWebView*, gpointer data) {
  auto* app = static_cast<App*>(data);
  // Outside a driver's session the view closes only as the answer to a close
  // of the window; nothing else that reaches the view ends the program.
  if (!app->automation && !app->close_asked) return;
  if (app->window) gtk_widget_destroy(app->window);
}

void on_close_answer(GObject* view, GAsyncResult* result, gpointer data) {
  auto* app = static_cast<App*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  const bool taken = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (value) g_object_unref(value);
  if (error) g_error_free(error);
  if (!taken && app->window) gtk_widget_destroy(app->window);
}
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* app = static_cast<App*>(data);
  app->close_asked = true;
  webkit_web_view_evaluate_javascript(app->view, kCloseRequest, -1, nullptr, nullptr, nullptr,
                                      on_close_answer, app);
  return TRUE;
}

void apply_window_settings(GtkWindow* window, const WindowSettings& ws, const Icon& icon) {
  gtk_window_set_title(window, ws.title.c_str());
  if (!ws.label.empty()) gtk_window_set_role(window, ws.label.c_str());
  gtk_window_set_default_size(window, static_cast<int>(std::lround(ws.width)),
                              static_cast<int>(std::lround(ws.height)));
  GdkGeometry geometry{};
  int hints = 0;
  if (ws.min_width || ws.min_height) {
    geometry.min_width = static_cast<int>(std::lround(ws.min_width.value_or(0)));
    geometry.min_height = static_cast<int>(std::lround(ws.min_height.value_or(0)));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (ws.max_width || ws.max_height) {
    geometry.max_width = ws.max_width ? static_cast<int>(std::lround(*ws.max_width)) : G_MAXINT;
    geometry.max_height = ws.max_height ? static_cast<int>(std::lround(*ws.max_height)) : G_MAXINT;
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints) gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  gtk_window_set_resizable(window, ws.resizable);
  gtk_window_set_decorated(window, ws.decorations);
  gtk_window_set_deletable(window, ws.closable);
  gtk_window_set_accept_focus(window, ws.focusable);
  gtk_window_set_focus_on_map(window, ws.focus);
  gtk_window_set_keep_above(window, ws.always_on_top);
  gtk_window_set_keep_below(window, ws.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, ws.skip_taskbar);
  // No x/y and no centring: the window manager places the window.
  if (ws.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (ws.x && ws.y) gtk_window_move(window, static_cast<int>(*ws.x), static_cast<int>(*ws.y));
  if (ws.maximized) gtk_window_maximize(window);
  if (ws.fullscreen) gtk_window_fullscreen(window);
  if (ws.visible_on_all_workspaces) gtk_window_stick(window);

  if (!icon.rgba.empty() && icon.rgba.size() >= std::size_t{icon.width} * icon.height * 4) {
    // The pixels stay where they are; the pixbuf only points at them.
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
        icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
        static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr));
    if (pixbuf) gtk_window_set_icon(window, pixbuf.get());
  }
}

std::string data_directory(const AppContext& context) {
  const auto& ws = context.config.app.windows.front();
  if (ws.data_directory) return *ws.data_directory;
  return gtk::data_folder(g_get_user_data_dir(), context.config.identifier);
}

// True when some GPU render node can be opened.
bool has_render_node() {
  glob_t found{};
  bool any = false;
  if (::glob("/dev/dri/renderD*", 0, nullptr, &found) == 0) {
    for (std::size_t i = 0; i < found.gl_pathc && !any; ++i) {
      const int fd = ::open(found.gl_pathv[i], O_RDWR | O_CLOEXEC);
      if (fd >= 0) {
        any = true;
        ::close(fd);
      }
    }
  }
  ::globfree(&found);
  return any;
}

// Without a GPU the web process's painting threads draw through Mesa's
// software GL, which is slower than Skia's own CPU painting and, on a busy
// machine, has crashed inside the driver: the page went blank, and unsaved
// text with it. There the web process paints on the CPU, unless the user has
// set the choice. Read by the web process when it starts, so set before.
void paint_on_cpu_without_gpu() {
  if (std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING")) return;
  const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  const bool software = (forced && *forced && std::string_view(forced) != "0") || !has_render_node();
  if (software) ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
}

// What the window cannot open without; empty when the context has it all.
std::string missing_in(const AppContext& context) {
  if (context.config.app.windows.empty()) return "the application context has no window";
  if (!context.assets) return "the application context has no asset store";
  const WindowSettings& first = context.config.app.windows.front();
  // stored web data goes to a folder named after the identifier unless the window names one
  if (!first.incognito && !first.data_directory && context.config.identifier.empty())
    return "the application context has no identifier";
  return {};
}

GObjectPtr<WebKitWebsiteDataManager> new_data_manager(const AppContext& context) {
  if (context.config.app.windows.front().incognito)
    return GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
  const std::string folder = data_directory(context);
  return GObjectPtr<WebKitWebsiteDataManager>::adopt(gtk::compat::new_data_manager(folder, folder));
}

// The content manager, with the page API put into every page when the
// context asks for it.
GObjectPtr<WebKitUserContentManager> new_content_manager(const AppContext& context) {
  auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  if (!context.config.app.with_page_api) return content;
  std::vector<std::string_view> scripts = context.page_api_scripts;
  if (scripts.empty()) scripts.push_back(page_api_script());
  for (std::string_view source : scripts) {
    WebKitUserScript* script =
        webkit_user_script_new(std::string(source).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    webkit_user_script_unref(script);
  }
  return content;
}

// Navigation, new windows, drops, closing and the keys of the view and the window.
void connect_view(App& app, const WindowSettings& ws) {
  g_signal_connect(app.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(app.view, "create", G_CALLBACK(on_create), nullptr);
  if (ws.drag_drop_enabled) {
    g_signal_connect(app.view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
    g_signal_connect(app.view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
  }
  // the page's window.close() after its own question, and a driver's close
  g_signal_connect(app.view, "close", G_CALLBACK(on_view_close), &app);
  g_signal_connect(app.window, "delete-event", G_CALLBACK(on_delete), &app);
  // a driver answers the page's prompts itself, through WebKit's own dialogs
  if (!app.automation) gtk::install_script_dialogs(app.view);
  g_signal_connect(app.window, "destroy", G_CALLBACK(on_destroy), &app);
}

}  // namespace

std::expected<void, std::string> run(Builder builder, AppContext context) {
  if (!gtk_init_check(nullptr, nullptr))
    return std::unexpected("cannot open a display: GTK could not be initialised");
  if (std::string missing = missing_in(context); !missing.empty()) return std::unexpected(std::move(missing));

  paint_on_cpu_without_gpu();
  auto owned = std::make_unique<App>(std::move(context));
  App& app = *owned;
  app.automation = started_for_automation(builder.arguments());
  AppContext& ctx = app.context;
  const WindowSettings& ws = ctx.config.app.windows.front();
  ctx.assets.setup();

  GObjectPtr<WebKitWebsiteDataManager> data = new_data_manager(ctx);
  app.data_manager = data.get();
  auto web_context = GObjectPtr<WebKitWebContext>::adopt(gtk::compat::new_web_context(data.get()));
  if (!web_context) return std::unexpected("cannot create the web context");
  gtk::register_asset_scheme(web_context.get(), &ctx.assets);
  if (app.automation) {
    webkit_web_context_set_automation_allowed(web_context.get(), TRUE);
    g_signal_connect(web_context.get(), "automation-started", G_CALLBACK(on_automation_started), &app);
  }

  auto content = new_content_manager(ctx);
  app.bridge.handler = builder.handler();
  app.bridge.permissions = &ctx.permissions;
  if (!gtk::install_bridge(content.get(), &app.bridge))
    return std::unexpected("cannot register the page API handler");

  app.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!app.window) return std::unexpected("cannot create the window");
  apply_window_settings(GTK_WINDOW(app.window), ws, ctx.default_window_icon);

  // The view is a child of the window, which owns it from here on.
  app.view = gtk::compat::new_web_view(web_context.get(), content.get(), app.automation);
  if (!app.view) {
    gtk_widget_destroy(app.window);
    return std::unexpected("cannot create the web view");
  }
  app.bridge.view = app.view;
  if (!gtk::install_print_channel(content.get(), app.view, &app.print)) {
    gtk_widget_destroy(app.window);
    return std::unexpected("cannot register the print channel");
  }
  WebKitSettings* settings = webkit_web_view_get_settings(app.view);
  if (ws.devtools) webkit_settings_set_enable_developer_extras(settings, *ws.devtools);
  if (ws.user_agent) webkit_settings_set_user_agent(settings, ws.user_agent->c_str());

  connect_view(app, ws);

  gtk_container_add(GTK_CONTAINER(app.window), GTK_WIDGET(app.view));
  webkit_web_view_load_uri(app.view, page_address(ws.url).c_str());
  gtk_widget_grab_focus(GTK_WIDGET(app.view));
  if (ws.visible) gtk_widget_show_all(app.window);

  owned.release();
  gtk_main();
  // The window is gone; the event loop's end is the process's end.
  std::exit(0);
}

}  // namespace velnor::fw
