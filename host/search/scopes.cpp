// The scope table and the custom extensions.
#include "host/search/scopes.hpp"

#include "host/platform/paths.hpp"
#include "text/unicode.hpp"

namespace velnor::host {

// Leading dots are stripped only after trimming: " .Txt " gives "txt", "..md" gives "md", and "."
// or blanks give none.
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
    // Compacts in place while keeping order: kept never exceeds i, so each kept item lands in an
    // earlier or the same slot, and the resize cuts off what remains.
    if (auto e = normalize_custom_extension_items(std::move(items[i]))) items[kept++] = std::move(*e);
  }
  items.resize(kept);
  return items;
}

ExtensionFilter scope_filter(const std::string& scope, std::vector<std::string> custom_extensions) {
  // No filter at all admits every name, unlike an empty list, which admits none.
  if (scope == kScopeAllText) return std::nullopt;
  if (scope == kScopeCustom) return normalize_custom_extensions(std::move(custom_extensions));
  // A name that is none of the seven gives the empty list, through which no
  // file passes.
  std::vector<std::string> out;
  // all-known chains every table list in table order; a named scope takes only its own.
  for (const ScopeExtensions& s : kScopeExtensions)
    if (scope == kScopeAllKnown || scope == s.scope)
      out.insert(out.end(), s.extensions.begin(), s.extensions.end());
  return out;
}

std::string file_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  // A leading dot alone gives no extension (".gitignore"); "a.tar.GZ" gives "gz", and "name."
  // gives the empty string.
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string_view ext = name.substr(dot + 1);
  if (!platform::is_valid_utf8(ext)) return {};
  return text::to_lower_ascii(ext);
}

bool admits(const ExtensionFilter& filter, std::string_view name) {
  if (!filter) return true;
  // Normalised lists hold no empty item, so a name without an extension is refused by any list.
  std::string ext = file_extension(name);
  for (const std::string& e : *filter)
    if (e == ext) return true;
  return false;
}

}  // namespace velnor::host
