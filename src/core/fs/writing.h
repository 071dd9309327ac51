// The writes of a save: every byte checked, in pieces the kernel takes in one go.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace fs {

// The largest piece given to one write(2).
inline constexpr std::size_t kWriteChunk = 1 << 16;

// Writes all of bytes to fd: at *offset and on, advancing it, or at the file position when
// offset is null.  Raises FileError naming file.
void writeAll(int fd, std::string_view bytes, off_t* offset, const std::filesystem::path& file);

}  // namespace fs
