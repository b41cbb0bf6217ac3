#pragma once
// The asset server's serving contract: one function from a requested address
// to the answer. Platform-free; the GTK scheme handler only forwards it.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/app_context.hpp"

namespace velnor::fw {

inline constexpr std::string_view kOrigin = "velnor://localhost";

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// `address` is the full URI the web view asked for (or a bare path).
AssetResponse serve_asset(const context::BoxedAssets& assets, std::string_view address);

}  // namespace velnor::fw
