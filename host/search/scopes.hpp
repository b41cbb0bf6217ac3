#pragma once
// The request's extension filter: the scope table, the custom extensions and
// the extension a file name gives. The page keeps its own copy of the table
// (web/app/search-scopes.js); a page test checks that the two agree.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velnor::host {

// No filter, or lower-case extensions without dots (possibly none at all).
using ExtensionFilter = std::optional<std::vector<std::string>>;

inline constexpr std::string_view kDocumentsExtensions[]{"md", "txt", "csv", "tsv", "log", "tex"};
inline constexpr std::string_view kWebExtensions[]{"html", "htm", "css", "js"};
inline constexpr std::string_view kConfigExtensions[]{"json", "xml", "yaml", "yml", "ini"};
inline constexpr std::string_view kProgrammingExtensions[]{"py", "java", "c", "cpp", "h", "ps1", "bat"};

struct ScopeExtensions {
  std::string_view scope;
  std::span<const std::string_view> extensions;
};
// The scopes with a list of their own, in the order "all-known" chains them.
inline constexpr ScopeExtensions kScopeExtensions[]{{"documents", kDocumentsExtensions},
                                                    {"web", kWebExtensions},
                                                    {"config", kConfigExtensions},
                                                    {"programming", kProgrammingExtensions}};
// The other scopes, after those four in the page's selector.
inline constexpr std::string_view kScopeAllKnown = "all-known";
inline constexpr std::string_view kScopeCustom = "custom";
inline constexpr std::string_view kScopeAllText = "all-text";

// The filter of a scope name; "custom" takes (and normalises) the custom list.
ExtensionFilter scope_filter(const std::string& scope, std::vector<std::string> custom_extensions);

// One custom item: White_Space trimmed, leading dots removed, ASCII letters
// lower-cased; none when nothing remains.
std::optional<std::string> normalize_custom_extension_items(std::string item);
// Every item in turn, in order, reusing the list's storage.
std::vector<std::string> normalize_custom_extensions(std::vector<std::string> items);

// The extension the filter compares: after the last dot, none (empty) for a
// name without a dot or whose only dot leads it, empty when not valid UTF-8;
// ASCII letters lower-cased.
std::string file_extension(std::string_view name);

// Whether the filter lets a file of this name through.
bool admits(const ExtensionFilter& filter, std::string_view name);

}  // namespace velnor::host
