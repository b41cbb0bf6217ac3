// The serving contract, against the real store of this build.
#include <gtest/gtest.h>

#include "context/app_context.hpp"
#include "framework/serve.hpp"

using namespace velnor;

namespace {

fw::BoxedAssets real_assets() {
  return {std::make_unique<context::AssetStore>(context::generated_asset_store()), &context::kAssetOps};
}

std::string text_of(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

}  // namespace

// Each address must answer 200 with the stored bytes of answered_by. Unknown paths, a different
// letter case, a folder with a trailing slash and any path with a ".." step fall back to
// /index.html. Encoded slashes, "." steps, doubled slashes and backslashes normalise to the real
// key. The type follows the path that was asked for, so the .svg case returns the index.html bytes
// but is typed image/svg+xml.
TEST(Serve, AddressesMapToTheFileTheyName) {
  auto assets = real_assets();
  struct Case {
    const char* address;
    const char* answered_by;  // the key whose bytes come back
    const char* type;
  } cases[] = {
      {"velnor://localhost", "/index.html", "text/html"},
      {"velnor://localhost/", "/index.html", "text/html"},
      {"velnor://localhost/index.html?x=1#top", "/index.html", "text/html"},
      {"velnor://localhost/#manual", "/index.html", "text/html"},
      {"velnor://localhost/app.js/", "/app.js", "text/javascript"},
      {"velnor://localhost/App.js", "/index.html", "text/html"},
      {"velnor://localhost/manual", "/index.html", "text/html"},
      {"velnor://localhost/index", "/index.html", "text/html"},
      {"velnor://localhost/vendor/katex/", "/index.html", "text/html"},
      {"velnor://localhost/vendor%2Fkatex%2Fkatex.min.css", "/vendor/katex/katex.min.css", "text/css"},
      {"velnor://localhost/vendor/katex/./katex.min.css", "/vendor/katex/katex.min.css", "text/css"},
      {"velnor://localhost/vendor//katex/katex.min.css", "/vendor/katex/katex.min.css", "text/css"},
      {"velnor://localhost/vendor\\katex\\katex.min.css", "/vendor/katex/katex.min.css", "text/css"},
      {"velnor://localhost/vendor/katex/../katex/katex.min.css", "/index.html", "text/html"},
      {"velnor://localhost/manual.md", "/manual.md", "text/html"},
      {"velnor://localhost/styles.css", "/styles.css", "text/css"},
      {"velnor://localhost/encoding.min.js", "/encoding.min.js", "text/javascript"},
      {"velnor://localhost/vendor/katex/contrib/auto-render.min.js",
       "/vendor/katex/contrib/auto-render.min.js", "text/javascript"},
      {"velnor://localhost/velnor-logo.png", "/velnor-logo.png", "image/png"},
      {"velnor://localhost/vendor/katex/fonts/KaTeX_Main-Regular.woff2",
       "/vendor/katex/fonts/KaTeX_Main-Regular.woff2", "application/font-woff"},
      {"velnor://localhost/vendor/katex/fonts/KaTeX_Main-Regular.woff",
       "/vendor/katex/fonts/KaTeX_Main-Regular.woff", "application/font-woff"},
      {"velnor://localhost/vendor/katex/fonts/KaTeX_Main-Regular.ttf",
       "/vendor/katex/fonts/KaTeX_Main-Regular.ttf", "application/font-sfnt"},
      {"velnor://localhost/%E3%81%82.svg", "/index.html", "image/svg+xml"},  // .svg: by extension alone
      {"velnor://localhost/%FF%FE", "/index.html", "text/html"},
      {"/app.js", "/app.js", "text/javascript"},
  };
  for (const auto& c : cases) {
    auto response = fw::serve_asset(assets, c.address);
    EXPECT_EQ(response.status, 200) << c.address;
    EXPECT_EQ(response.content_type, c.type) << c.address;
    // The expected bytes come from the store itself, so the check holds whatever the generated
    // assets contain. get is dereferenced unchecked, so every answered_by key must exist in the
    // build.
    EXPECT_EQ(response.body, *assets.get(c.answered_by)) << c.address;
    // Exactly one header is expected: the allow-origin for the app's own scheme and host, on every
    // successful answer.
    ASSERT_EQ(response.headers.size(), 1u) << c.address;
    EXPECT_EQ(response.headers[0].first, "Access-Control-Allow-Origin");
    EXPECT_EQ(response.headers[0].second, "velnor://localhost");
  }
}

// request_path drops scheme, host, query and fragment and decodes percent escapes. An absent path
// or a lone slash becomes index.html, while "//" leaves an empty path. Escapes that cannot be
// decoded ("%zz", a trailing "%") stay literal, and the invalid UTF-8 "%C3%28" yields U+FFFD
// followed by "(". asset_key then adds the leading slash, turns backslashes into slashes and drops
// a leading "./", but keeps ".." steps.
TEST(Serve, RequestPathsAndKeys) {
  struct Case {
    const char* address;
    const char* path;
    const char* key;
  } cases[] = {
      {"velnor://localhost", "index.html", "/index.html"},
      {"velnor://localhost/", "index.html", "/index.html"},
      {"velnor://localhost//", "", "/"},
      {"velnor://localhost/a%2fb%5Cc", "a/b\\c", "/a/b/c"},
      {"velnor://localhost/%zz", "%zz", "/%zz"},
      {"velnor://localhost/a%", "a%", "/a%"},
      {"velnor://localhost/%C3%28", "\xEF\xBF\xBD(", "/\xEF\xBF\xBD("},
      {"velnor://localhost/./a/../b", "./a/../b", "/a/../b"},
      {"velnor://localhost/x?q=/y#z", "x", "/x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fw::request_path(c.address), c.path) << c.address;
    EXPECT_EQ(fw::asset_key(fw::request_path(c.address)), c.key) << c.address;
  }
}

// A body that begins with an HTML doctype or tag, even after spaces, is typed text/html whatever
// the extension. A body beginning "wOF2" is typed as a woff font even under .txt. For x.svg the
// extension decides. Unknown, uppercase or absent extensions, and .md, give text/html. The dot in
// "a.b/c" belongs to a folder, so it is no extension.
TEST(Serve, ContentTypeBySignatureThenExtension) {
  auto bytes = [](std::string_view s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  struct Case {
    const char* path;
    std::string_view body;
    const char* type;
  } cases[] = {
      {"x.css", "<!DOCTYPE html><p>", "text/html"},  // the signature wins over the extension
      {"x.js", "  <html>", "text/html"},
      {"x.svg", "\x89PNG\r\n\x1A\n....", "image/svg+xml"},
      {"x.md", "# title", "text/html"},
      {"x.JS", "var a;", "text/html"},  // extensions compare case-sensitively
      {"x", "plain", "text/html"},
      {"a.b/c", "plain", "text/html"},
      {"x.txt", "wOF2....", "application/font-woff"},
  };
  for (const auto& c : cases) EXPECT_EQ(fw::content_type_for(c.path, bytes(c.body)), c.type) << c.path;
}

// With every lookup missing, even the index.html fallback fails. The answer is then a plain-text
// 500 naming the request path with its query removed.
TEST(Serve, WithoutThePageTheAnswerIs500) {
  // a store whose lookups all miss
  context::AssetStore empty(
      context::AssetTable{[](std::string_view) -> const context::AssetEntry* { return nullptr; }, {}}, {},
      {});
  // The empty store is copied into the box, together with the shared ops table.
  fw::BoxedAssets assets{std::make_unique<context::AssetStore>(empty), &context::kAssetOps};
  auto response = fw::serve_asset(assets, "velnor://localhost/app.js?v=2");
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.content_type, "text/plain");
  EXPECT_EQ(text_of(response.body), "asset not found: app.js");
}

// An HTML body is turned into text, so its invalid 0xFF byte becomes the three bytes of U+FFFD. A
// CSS body passes through unchanged, 0xFF included.
TEST(Serve, HtmlIsPassedAsTextAndEverythingElseByteForByte) {
  static const std::vector<std::uint8_t> broken_html = {'<', 'h', 't', 'm', 'l', '>', 0xFF, 'x'};
  static const std::vector<std::uint8_t> broken_css = {'a', 0xFF, 'b'};
  static const std::string html_key = "/index.html", css_key = "/styles.css";
  context::AssetStore store(
      context::AssetTable{[](std::string_view k) -> const context::AssetEntry* {
                            // The entries carry only keys; their bytes come from the second ops
                            // function, so this table only decides which keys exist.
                            static const context::AssetEntry e[] = {{"/index.html", {}}, {"/styles.css", {}}};
                            return k == "/index.html" ? &e[0] : k == "/styles.css" ? &e[1] : nullptr;
                          },
                          {}},
      {}, {});
  // The first function does nothing. The second supplies the bytes for the two keys and no others.
  // The last two delegate iteration and script hashes to the store.
  static const context::AssetOps ops = {
      [](const context::AssetStore&) {},
      [](const context::AssetStore&, std::string_view key) -> std::optional<std::vector<std::uint8_t>> {
        // The bytes and keys are static, so these capture-less lambdas can reach them.
        if (key == html_key) return broken_html;
        if (key == css_key) return broken_css;
        return std::nullopt;
      },
      [](const context::AssetStore& s) { return s.iterate(); },
      [](const context::AssetStore& s, std::string_view k) { return s.script_hashes(k); }};
  fw::BoxedAssets assets{std::make_unique<context::AssetStore>(store), &ops};
  // The address "/" resolves to /index.html, so this returns the broken HTML as repaired text.
  EXPECT_EQ(text_of(fw::serve_asset(assets, "velnor://localhost/").body), "<html>\xEF\xBF\xBDx");
  EXPECT_EQ(fw::serve_asset(assets, "velnor://localhost/styles.css").body, broken_css);
}
