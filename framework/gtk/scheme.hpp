#pragma once
// The program's own URI scheme, answered from the asset store by the serving
// contract (framework/serve.hpp).
#include <webkit2/webkit2.h>

#include "framework/assets.hpp"

namespace velnor::fw::gtk {

inline constexpr const char* kScheme = "velnor";

// `assets` must outlive the web context.
void register_asset_scheme(WebKitWebContext* context, const BoxedAssets* assets);

}  // namespace velnor::fw::gtk
