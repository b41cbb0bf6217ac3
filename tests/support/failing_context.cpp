// The context build for the start-up failure test: it throws as a failed
// allocation inside the build would.
#include <stdexcept>

#include "context/app_context.hpp"

namespace velnor::context {

void build_app_context(fw::AppContext*, AssetStore) {
  throw std::runtime_error("context build failed on purpose");
}

}  // namespace velnor::context
