/*
 * Parses version text into fw::SemVer, provides the operation table through which the framework
 * reaches AssetStore, and computes the default window icon at compile time. parse_semver consumes
 * one shared string_view from left to right through three lambdas, each success shortening `text`
 * for the next step. kIconPixels comes from a constexpr function, so the icon is constant data and
 * no work runs at start-up.
 */
#include <array>
#include <charconv>

#include "context/app_context.hpp"

namespace velnor::context {

std::optional<fw::SemVer> parse_semver(std::string_view text) {
  fw::SemVer v;
  // "0" is accepted and "01" rejected; std::from_chars also fails when the number does not fit in
  // unsigned.
  auto number = [&](unsigned& out) {
    // no leading zeros, at least one digit
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    if (text.front() == '0' && text.size() > 1 && text[1] >= '0' && text[1] <= '9') return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec != std::errc{}) return false;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return true;
  };
  auto dot = [&] {
    if (text.empty() || text.front() != '.') return false;
    text.remove_prefix(1);
    return true;
  };
  // Stops at the first failing step: "2.8" fails at the second dot.
  if (!number(v.major) || !dot() || !number(v.minor) || !dot() || !number(v.patch)) return std::nullopt;
  // An absent part is accepted (returns true); a pre-release runs up to '+' or the end, a build to
  // the end, and a lead with nothing after it fails: "2.8.0-rc.1+abc" gives pre "rc.1" and build
  // "abc", while "2.8.0-" is rejected.
  auto part = [&](char lead, std::string& out) {
    if (text.empty() || text.front() != lead) return true;
    text.remove_prefix(1);
    size_t end = lead == '-' ? text.find('+') : std::string_view::npos;
    out = std::string(text.substr(0, end));
    text.remove_prefix(out.size());
    return !out.empty();
  };
  // Any leftover text rejects the whole version, as in "2.8.0x".
  if (!part('-', v.pre) || !part('+', v.build) || !text.empty()) return std::nullopt;
  return v;
}

// setup does nothing; the other three forward to the store.
const AssetOps kAssetOps = {
    [](const AssetStore&) {},
    [](const AssetStore& s, std::string_view key) { return s.get(key); },
    [](const AssetStore& s) { return s.iterate(); },
    [](const AssetStore& s, std::string_view key) { return s.script_hashes(key); },
};

namespace {

constexpr unsigned kIconSize = 256;

// A rounded blue square with a white page and three lines of text on it.
constexpr std::array<std::uint8_t, kIconSize * kIconSize * 4> make_icon() {
  // Four bytes per pixel, zero-initialised, so every pixel outside the square is transparent
  // black.
  std::array<std::uint8_t, kIconSize * kIconSize * 4> px{};
  for (unsigned y = 0; y < kIconSize; ++y) {
    for (unsigned x = 0; x < kIconSize; ++x) {
      std::uint8_t r = 0, g = 0, b = 0, a = 0;
      // cx and cy measure how far a pixel lies past the 40..215 band into a corner; at x = y = 10
      // both are 30, and 30² + 30² = 1800 > 32² keeps that pixel transparent.
      int cx = x < 40 ? 40 - static_cast<int>(x) : (x > 215 ? static_cast<int>(x) - 215 : 0);
      int cy = y < 40 ? 40 - static_cast<int>(y) : (y > 215 ? static_cast<int>(y) - 215 : 0);
      if (x >= 8 && x < 248 && y >= 8 && y < 248 && cx * cx + cy * cy <= 32 * 32) {
        r = 38, g = 92, b = 168, a = 255;
        if (x >= 64 && x < 192 && y >= 48 && y < 208) r = 250, g = 250, b = 246;
        bool line = x >= 84 && x < 172 &&
                    ((y >= 84 && y < 96) || (y >= 120 && y < 132) || (y >= 156 && y < 168 && x < 140));
        if (line) r = 38, g = 92, b = 168;
      }
      // Row-major RGBA index: pixel (x, y) starts at byte (y * 256 + x) * 4.
      unsigned i = (y * kIconSize + x) * 4;
      px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = a;
    }
  }
  return px;
}

constexpr auto kIconPixels = make_icon();

}  // namespace

// The span refers to a static array, so it stays valid for the whole program.
std::span<const std::uint8_t> default_icon_pixels() { return kIconPixels; }

}  // namespace velnor::context
