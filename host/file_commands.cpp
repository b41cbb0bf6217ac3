// Whole documents between the disk and the page, as raw bytes.
#include <pwd.h>
#include <unistd.h>
#include <cstdlib>

#include "context/app_context.hpp"
#include "host/commands.hpp"
#include "host/platform/file_system.hpp"
#include "host/platform/paths.hpp"

namespace velnor::host {

namespace pf = platform;

Outcome<FileDoc> read_file_from_path(const std::string& path) {
  auto canonical = pf::resolve_path(path);
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  auto bytes = pf::read_whole_file(*canonical);
  if (!bytes) return std::unexpected(std::move(bytes.error()));

  FileDoc doc;
  const std::string_view name = pf::last_component(*canonical);
  doc.name = pf::is_valid_utf8(name) ? std::string(name) : std::string("untitled.md");
  if (const auto parent = pf::parent_path(*canonical); parent && pf::is_valid_utf8(*parent))
    doc.folder = std::string(*parent);
  doc.path = pf::path_to_text(*canonical);
  doc.bytes = std::move(*bytes);
  return doc;
}

// The program's own per-user data folder, as the web view finds it
// ($XDG_DATA_HOME, else ~/.local/share, then the identifier): copies of old
// content go under it when none can be made beside a document.
std::string spare_copy_folder() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      const struct passwd* pw = ::getpwuid(::getuid());
      home = pw ? pw->pw_dir : nullptr;
    }
    if (home && *home) base = std::string(home) + "/.local/share";
  }
  if (base.empty() || base.front() != '/') return {};
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base != "/") base += '/';
  return base + std::string(context::kIdentifier) + "/backups";
}

Outcome<Nothing> write_file_to_path(const std::string& path, const std::vector<std::uint8_t>& bytes,
                                    const std::optional<std::string>& expected_digest) {
  // The path as given: relative paths land in the working directory.
  pf::SaveOptions options;
  options.spare_folder = spare_copy_folder();
  options.expected_digest = expected_digest;
  auto written = pf::save_file(path, bytes, options);
  if (!written) return std::unexpected(std::move(written.error()));
  return Nothing{};
}

}  // namespace velnor::host
