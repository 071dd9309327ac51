#include "core/os/locking.h"

#include "core/os/ownership.h"
#include "core/os/syscall.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <thread>

namespace os {
namespace {

constexpr int kAttempts = 10;  // files replaced under the name, one after the other

// Takes the lock on fd, waiting up to wait while another program holds one that bars it.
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

}  // namespace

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
        // A reader waits only for a lock that none but the user's own programs could have
        // taken.  Where anyone else may open the file, the lock may be theirs, kept to shut
        // the user out; the reader goes on without it, which is safe as saves go: a save
        // renames a complete new file over the old one, which the reader keeps reading.
        const bool anyonesLock = lock == Lock::Shared && othersMayOpen(result.st);
        if (const int error =
                waitForLock(fd.get(), lock, anyonesLock ? std::chrono::milliseconds(0) : lockWait);
            error != 0) {
            if (error == EWOULDBLOCK && anyonesLock) {
                result.fd = std::move(fd);
                return result;
            }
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

}  // namespace os
