// Locks between copies of the program of one user: a reader holds a shared lock, a saver an
// exclusive one, and each waits a while for the other.  The lock is not taken on the file
// itself, which anyone who may open it could lock too and so hold up every save for as long
// as they liked, but on a lock file in the user's own owner-only folder (program_folder.h's
// lockFolder), named after the file's device and inode: only the user's own programs can
// take it.  Others' locks on the file itself change nothing: a save puts a new file in the
// old one's place, and a reader of the old one keeps reading it.
#pragma once

#include "core/fs/file_handle.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace fs {

// How long a reader or a saver waits for another copy of the program to let go of the file.  Every
// function that opens a file under a lock takes the wait as its last argument, kLockWait
// unless the caller needs another (a test that meets a held lock waits a moment only).
inline constexpr std::chrono::milliseconds kLockWait{3000};

enum class Lock { Shared, Exclusive };

// The lock of the user's copies of the program on one file, held while it lives: its lock
// file, which goes again as the last holder lets go.  Empty where the user has no lock folder
// (then the copies are not kept apart).
class CopyLock {
  public:
    CopyLock() = default;
    ~CopyLock() { release(); }
    CopyLock(CopyLock&& other) noexcept = default;
    CopyLock& operator=(CopyLock&& other) noexcept;

    // Takes the lock for the file whose status is file, waiting up to wait for another copy
    // of the program to let go.  Returns 0, or EWOULDBLOCK when the other copy holds it still.
    int take(const struct stat& file, Lock lock, std::chrono::milliseconds wait);
    void release() noexcept;

  private:
    FileHandle folder_;
    FileHandle fd_;
    std::string name_;
    bool exclusive_ = false;
};

// A regular file opened and locked by openLocked, or why there is none.
struct LockedFile {
    CopyLock lock;      // held while fd is in use
    FileHandle fd;      // open and locked; empty when nothing was opened
    struct stat st {};  // of fd; of what stands at the path when that is no regular file
    int error = 0;      // why nothing was opened: an errno value (ENOENT: no file there), or
                        // 0 when what stands at the path (st) is no regular file
};

// Opens the regular file at path (relative to the folder open as dir, or AT_FDCWD) with flags
// and takes the user's lock for it (CopyLock).  What stands at the path is looked at first, so
// that a FIFO or a device is never opened; with O_NOFOLLOW among flags the path is taken as it
// stands, otherwise symbolic links are followed.  check sees the opened file before it is
// locked and may refuse it by raising.  Should another copy of the program put a new file in
// the old one's place while this one waits for the lock (a save renames a new file over the
// old), the new file is opened and locked in its turn.  A lock that another copy of the
// program holds is waited for up to lockWait.
LockedFile openLocked(int dir, const std::filesystem::path& path, int flags, Lock lock,
                      const std::function<void(const struct stat&)>& check = {},
                      std::chrono::milliseconds lockWait = kLockWait);

// Why openLocked opened nothing, in Japanese, for an error it gave: for EWOULDBLOCK, that
// another copy of this program is using the file.
std::string lockFailureReason(int error);

}  // namespace fs
