// Whole documents between the disk and the page, as raw bytes.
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

Outcome<Nothing> write_file_to_path(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // The path as given: relative paths land in the working directory.
  auto written = pf::save_file(path, bytes);
  if (!written) return std::unexpected(std::move(written.error()));
  return Nothing{};
}

}  // namespace velnor::host
