#pragma once
// The asset server's serving contract: one function from a requested address
// to the answer. Platform-free; the GTK scheme handler only forwards it.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/assets.hpp"

namespace velnor::fw {

inline constexpr std::string_view kOrigin = "velnor://localhost";

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// `address` is the full URI the web view asked for (or a bare path).
AssetResponse serve_asset(const BoxedAssets& assets, std::string_view address);

}  // namespace velnor::fw

namespace velnor::fw {
// The pieces of the contract, exposed for tests.
std::string request_path(std::string_view address);                                       // rules 1-3
std::string asset_key(std::string_view path);                                             // rule 4
std::string content_type_for(std::string_view path, std::span<const std::uint8_t> body);  // rule 8
}  // namespace velnor::fw
