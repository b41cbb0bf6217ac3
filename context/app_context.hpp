#pragma once
// The application context: this program's values for the framework's context
// record (framework/context.hpp), built once on the start-up thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "context/asset_store.hpp"
#include "framework/context.hpp"

namespace velnor::context {

// Parses "MAJOR.MINOR.PATCH[-pre][+build]"; nothing when the text is not a version.
std::optional<fw::SemVer> parse_semver(std::string_view text);

// The store's table of operations, through which the framework reaches it.
using AssetOps = fw::AssetOps<AssetStore>;
extern const AssetOps kAssetOps;

inline constexpr std::string_view kProductName = "Velnor";
inline constexpr std::string_view kVersion = "2.8.0";
inline constexpr std::string_view kIdentifier = "com.dorvik.velnor.markdownview";  // 30 characters

// Fills `out` with the complete context; the store is moved in.
void build_app_context(fw::AppContext* out, AssetStore store);
// The start-up thread's body.
fw::AppContext* build_app_context_shim(fw::AppContext* out, AssetStore store);

// 256 x 256 RGBA, constant data of the executable.
std::span<const std::uint8_t> default_icon_pixels();

}  // namespace velnor::context
