#include "host/commands.hpp"

namespace velnor::host {

Outcome<std::vector<SearchHit>> search_folder(const std::string& folder, const std::string& query,
                                              const std::string& scope,
                                              const std::vector<std::string>& custom_extensions, bool recursive) {
  (void)folder; (void)query; (void)scope; (void)custom_extensions; (void)recursive;
  return std::unexpected(std::string("not ready"));
}

}  // namespace velnor::host
