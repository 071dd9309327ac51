#include "core/fs/locking.h"

#include "core/fs/file_error.h"
#include "core/fs/syscall.h"
#include "core/fs/user_folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace fs {
namespace {

constexpr int kAttempts = 10;  // files replaced under the name, one after the other

// Takes the lock on fd, waiting up to wait while another holder has one that bars it.
// Returns 0, or an errno value: EWOULDBLOCK when the other program still holds it.
int waitForLock(int fd, Lock lock, std::chrono::milliseconds wait) {
    const int operation = (lock == Lock::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (sys::retryOnInterrupt([&] { return ::flock(fd, operation); }) != 0) {
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            return errno;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

// The lock file's name for a file: its device and inode.
std::string lockName(const struct stat& file) {
    return std::to_string(major(file.st_dev)) + "." + std::to_string(minor(file.st_dev)) + "-" +
           std::to_string(file.st_ino) + ".lock";
}

}  // namespace

CopyLock& CopyLock::operator=(CopyLock&& other) noexcept {
    if (this != &other) {
        release();
        folder_ = std::move(other.folder_);
        fd_ = std::move(other.fd_);
        name_ = std::move(other.name_);
        exclusive_ = other.exclusive_;
    }
    return *this;
}

int CopyLock::take(const struct stat& file, Lock lock, std::chrono::milliseconds wait) {
    release();
    const auto folder = lockFolder();
    if (!folder) {
        return 0;  // nowhere the user's copies could meet
    }
    FileHandle dir(::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isOpen()) {
        return 0;
    }
    const std::string name = lockName(file);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        FileHandle fd(sys::retryOnInterrupt([&] {
            return ::openat(dir.get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                            S_IRUSR | S_IWUSR);
        }));
        if (!fd.isOpen()) {
            return 0;
        }
        const auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       deadline - std::chrono::steady_clock::now()),
                                   std::chrono::milliseconds(0));
        if (const int error = waitForLock(fd.get(), lock, left); error != 0) {
            return error;
        }
        // The copy that held it last may have removed it as it let go: then lock the one
        // that stands under the name now.
        struct stat held {};
        struct stat there {};
        if (::fstat(fd.get(), &held) == 0 &&
            ::fstatat(dir.get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == there.st_dev && held.st_ino == there.st_ino) {
            folder_ = std::move(dir);
            fd_ = std::move(fd);
            name_ = name;
            exclusive_ = lock == Lock::Exclusive;
            return 0;
        }
    }
}

void CopyLock::release() noexcept {
    if (!fd_.isOpen()) {
        return;
    }
    // The last holder removes the lock file: a holder of an exclusive lock is the only one,
    // a reader is when it can take the lock for itself at once.
    if (exclusive_ || ::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
        ::unlinkat(folder_.get(), name_.c_str(), 0);
    }
    fd_.reset();
    folder_.reset();
    name_.clear();
}

std::string lockFailureReason(int error) {
    if (error == EWOULDBLOCK) {
        return "もう一つ起動しているこのプログラムが、このファイルを使用中です。";
    }
    return reasonInJapanese(error);
}

LockedFile openLocked(int dir, const std::filesystem::path& path, int flags, Lock lock,
                      const std::function<void(const struct stat&)>& check,
                      std::chrono::milliseconds lockWait) {
    const int follow = (flags & O_NOFOLLOW) == 0 ? 0 : AT_SYMLINK_NOFOLLOW;
    const auto look = [&](struct stat& st) { return ::fstatat(dir, path.c_str(), &st, follow); };
    LockedFile result;
    for (int attempt = 0;; ++attempt) {
        if (look(result.st) != 0) {
            result.error = errno;
            return result;
        }
        if (!S_ISREG(result.st.st_mode)) {
            return result;
        }
        // O_NONBLOCK: should a FIFO take the file's place meanwhile, open() does not wait.
        // For a regular file it changes nothing.
        FileHandle fd(sys::retryOnInterrupt([&] {
            return ::openat(dir, path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        }));
        if (!fd.isOpen()) {
            if (errno == ENOENT && attempt < kAttempts) {
                continue;  // removed since it was looked at
            }
            result.error = errno;
            return result;
        }
        if (::fstat(fd.get(), &result.st) != 0) {
            result.error = errno;
            return result;
        }
        if (!S_ISREG(result.st.st_mode)) {
            return result;
        }
        if (check) {
            check(result.st);
        }
        if (const int error = result.lock.take(result.st, lock, lockWait); error != 0) {
            result.error = error;
            return result;
        }
        struct stat now {};
        if (look(now) == 0 && now.st_dev == result.st.st_dev && now.st_ino == result.st.st_ino) {
            ::fstat(fd.get(), &result.st);  // as it is now that nobody else writes it
            result.fd = std::move(fd);
            return result;
        }
        if (attempt == kAttempts) {
            result.error = EWOULDBLOCK;
            return result;
        }
    }
}

}  // namespace fs
