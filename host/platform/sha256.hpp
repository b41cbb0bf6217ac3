#pragma once
// SHA-256 (OpenSSL): what a save compares with the content the page last
// read or wrote, to tell whether someone else changed the file meanwhile.
#include <cstddef>
#include <cstdint>
#include <string>

namespace velnor::host::platform {

// The digest of `size` bytes at `data`, as 64 lower-case hexadecimal digits.
std::string sha256_hex(const std::uint8_t* data, std::size_t size);

}  // namespace velnor::host::platform
