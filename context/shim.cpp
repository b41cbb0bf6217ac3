#include "context/app_context.hpp"

namespace velnor::context {

// The start-up thread's body: whichever build_app_context the program links.
fw::AppContext* build_app_context_shim(fw::AppContext* out, AssetStore store) {
  build_app_context(out, std::move(store));
  return out;
}

}  // namespace velnor::context
