// The writes of a save: every byte checked, in pieces the kernel takes in one go.  This is
// the one place where the bytes of a save reach the kernel.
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

// One write(2) of writeAll, or pwrite(2) at *at when at is not null: up to size bytes of data
// to fd, answered as the kernel answers (the count written, or -1 with errno set).  It is
// defined weak, the only such function of the program: an executable that links a definition
// of its own writes every save through that one instead.  The program links none; the tests'
// support library does (tests/support/fault_support.cpp), to fail a chosen write, to kill a
// save right after one, or to look at the file being written.
ssize_t writeOnce(int fd, const char* data, std::size_t size, const off_t* at);

}  // namespace fs
