// search_folder: the order of the request's tests, the scope table and the
// needle; the walk itself is in search_walk.cpp.
#include "host/search.hpp"

#include <array>

#include "host/platform/dir_walk.hpp"
#include "host/platform/paths.hpp"
#include "text/unicode.hpp"

namespace velnor::host {

namespace {

constexpr std::array<std::string_view, 6> kDocuments{"md", "txt", "csv", "tsv", "log", "tex"};
constexpr std::array<std::string_view, 4> kWeb{"html", "htm", "css", "js"};
constexpr std::array<std::string_view, 5> kConfig{"json", "xml", "yaml", "yml", "ini"};
constexpr std::array<std::string_view, 7> kProgramming{"py", "java", "c", "cpp", "h", "ps1", "bat"};

template <std::size_t N>
void append(std::vector<std::string>& out, const std::array<std::string_view, N>& list) {
  for (std::string_view e : list) out.emplace_back(e);
}

}  // namespace

std::optional<std::string> normalize_custom_extension_items(std::string item) {
  std::string_view trimmed = text::trim_white_space(item);
  std::size_t dots = 0;
  while (dots < trimmed.size() && trimmed[dots] == '.') ++dots;
  trimmed.remove_prefix(dots);
  if (trimmed.empty()) return std::nullopt;
  return text::to_lower_ascii(trimmed);
}

std::vector<std::string> normalize_custom_extensions(std::vector<std::string> items) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (auto e = normalize_custom_extension_items(std::move(items[i]))) items[kept++] = std::move(*e);
  }
  items.resize(kept);
  return items;
}

ExtensionFilter scope_filter(const std::string& scope, std::vector<std::string> custom_extensions) {
  std::vector<std::string> out;
  if (scope == "all-text") return std::nullopt;
  if (scope == "custom") return normalize_custom_extensions(std::move(custom_extensions));
  if (scope == "documents") {
    append(out, kDocuments);
  } else if (scope == "web") {
    append(out, kWeb);
  } else if (scope == "config") {
    append(out, kConfig);
  } else if (scope == "programming") {
    append(out, kProgramming);
  } else if (scope == "all-known") {
    append(out, kDocuments);
    append(out, kWeb);
    append(out, kConfig);
    append(out, kProgramming);
  }
  // Any other name: the empty list, through which no file passes.
  return out;
}

Outcome<std::vector<SearchHit>> search_folder_with(const std::string& folder, const std::string& query,
                                                   const std::string& scope,
                                                   const std::vector<std::string>& custom_extensions,
                                                   bool recursive, const WalkOptions& options) {
  std::string_view trimmed = text::trim_white_space(query);
  if (trimmed.empty()) return std::unexpected(platform::IoError::own(std::string(kSearchEmptyQuery)));

  // As sent: a relative folder is resolved by the system against the working
  // directory, and an empty one names nothing.
  auto root = platform::canonicalize(folder);
  if (!root) return std::unexpected(std::move(root.error()));
  if (!platform::is_folder(*root)) return std::unexpected(platform::IoError::own(std::string(kSearchFolderMissing)));

  ExtensionFilter filter =
      scope == "custom" ? scope_filter(scope, custom_extensions) : scope_filter(scope, {});
  std::string needle = text::to_lower_full(trimmed);

  std::vector<SearchHit> hits;
  std::uint64_t counted = 0;
  // The answer holds no word of a part of the tree left unseen, so such a
  // walk fails as a whole, with the system's message.
  if (int error = search_walk(*root, *root, needle, filter, recursive, counted, hits, options))
    return std::unexpected(platform::IoError::from_errno(error));
  return hits;
}

Outcome<std::vector<SearchHit>> search_folder(const std::string& folder, const std::string& query,
                                              const std::string& scope,
                                              const std::vector<std::string>& custom_extensions, bool recursive) {
  return search_folder_with(folder, query, scope, custom_extensions, recursive, WalkOptions{});
}

}  // namespace velnor::host
