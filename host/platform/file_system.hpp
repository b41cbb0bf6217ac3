#pragma once
// The file-system operations the host commands use, so commands include no
// system header and tests can put a failure where they need one.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "host/platform/paths.hpp"

namespace velnor::host::platform {

enum class FileKind { regular, directory, other };

struct FileInfo {
  FileKind kind = FileKind::other;
  std::uint64_t size = 0;
};

// stat(2): links followed.
std::expected<FileInfo, IoError> file_info(const std::string& path);

// The whole file, the buffer sized from the file's size first, read to the end.
std::expected<std::vector<std::uint8_t>, IoError> read_whole_file(const std::string& path);

// Writes `bytes` over the file in place (created when missing; the folder must
// exist). The file keeps its inode, mode, owner, links and extended
// attributes. Space is reserved before the first byte changes, and if a write
// fails after that the previous bytes are put back, so a failed save never
// loses the old document.
std::expected<void, IoError> write_file_in_place(const std::string& path, const std::vector<std::uint8_t>& bytes);

namespace testing {
// Replaces the write call used by write_file_in_place (nullptr restores
// pwrite). Lets tests fail a write part-way, after the space was reserved.
using PwriteFn = long (*)(int fd, const void* data, unsigned long size, long offset);
void set_pwrite(PwriteFn fn);
}  // namespace testing

}  // namespace velnor::host::platform
