/*
 * Hands bytes to the kernel in pieces of bounded size and turns an error or a short total into a
 * FileError.
 */
#include "core/fs/writing.h"

#include "core/fs/file_error.h"
#include "core/fs/syscall.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace fs {

[[gnu::weak]] ssize_t writeOnce(int fd, const char* data, std::size_t size, const off_t* at) {
    return at != nullptr ? ::pwrite(fd, data, size, *at) : ::write(fd, data, size);
}

void writeAll(int fd, std::string_view bytes, off_t* offset, const std::filesystem::path& file) {
    const auto piece = [&](const char* data, std::size_t left, off_t at) {
        // The address is that of this call's own at, so the caller's offset stays unchanged here;
        // with 100000 bytes left, 65536 are asked for.
        return writeOnce(fd, data, std::min(left, kWriteChunk), offset != nullptr ? &at : nullptr);
    };
    const ssize_t n = sys::whole(piece, bytes.data(), bytes.size(), offset ? *offset : 0);
    if (n < 0) {
        throw FileError(file, kCannotWrite, errno);
    }
    // Advanced before a short count raises, so it still covers the bytes that were written.
    if (offset != nullptr) {
        *offset += n;
    }
    if (static_cast<std::size_t>(n) < bytes.size()) {
        throw FileError(file, kCannotWrite, EIO);  // the kernel took nothing more
    }
}

}  // namespace fs
