#pragma once
// The walk on several threads: the walker on a thread of its own, files read
// and matched on workers (the caller's thread among them) in any order, and
// each file's hits delivered to the sink in walk order, so the answer is
// that of one thread.
#include <cstdint>
#include <string>
#include <vector>

#include "host/search/hit.hpp"
#include "host/search/matcher.hpp"
#include "host/search/scopes.hpp"

namespace velnor::host {

// As one thread's walk of `root` with `threads` readers (plain: see
// FileSearcher): appends to `hits`, counts into `counted`, and returns the
// errno that ended the walk early at the point where one thread would have
// met it, or 0.
int walk_in_parallel(const std::string& root, const NeedleMatcher& matcher, const ExtensionFilter& filter,
                     bool recursive, std::uint64_t& counted, std::vector<SearchHit>& hits, unsigned threads,
                     bool plain);

}  // namespace velnor::host
