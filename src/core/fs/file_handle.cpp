#include "core/fs/file_handle.h"

#include <unistd.h>

namespace fs {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

int FileHandle::release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void FileHandle::reset() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);  // never retried: Linux frees the descriptor even when interrupted
        fd_ = -1;
    }
}

}  // namespace fs
