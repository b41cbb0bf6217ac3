// Local pictures a document refers to: found under the document's folder,
// the current folder or the working directory, checked, read whole.
#include <array>
#include <utility>

#include "host/commands.hpp"
#include "host/platform/file_system.hpp"
#include "host/platform/paths.hpp"
#include "text/unicode.hpp"

namespace velnor::host {

namespace pf = platform;

namespace {

constexpr std::uint64_t kMaxImageBytes = 20'971'520;

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kMimeByExtension{{
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"bmp", "image/bmp"},
    {"svg", "image/svg+xml"},
    {"webp", "image/webp"},
}};

std::unexpected<pf::IoError> fail(std::string_view text) {
  return std::unexpected(pf::IoError::own(std::string(text)));
}

// The text after the name's last full stop, unless that full stop begins it.
std::optional<std::string_view> extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::optional<std::string_view> mime_for(std::string_view name) {
  const auto extension = extension_of(name);
  if (!extension || !pf::is_valid_utf8(*extension)) return std::nullopt;
  std::string key(*extension);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const auto& [ext, mime] : kMimeByExtension)
    if (key == ext) return mime;
  return std::nullopt;
}

bool is_folder(const std::string& path) {
  const auto info = pf::file_info(path);
  return info && info->kind == pf::FileKind::directory;
}

// The document's folder when there is a document with a parent, otherwise
// the current folder; a parent that is not a folder does not fall back to
// the current folder but to the working directory.
std::string base_folder(const std::optional<std::string>& document_path,
                        const std::optional<std::string>& current_folder) {
  std::optional<std::string> candidate;
  if (document_path) {
    if (const auto parent = pf::parent_path(*document_path))
      candidate = std::string(*parent);
    else
      candidate = current_folder;
  } else {
    candidate = current_folder;
  }
  if (candidate && !candidate->empty() && is_folder(*candidate)) return *candidate;
  auto cwd = pf::working_directory();
  return cwd ? std::move(*cwd) : std::string();
}

}  // namespace

Outcome<ImageData> read_image_file(const std::optional<std::string>& document_path,
                                   const std::optional<std::string>& current_folder,
                                   const std::string& image_path) {
  const std::string_view source = text::trim_white_space(image_path);
  if (source.empty() || source.find('\0') != std::string_view::npos) return fail("画像パスが空です。");

  const std::string base = base_folder(document_path, current_folder);
  const std::string full = pf::is_absolute(source) ? std::string(source) : pf::join_path(base, source);

  auto canonical = pf::resolve_path(full);
  if (!canonical) return std::unexpected(std::move(canonical.error()));

  auto kind = pf::file_info(*canonical);
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (kind->kind != pf::FileKind::regular) return fail("画像ファイルが見つかりません。");

  const auto mime = mime_for(pf::last_component(*canonical));
  if (!mime) return fail("対応していない画像形式です。");

  // Size from the metadata, before anything is read.
  auto info = pf::file_info(*canonical);
  if (!info) return std::unexpected(std::move(info.error()));
  if (info->size > kMaxImageBytes) return fail("画像ファイルが大きすぎます。");

  auto bytes = pf::read_whole_file(*canonical);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return ImageData{std::string(*mime), std::move(*bytes)};
}

}  // namespace velnor::host
