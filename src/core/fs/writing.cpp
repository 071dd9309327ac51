#include "core/fs/writing.h"

#include "core/fs/file_error.h"
#include "core/fs/syscall.h"
#include "core/fs/testing/write_faults.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <utility>

namespace fs {
namespace {

// Set by the tests only (testing/write_faults.h).
struct InjectedFaults {
    int failFrom = 0;  // the first write that fails, counting from 1; 0: none
    int error = 0;
    int failing = 0;    // how many fail from there
    int killAfter = 0;  // the write after which the process is killed; 0: none
    int writes = 0;     // counted while a fault is set

    // Counts a write; true when it is to fail.
    bool failsNow() {
        if (failFrom <= 0 && killAfter <= 0) {
            return false;
        }
        ++writes;
        return failFrom > 0 && writes >= failFrom && writes < failFrom + failing;
    }
    void killNowIfDue() const {
        if (killAfter > 0 && writes == killAfter) {
            ::kill(::getpid(), SIGKILL);
        }
    }
} injected;

std::function<void(int fd)> observed;  // set by the tests only, too

}  // namespace

void writeAll(int fd, std::string_view bytes, off_t* offset, const std::filesystem::path& file) {
    const auto piece = [&](const char* data, std::size_t left, off_t at) -> ssize_t {
        if (observed) {
            observed(fd);
        }
        if (injected.failsNow()) {
            errno = injected.error;
            return -1;
        }
        const std::size_t size = std::min(left, kWriteChunk);
        const ssize_t written =
            offset != nullptr ? ::pwrite(fd, data, size, at) : ::write(fd, data, size);
        injected.killNowIfDue();
        return written;
    };
    const ssize_t n = sys::whole(piece, bytes.data(), bytes.size(), offset ? *offset : 0);
    if (n < 0) {
        throw FileError(file, kCannotWrite, errno);
    }
    if (offset != nullptr) {
        *offset += n;
    }
    if (static_cast<std::size_t>(n) < bytes.size()) {
        throw FileError(file, kCannotWrite, EIO);  // the kernel took nothing more
    }
}

namespace testing {

void injectWriteFailure(int nthWrite, int error, int count) {
    injected = {nthWrite, error, count, 0, 0};
}

void injectKillAfterWrite(int nthWrite) {
    injected = {0, 0, 0, nthWrite, 0};
}

void observeWrites(std::function<void(int fd)> observer) {
    observed = std::move(observer);
}

}  // namespace testing
}  // namespace fs
