// The application context: the values the framework is handed.
#include <gtest/gtest.h>

#include "context/app_context.hpp"
#include "framework/page_api.hpp"

using namespace velnor::context;
using namespace velnor::fw;

namespace {
// The context is built in place from the generated store and then returned by value.
AppContext built() {
  AppContext context;
  build_app_context(&context, generated_asset_store());
  return context;
}
}  // namespace

TEST(AppContext, IdentityAndTheOneWindow) {
  AppContext c = built();
  EXPECT_EQ(c.config.product_name, "Velnor");
  EXPECT_EQ(c.config.version, "2.8.0");
  // The identifier must be exactly 30 characters, using only lowercase letters, digits, dots and
  // hyphens.
  EXPECT_EQ(c.config.identifier.size(), 30u);
  EXPECT_EQ(c.config.identifier.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-"),
            std::string::npos);
  EXPECT_EQ(c.package.name, "Velnor");
  // The SemVer fields are major, minor, patch, pre-release and build, as the parse cases below
  // show.
  EXPECT_EQ(c.package.version, (SemVer{2, 8, 0, "", ""}));
  EXPECT_EQ(c.package.crate_name, "velnor");

  ASSERT_EQ(c.config.app.windows.size(), 1u);
  const WindowSettings& w = c.config.app.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Velnor");
  EXPECT_EQ(w.width, 1180.0);
  EXPECT_EQ(w.height, 760.0);
  EXPECT_EQ(w.min_width, 900.0);
  EXPECT_EQ(w.min_height, 560.0);
  // The maximum size and the position stay unset, leaving them to the windowing system.
  EXPECT_FALSE(w.max_width || w.max_height || w.x || w.y);
  EXPECT_TRUE(w.resizable && w.decorations && w.visible && w.focus && w.drag_drop_enabled);
  EXPECT_FALSE(w.center || w.zoom_hotkeys_enabled || w.incognito || w.data_directory);

  EXPECT_EQ(c.config.build.frontend_dist, "../web");
  EXPECT_EQ(c.config.bundle.icons, std::vector<std::string>{"icons/icon.ico"});
  EXPECT_TRUE(c.config.plugins.empty());
}

TEST(AppContext, SecurityOffNothingGranted) {
  AppContext c = built();
  const SecuritySettings& s = c.config.app.security;
  EXPECT_FALSE(s.csp || s.freeze_prototype || s.isolation || s.asset_protocol);
  EXPECT_TRUE(s.headers.empty() && s.capabilities.empty());
  EXPECT_TRUE(c.config.app.with_page_api);
  EXPECT_FALSE(c.config.app.tray_icon);
  EXPECT_TRUE(c.permissions.grant.empty());
  // Each of the four built-in names below is recognised, but none is allowed, because nothing is
  // granted.
  EXPECT_EQ(c.permissions.groups.size(), 9u);
  for (const char* name :
       {"plugin:window|close", "plugin:event|listen", "plugin:tray|new", "plugin:path|resolve"}) {
    EXPECT_TRUE(c.permissions.is_builtin(name)) << name;
    EXPECT_FALSE(c.permissions.allows(name)) << name;
  }
  // A name without the "plugin:" prefix, or naming an unknown plugin (even one close to "window"),
  // is not built in.
  for (const char* name : {"read_file_from_path", "plugin:velnor|x", "window|close", "plugin:windows|close"})
    EXPECT_FALSE(c.permissions.is_builtin(name)) << name;
}

TEST(AppContext, IconAndStoreAreReferencedNotCopied) {
  AppContext c = built();
  EXPECT_FALSE(c.app_icon);
  EXPECT_EQ(c.default_window_icon.width, 256u);
  EXPECT_EQ(c.default_window_icon.height, 256u);
  // 262144 is 256 * 256 pixels at 4 bytes each.
  EXPECT_EQ(c.default_window_icon.rgba.size(), 262144u);
  // Pointing at the same pixels shows the icon refers to the embedded data instead of copying it.
  EXPECT_EQ(c.default_window_icon.rgba.data(), default_icon_pixels().data());
  ASSERT_TRUE(c.assets);
  // The context's store iterates the same entries as a freshly generated store, so both share one
  // storage.
  EXPECT_EQ(c.assets.iterate().data(), generated_asset_store().iterate().data());
  EXPECT_TRUE(c.assets.get("/index.html"));
  ASSERT_EQ(c.page_api_scripts.size(), 1u);
  EXPECT_NE(c.page_api_scripts[0].find("__VELNOR__"), std::string_view::npos);
}

TEST(AppContext, SemanticVersions) {
  struct Case {
    const char* text;
    std::optional<SemVer> want;
  } cases[] = {
      {"2.8.0", SemVer{2, 8, 0, "", ""}},
      {"1.0.0-rc.1+b5", SemVer{1, 0, 0, "rc.1", "b5"}},
      {"0.0.1+x", SemVer{0, 0, 1, "", "x"}},
      {"2.8", std::nullopt},
      {"02.8.0", std::nullopt},
      {"2.8.0-", std::nullopt},
      {"2.8.0 ", std::nullopt},
      {"v2.8.0", std::nullopt},
  };
  // These cases are rejected: two parts, a leading zero, an empty pre-release, a trailing space
  // and a "v" prefix.
  for (const auto& c : cases) EXPECT_EQ(parse_semver(c.text), c.want) << c.text;
}
