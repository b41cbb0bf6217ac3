// search_folder: the order of the request's tests and the needle; the
// filter is scopes.cpp's, the walk walk.cpp's.
#include "host/search/search.hpp"

#include "host/platform/dir_walk.hpp"
#include "host/platform/paths.hpp"
#include "text/unicode.hpp"

namespace velnor::host {

SearchOutcome search_folder_with(const std::string& folder, const std::string& query,
                                 const std::string& scope, const std::vector<std::string>& custom_extensions,
                                 bool recursive, const WalkOptions& options) {
  std::string_view trimmed = text::trim_white_space(query);
  if (trimmed.empty()) return std::unexpected(platform::IoError::own(std::string(kSearchEmptyQuery)));

  // As sent: a relative folder is resolved by the system against the working
  // directory, and an empty one names nothing.
  auto root = platform::canonicalize(folder);
  if (!root) return std::unexpected(std::move(root.error()));
  if (!platform::is_folder(*root))
    return std::unexpected(platform::IoError::own(std::string(kSearchFolderMissing)));

  ExtensionFilter filter =
      scope == "custom" ? scope_filter(scope, custom_extensions) : scope_filter(scope, {});
  std::string needle = text::to_lower_full(trimmed);

  std::vector<SearchHit> hits;
  std::uint64_t counted = 0;
  // The answer holds no word of a part of the tree left unseen, so such a
  // walk fails as a whole, with the system's message.
  if (int error = search_walk(*root, needle, filter, recursive, counted, hits, options))
    return std::unexpected(platform::IoError::from_errno(error));
  return hits;
}

SearchOutcome search_folder(const std::string& folder, const std::string& query, const std::string& scope,
                            const std::vector<std::string>& custom_extensions, bool recursive) {
  return search_folder_with(folder, query, scope, custom_extensions, recursive, WalkOptions{});
}

}  // namespace velnor::host
