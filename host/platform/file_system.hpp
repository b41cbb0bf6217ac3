#pragma once
// The file-system operations the host commands use, so commands include no
// system header and tests can put a failure where they need one.
#include <cstdint>
#include <expected>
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

// Saves `bytes` as the file's whole content (created when missing; the
// folder must exist; a symbolic link is written through to its target).
// At every moment the path holds the whole old or the whole new content: the
// bytes go to a flushed temporary file beside the document that takes over
// its mode, owner and extended attributes and is renamed over it. When that
// would lose the file's identity (more hard links, or an owner or attribute
// that cannot be carried over) the file is written in place instead, with a
// flushed copy of the old content ("<name>.velnor-backup") kept beside it
// until the new content is on disk. A failed save leaves the old content,
// and nothing the save created stays behind. Devices are written as streams;
// FIFOs and sockets are refused. A file-size limit fails the save like a
// full disk does (each save sets SIGXFSZ to be ignored).
std::expected<void, IoError> save_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The Japanese texts of the refusals above.
inline constexpr std::string_view kNotRegularRead = "通常のファイルではないため開けません。";
inline constexpr std::string_view kNotRegularWrite = "通常のファイルではないため保存できません。";

namespace testing {
// Replaces the write call that puts the document's bytes on disk, into the
// temporary file or in place (nullptr restores pwrite). Lets tests fail a
// write part-way.
using PwriteFn = long (*)(int fd, const void* data, unsigned long size, long offset);
void set_pwrite(PwriteFn fn);
}  // namespace testing

}  // namespace velnor::host::platform
