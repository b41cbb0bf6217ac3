/*
 * Fills the framework's AppContext for this program: window settings, config, package data, icon,
 * permissions, the boxed asset store and the page API script. build_app_context throws
 * std::runtime_error when kVersion is not a semantic version, before anything is written to *out.
 * The store is moved onto the heap and boxed with kAssetOps, so the framework reaches it only
 * through that table.
 */
#include <stdexcept>

#include "context/app_context.hpp"
#include "framework/page_api.hpp"

namespace velnor::context {

namespace {

// The framework's built-in command groups; the program grants none of them.
std::vector<fw::PermissionGroup> framework_groups() {
  // Nine groups, named as they appear after "plugin:" in a command name.
  return {{"path", {"resolve", "normalize", "join", "dirname", "basename", "extname"}},
          {"event", {"listen", "unlisten", "emit", "emit_to"}},
          {"window", {"create", "close", "destroy", "set_title", "set_size", "show", "hide"}},
          {"webview", {"create_webview", "print", "set_webview_zoom", "webview_close"}},
          {"app", {"version", "name", "identifier", "app_show", "app_hide"}},
          {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
          {"resources", {"close"}},
          {"menu", {"new", "append", "popup", "set_as_app_menu"}},
          {"tray", {"new", "set_icon", "set_menu", "set_tooltip"}}};
}

}  // namespace

void build_app_context(fw::AppContext* out, AssetStore store) {
  // One copy of the product name serves as window title, config product name and package name.
  const std::string product(kProductName);

  fw::WindowSettings window;
  window.label = "main";
  window.url = "index.html";
  window.title = product;
  window.width = 1180;
  window.height = 760;
  window.min_width = 900;
  window.min_height = 560;

  fw::Config config;
  config.product_name = product;
  config.version = std::string(kVersion);
  config.identifier = std::string(kIdentifier);
  config.app.windows.push_back(std::move(window));
  config.app.with_page_api = true;
  config.build.frontend_dist = "../web";
  config.bundle.icons = {"icons/icon.ico"};

  auto version = parse_semver(kVersion);
  // Throwing here leaves *out untouched.
  if (!version) throw std::runtime_error("the version text is not a semantic version");

  // Designated initializers must follow the members' declaration order; the icon size matches the
  // 256 x 256 pixels of default_icon_pixels, and the grant stays empty.
  fw::AppContext context{
      .config = std::move(config),
      .package = {.name = product,
                  .version = *version,
                  .authors = "dorvik",
                  .description = "Markdown and plain-text viewer and editor for Japanese documents",
                  .crate_name = "velnor"},
      .app_icon = std::nullopt,
      .default_window_icon = {default_icon_pixels(), 256, 256},
      .permissions = {framework_groups(), {}},
      .assets = fw::BoxedAssets(std::make_unique<AssetStore>(std::move(store)), &kAssetOps),
      .page_api_scripts = {fw::page_api_script()},
  };
  *out = std::move(context);
}

}  // namespace velnor::context
