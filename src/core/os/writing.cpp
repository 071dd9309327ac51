/*
 * Writes a whole buffer to a descriptor and turns failures into FileError. writeAll hands a lambda
 * to sys::whole, which calls it until all bytes have passed; each call first asks the shared
 * injected state whether to fail.
 */
#include "core/os/writing.h"

#include "core/os/file_error.h"
#include "core/os/syscall.h"
#include "core/os/testing/write_faults.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace os {
namespace {

// Set by the tests only (testing/write_faults.h).
struct InjectedFailure {
    int nthWrite = 0;
    int error = 0;
    int count = 0;
    int writesSoFar = 0;

    bool now() {
        if (nthWrite <= 0) {
            return false;
        }
        ++writesSoFar;
        // With nthWrite 3 and count 2, calls 3 and 4 fail and call 5 goes through.
        return writesSoFar >= nthWrite && writesSoFar < nthWrite + count;
    }
} injected;

}  // namespace

void writeAll(int fd, std::string_view bytes, off_t* offset, const std::filesystem::path& file) {
    const auto piece = [&](const char* data, std::size_t left, off_t at) -> ssize_t {
        // An injected EINTR is retried by sys::whole, and the retry counts as another write.
        if (injected.now()) {
            errno = injected.error;
            return -1;
        }
        const std::size_t size = std::min(left, kWriteChunk);
        return offset != nullptr ? ::pwrite(fd, data, size, at) : ::write(fd, data, size);
    };
    const ssize_t n = sys::whole(piece, bytes.data(), bytes.size(), offset ? *offset : 0);
    if (n < 0) {
        throw FileError(file, kCannotWrite, errno);
    }
    // After an error the caller's offset stays unmoved, though some bytes may have been written.
    if (offset != nullptr) {
        *offset += n;
    }
    if (static_cast<std::size_t>(n) < bytes.size()) {
        throw FileError(file, kCannotWrite, EIO);  // the kernel took nothing more
    }
}

namespace testing {

void injectWriteFailure(int nthWrite, int error, int count) {
    injected = {nthWrite, error, count, 0};
}

}  // namespace testing
}  // namespace os
