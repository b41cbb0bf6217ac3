// Prints the folder search's tables as the host holds them, for the page test
// that compares them with the page's own: one JSON object with the scope
// names in the selector's order, each scope's filter (null: none), the
// skipped folder names and the caps.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/search/scopes.hpp"
#include "host/search/sink.hpp"
#include "host/search/walker.hpp"

namespace {

using namespace velnor::host;

// Every name here is ASCII without quotes or backslashes.
std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

template <class List>
std::string array_of(const List& list) {
  std::string out = "[";
  for (const auto& item : list) out += (out.size() > 1 ? "," : "") + quoted(item);
  return out + "]";
}

}  // namespace

int main() {
  std::vector<std::string_view> scopes;
  for (const ScopeExtensions& s : kScopeExtensions) scopes.push_back(s.scope);
  scopes.insert(scopes.end(), {kScopeAllKnown, kScopeCustom, kScopeAllText});

  std::string filters = "{";
  for (std::string_view scope : scopes) {
    ExtensionFilter f = scope_filter(std::string(scope), {});
    filters += (filters.size() > 1 ? "," : "") + quoted(scope) + ":" + (f ? array_of(*f) : "null");
  }
  filters += "}";

  std::printf("{\"scopes\":%s,\"filters\":%s,\"skippedFolders\":%s,\"maxHits\":%zu,\"maxFileSize\":%llu}\n",
              array_of(scopes).c_str(), filters.c_str(), array_of(kSkippedFolderNames).c_str(),
              kSearchMaxHits, static_cast<unsigned long long>(kSearchMaxFileSize));
  return 0;
}
