#pragma once
// The file-system operations the host commands use, so commands include no
// system header and tests can put a failure where they need one.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/platform/paths.hpp"

namespace velnor::host::platform {

enum class FileKind { regular, directory, other };

struct FileInfo {
  FileKind kind = FileKind::other;
  std::uint64_t size = 0;
};

// stat(2): links followed. Paths of any length.
std::expected<FileInfo, IoError> file_info(const std::string& path);

// The whole file, the buffer sized from the file's size first, read to the
// end. Only a regular file is read: anything else is refused before it is
// opened, so a FIFO or a device never holds the caller up.
std::expected<std::vector<std::uint8_t>, IoError> read_whole_file(const std::string& path);

// What a save may be told besides the path and the bytes.
struct SaveOptions {
  // Where the copy of the old content goes when none can be made beside the
  // document (a folder the user may not create files in); empty: nowhere.
  std::string spare_folder;
  // The SHA-256 (hex) of the content the file held when it was last read or
  // written: the save writes nothing when the file now holds anything else
  // (kChangedOnDisk) or is gone (kGoneFromDisk). None: no check.
  std::optional<std::string> expected_digest;
};

// Saves `bytes` as the file's whole content (created when missing; the
// folder must exist; a symbolic link is written through to its target).
// At every moment the path holds the whole old or the whole new content: the
// bytes go to a flushed temporary file beside the document that takes over
// its mode, owner and extended attributes and is renamed over it. When that
// would lose the file's identity (more hard links, or an owner or attribute
// that cannot be carried over), or no file can be made beside it, the file is
// written in place instead, with a flushed copy of the old content kept until
// the new content is on disk: "<name>.velnor-backup" beside the document, or
// in `spare_folder` (under the document's folder path) when nothing can be
// made beside it. The copy is written under a temporary name and renamed, so
// it exists under its own name only when whole. A failed save leaves the old
// content, and nothing the save created stays behind. Devices are written as
// streams; FIFOs and sockets are refused. A file-size limit fails the save
// like a full disk does (each save sets SIGXFSZ to be ignored).
std::expected<void, IoError> save_file(const std::string& path, const std::vector<std::uint8_t>& bytes,
                                       const SaveOptions& options = {});

// The Japanese texts of the refusals above.
inline constexpr std::string_view kNotRegularRead = "通常のファイルではないため開けません。";
inline constexpr std::string_view kNotRegularWrite = "通常のファイルではないため保存できません。";
inline constexpr std::string_view kChangedOnDisk =
    "ファイルが、開いた後でほかのプログラムによって変更されています。";
inline constexpr std::string_view kGoneFromDisk = "ファイルが、開いた後で削除されたか移動されています。";

namespace testing {
// Replaces the write call that puts the document's bytes on disk, into the
// temporary file or in place (nullptr restores pwrite). Lets tests fail a
// write part-way.
using PwriteFn = long (*)(int fd, const void* data, unsigned long size, long offset);
void set_pwrite(PwriteFn fn);
}  // namespace testing

}  // namespace velnor::host::platform
