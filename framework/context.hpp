#pragma once
// The framework's context record: everything it needs to run one program,
// built by the program once before the window opens and then read-only. The
// program fills it (context/); the framework only reads it.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/assets.hpp"

namespace velnor::fw {

// The window record, key by key, each with the value a window gets when the
// program does not set it (context/ sets only a few).
struct WindowSettings {
  std::string label;
  std::string url;
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<double> x;
  std::optional<double> y;
  bool create = true;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool shadow = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool skip_taskbar = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool incognito = false;
  bool browser_extensions_enabled = false;
  std::optional<std::string> data_directory;
  std::optional<bool> devtools;
  std::optional<std::string> theme;
  std::optional<std::string> user_agent;
};

struct SecuritySettings {
  std::optional<std::string> csp;  // none: no policy header, no page rewritten
  bool freeze_prototype = false;
  bool isolation = false;                      // no isolation layer between page and host
  std::map<std::string, std::string> headers;  // no extra response headers
  bool asset_protocol = false;                 // no protocol serving arbitrary local files
  std::vector<std::string> capabilities;       // no permission granted to any window
};

struct AppSection {
  std::vector<WindowSettings> windows;
  SecuritySettings security;
  bool with_page_api = true;  // the page API object is put into every page
  bool tray_icon = false;
};

struct BuildSettings {
  std::string frontend_dist;  // the folder packed into the store
};

struct BundleSettings {
  std::vector<std::string> icons;
};

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;
  AppSection app;
  BuildSettings build;
  BundleSettings bundle;
  std::map<std::string, std::string> plugins;
};

struct SemVer {
  unsigned major = 0, minor = 0, patch = 0;
  std::string pre;    // empty: no pre-release part
  std::string build;  // empty: no build part
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

// Pixels referenced where they lie, never copied.
struct Icon {
  std::span<const std::uint8_t> rgba;
  unsigned width = 0;
  unsigned height = 0;
};

// The framework's access-control tables: its built-in command groups with their
// permissions, and what the program grants of them.
struct PermissionGroup {
  std::string name;
  std::vector<std::string> commands;
};
struct Grant {
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
  std::vector<std::string> scopes;
  bool empty() const { return allowed.empty() && denied.empty() && scopes.empty(); }
};
struct PermissionTables {
  std::vector<PermissionGroup> groups;
  Grant grant;
  // True when `name` belongs to one of the framework's own groups ("plugin:<group>|...").
  bool is_builtin(std::string_view name) const;
  // True when the grant names `name` as allowed.
  bool allows(std::string_view name) const;
};

struct AppContext {
  Config config;
  PackageInfo package;
  std::optional<Icon> app_icon;
  Icon default_window_icon;
  PermissionTables permissions;
  BoxedAssets assets;
  std::vector<std::string_view> page_api_scripts;
};

}  // namespace velnor::fw
