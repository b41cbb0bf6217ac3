#pragma once
// Folder search, as the command and its benchmarks and tests call it. Its
// parts, one header each: hit.hpp (one hit as answered), scopes.hpp (the
// request's extension filter), walker.hpp (listing, order, skips), reader.hpp
// (one file to its hits), parallel.hpp (files read on worker threads, hits in
// walk order), sink.hpp (the caps; hits in walk order, stop at the cap) and
// matcher.hpp (which lines hold the needle). Whatever the number of threads,
// the hits, their order and the caps are those of one depth-first walk.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "host/platform/paths.hpp"
#include "host/search/hit.hpp"
#include "host/search/scopes.hpp"

namespace velnor::host {

inline constexpr std::string_view kSearchEmptyQuery = "検索する文字を入力してください。";
inline constexpr std::string_view kSearchFolderMissing = "検索フォルダーが見つかりません。";

// The hits in walk order, or the one error the answer carries.
using SearchOutcome = std::expected<std::vector<SearchHit>, platform::IoError>;

// The command: search_folder_with on the default options.
SearchOutcome search_folder(const std::string& folder, const std::string& query, const std::string& scope,
                            const std::vector<std::string>& custom_extensions, bool recursive);

struct WalkOptions {
  // Threads that read and match files (beside them, one walker thread,
  // within the number of cores); 0: one per hardware thread; 1: everything
  // on the caller's thread.
  unsigned threads = 0;
  // Every file decoded and every line lower-cased, with no prefilter: the
  // reference the fast paths are checked against.
  bool plain = false;
};

// Walks `root` depth first, appending to `hits` and counting into
// `counted_files`. Returns 0, or the errno of a folder or file that the walk
// could not look at and so did not pass over (platform::is_walk_failure);
// the walk ends there.
int search_walk(const std::string& root, const std::string& needle, const ExtensionFilter& filter,
                bool recursive, std::uint64_t& counted_files, std::vector<SearchHit>& hits,
                const WalkOptions& options = {});

// search_folder with a choice of threads (benchmarks and tests).
SearchOutcome search_folder_with(const std::string& folder, const std::string& query,
                                 const std::string& scope, const std::vector<std::string>& custom_extensions,
                                 bool recursive, const WalkOptions& options);

}  // namespace velnor::host
