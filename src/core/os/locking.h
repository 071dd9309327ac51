// Advisory locks between copies of the program (and other programs that take them): a
// reader holds a shared lock, a saver an exclusive one, and each waits a while for the other.
// Anyone who may open a file may lock it: a reader of a file that others may open does not
// let their lock keep it out, and reads on without one.
#pragma once

#include "core/os/file_handle.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>

namespace os {

// How long a reader or a saver waits for another program to let go of the file.  Every
// function that opens a file under a lock takes the wait as its last argument, kLockWait
// unless the caller needs another (a test that meets a held lock waits a moment only).
inline constexpr std::chrono::milliseconds kLockWait{3000};

enum class Lock { Shared, Exclusive };

// A regular file opened and locked by openLocked, or why there is none.
struct LockedFile {
    FileHandle fd;      // open and locked; empty when nothing was opened
    struct stat st {};  // of fd; of what stands at the path when that is no regular file
    int error = 0;      // why nothing was opened: an errno value (ENOENT: no file there), or
                        // 0 when what stands at the path (st) is no regular file
};

// Opens the regular file at path (relative to the folder open as dir, or AT_FDCWD) with flags
// and locks it.  What stands at the path is looked at first, so that a FIFO or a device is
// never opened; with O_NOFOLLOW among flags the path is taken as it stands, otherwise symbolic
// links are followed.  check sees the opened file before it is locked and may refuse it by
// raising.  Should another program put a new file in the old one's place while this one waits
// for the lock (a save renames a new file over the old), the new file is opened and locked in
// its turn.  A shared lock is waited for only on a file that none but the user and root may
// open; on any other, a file already locked is opened without it.  A lock that others hold
// is waited for up to lockWait.
LockedFile openLocked(int dir, const std::filesystem::path& path, int flags, Lock lock,
                      const std::function<void(const struct stat&)>& check = {},
                      std::chrono::milliseconds lockWait = kLockWait);

}  // namespace os
