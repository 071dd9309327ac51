// System calls as the file code wants them: retried when a signal interrupts them, and reads
// and writes carried on until every byte has passed.  The one place that knows about EINTR.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace fs::sys {

// Calls f until it returns anything but -1 with errno EINTR, and returns that.
template <class F>
auto retryOnInterrupt(F f) {
    decltype(f()) result;
    do {
        result = f();
    } while (result == -1 && errno == EINTR);
    return result;
}

// Calls op(data, count, offset) for the rest of the bytes until all of count have passed,
// op reports the end (0) or an error (-1, errno set; an interruption is retried).  Returns
// how many bytes passed, or -1.  offset advances with the bytes (ignored by unpositioned ops).
template <class Op, class Byte>
ssize_t whole(Op op, Byte* data, std::size_t count, off_t offset = 0) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = retryOnInterrupt([&] { return op(data + done, count - done, offset); });
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
        offset += n;
    }
    return static_cast<ssize_t>(done);
}

// Reads count bytes, fewer only at the end of the file; -1 on an error.
inline ssize_t readFull(int fd, void* buffer, std::size_t count) {
    return whole([fd](char* p, std::size_t n, off_t) { return ::read(fd, p, n); },
                 static_cast<char*>(buffer), count);
}

// The same from offset, leaving the file position alone.
inline ssize_t preadFull(int fd, void* buffer, std::size_t count, off_t offset) {
    return whole([fd](char* p, std::size_t n, off_t at) { return ::pread(fd, p, n, at); },
                 static_cast<char*>(buffer), count, offset);
}

// Writes all count bytes; -1 on an error (some may have been written).
inline ssize_t writeFull(int fd, const void* data, std::size_t count) {
    return whole([fd](const char* p, std::size_t n, off_t) { return ::write(fd, p, n); },
                 static_cast<const char*>(data), count);
}

}  // namespace fs::sys
