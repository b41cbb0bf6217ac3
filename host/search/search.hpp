#pragma once
// Folder search: the request side (scopes, custom extensions, the needle) and
// the walk. The walk is cut into walker (listing, order, caps), reader and
// decoder (host/text), matcher (search_match.hpp) and sink (hits in walk
// order, stop at the cap); files may be read and matched on worker threads,
// but the hits, their order and the caps are those of one depth-first walk.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/commands.hpp"
#include "host/records.hpp"

namespace velnor::host {

inline constexpr std::size_t kSearchMaxHits = 1000;
inline constexpr std::uint64_t kSearchMaxCountedFiles = 20000;
inline constexpr std::uint64_t kSearchMaxFileSize = 10485760;

inline constexpr std::string_view kSearchEmptyQuery = "検索する文字を入力してください。";
inline constexpr std::string_view kSearchFolderMissing = "検索フォルダーが見つかりません。";

// No filter, or lower-case extensions without dots (possibly none at all).
using ExtensionFilter = std::optional<std::vector<std::string>>;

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

struct WalkOptions {
  // Threads that read and match files (beside them, one walker thread,
  // within the number of cores); 0: one per hardware thread; 1: everything
  // on the caller's thread.
  unsigned threads = 0;
  // Every file decoded and every line lower-cased, with no prefilter: the
  // reference the fast paths are checked against.
  bool plain = false;
};

// Walks `folder` (the root itself, or a folder below it) depth first,
// appending to `hits` and counting into `counted_files`. Returns 0, or the
// errno of a folder or file that the walk could not look at and so did not
// pass over (platform::is_walk_failure); the walk ends there.
int search_walk(const std::string& root, const std::string& folder, const std::string& needle,
                const ExtensionFilter& filter, bool recursive, std::uint64_t& counted_files,
                std::vector<SearchHit>& hits, const WalkOptions& options = {});

// search_folder with a choice of threads (benchmarks and tests).
Outcome<std::vector<SearchHit>> search_folder_with(const std::string& folder, const std::string& query,
                                                   const std::string& scope,
                                                   const std::vector<std::string>& custom_extensions,
                                                   bool recursive, const WalkOptions& options);

}  // namespace velnor::host
