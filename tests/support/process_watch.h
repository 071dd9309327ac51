// What other processes do with a file, as the kernel shows it under /proc, for tests that
// must wait until another process has reached a point: seen without taking a lock or
// opening the file, so that looking never stands in anyone's way.  A test waits for these
// with waitUntil, never for a fixed time; its CTest TIMEOUT is the only clock.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>

namespace testing_support {

// Which file (device and inode): the one at path now.  Fails the test when nothing is there.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
};
FileId fileIdOf(const std::filesystem::path& path);
// True while path names the file id (a file renamed over it makes it false).
bool stillAt(const std::filesystem::path& path, FileId id);

enum class Access { Reading, Writing };

// True while some process other than this one holds a shared (Reading) or exclusive
// (Writing) flock on the file (/proc/locks).
bool lockHeldElsewhere(FileId file, Access lock);

// True while some process other than this one has the file open, read-only (Reading) or for
// writing (Writing): a reader or a save that has started on it, and may be waiting for its
// lock (/proc/*/fd).  Root sees every process, others their own user's.
bool openElsewhere(FileId file, Access access);

// How many bytes this process has read so far, from files, pipes and all (/proc/self/io).
std::uint64_t bytesReadSoFar();

// Returns once done() is true, looking again every millisecond.
void waitUntil(const std::function<bool()>& done);

}  // namespace testing_support
