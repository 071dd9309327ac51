/*
 * Opens a regular file under a shared lock and hands out its bytes in pieces, bounded by the size
 * found at opening. The status taken then serves twice: it sets that bound, and changedSinceOpened
 * compares a fresh one with it. Failures leave as FileError.
 */
#include "core/fs/reading.h"

#include "core/fs/file_error.h"
#include "core/fs/locking.h"
#include "core/fs/syscall.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace fs {
namespace {

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

LockedFile openForReading(const std::filesystem::path& file, std::uint64_t* size,
                          std::chrono::milliseconds lockWait) {
    LockedFile opened = openLocked(AT_FDCWD, file, O_RDONLY, Lock::Shared, {}, lockWait);
    if (!opened.fd.isOpen()) {
        // Error 0 with no descriptor means the file's type was refused, so st tells a folder from
        // the rest.
        if (opened.error != 0) {
            throw FileError(file, kCannotOpen, opened.error, lockFailureReason(opened.error));
        }
        if (S_ISDIR(opened.st.st_mode)) {
            throw FileError(file, kCannotOpen, EISDIR);
        }
        throw notRegularFile(file, kCannotOpen);
    }
    if (size != nullptr) {
        *size = static_cast<std::uint64_t>(opened.st.st_size);
    }
    return opened;
}

bool isRegularFile(const std::filesystem::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// size_ must be declared before opened_, or its initialiser would reset the size to 0 after the
// opening stored it.
FileReader::FileReader(const std::filesystem::path& file, std::chrono::milliseconds lockWait)
    : file_(file), opened_(openForReading(file, &size_, lockWait)) {}

bool FileReader::changedSinceOpened() const {
    struct stat now {};
    if (::fstat(opened_.fd.get(), &now) != 0) {
        throw FileError(file_, kCannotRead, errno);
    }
    return now.st_size != opened_.st.st_size || !sameTime(now.st_mtim, opened_.st.st_mtim) ||
           !sameTime(now.st_ctim, opened_.st.st_ctim);
}

std::size_t FileReader::read(char* buffer, std::size_t size) {
    // With 10 bytes at opening and 8 read, a 4096-byte buffer gets at most 2.
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, remaining()));
    if (wanted == 0) {
        return 0;
    }
    const ssize_t n =
        sys::retryOnInterrupt([&] { return ::read(opened_.fd.get(), buffer, wanted); });
    if (n < 0) {
        throw FileError(file_, kCannotRead, errno);
    }
    // A file cut short meanwhile gives 0 while remaining() stays above 0.
    read_ += static_cast<std::uint64_t>(n);
    return static_cast<std::size_t>(n);
}

}  // namespace fs
