// Plain POSIX file access for the record and key files: files closed by their owner object,
// every error raised as a FileError, and a save that never destroys the old file (see
// AtomicWriter for exactly what it promises).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace os {

class FileError;

// An open file descriptor, closed when it goes out of scope.
class FileHandle {
  public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() { reset(); }
    FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;

    int get() const { return fd_; }
    int release() noexcept;
    void reset() noexcept;

  private:
    int fd_ = -1;
};

// Opens an existing regular file for reading and tells its size.  While it is open, no
// other program that takes the customary advisory lock can write it.  Raises FileError.
FileHandle openForReading(const std::filesystem::path& file, std::uint64_t* size = nullptr);

// Reads up to size bytes; returns how many were read, 0 at the end.  Raises FileError.
std::size_t readSome(int fd, const std::filesystem::path& file, char* buffer, std::size_t size);

// True when path names an existing regular file (a folder does not count).
bool isRegularFile(const std::filesystem::path& file);

// How long a save waits for another program to let go of the file.
inline constexpr std::chrono::milliseconds kLockWait{3000};

// Gives a file new contents so that a failed save never costs the old ones.  This is the
// one place that says what a save guarantees:
//
// - A symbolic link is followed and stays a link, but only a link owned by the user or by
//   the owner of its folder: a link someone else put into a shared folder is refused.
// - An existing target must be a regular file the user may write.  A file without write
//   permission, a FIFO, a device or a folder is refused with a FileError and left alone.
// - The writer holds an exclusive advisory lock on the existing file (readers take it shared,
//   see openForReading) from the start to the end of the save, waiting up to kLockWait for
//   another program to let go; a file still held then is refused.
// - Usually the file is replaced: the new contents go to an unnamed file in the same folder,
//   every write and the final sync are checked, and only then are they given a short
//   hidden name (".norteka-" and 8 letters, whatever the file's own name) and renamed over
//   the old file.  The new file takes the old one's permission bits, group, ACL and extended
//   attributes.  A failure at any step leaves the old file as it was and nothing beside it;
//   so does a crash, but for the instant between naming and renaming.  (Where the file
//   system has no unnamed files, a hidden ".norteka-XXXXXX" holds the new contents while
//   they are written; a crash meanwhile leaves it behind.)
// - A file with more than one hard link, owned by another user, in a folder that takes no
//   new file, or whose attributes cannot be carried over to a new file is rewritten in
//   place, so that it stays the same file.  Its old bytes are kept in memory and the space
//   for the new ones is reserved first; on a failure the old bytes are written back.  Should
//   even that fail, the FileError says that the file may be damaged and names the file in
//   the temporary folder that now holds the old contents.  A crash or power loss in the
//   middle of an in-place write can leave the file partly written.
// - A new file is created with newFileMode.
class AtomicWriter {
  public:
    AtomicWriter(const std::filesystem::path& file, mode_t newFileMode);
    ~AtomicWriter();
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;

    void write(std::string_view bytes);  // buffered
    void commit();                       // write, sync, replace or rewrite; raises FileError

  private:
    bool startReplacement(const struct stat& old, mode_t mode);
    void flush();
    void writeAll(int fd, std::string_view bytes, off_t* offset);
    void commitReplacement();
    void commitInPlace();
    void restoreInPlace(const std::string& old, const FileError& failure);

    std::filesystem::path file_;  // as the user named it, for messages
    std::filesystem::path folder_;
    std::string name_;      // the file's name in folder_, after links
    FileHandle dir_;        // folder_
    FileHandle target_;     // the existing file, locked; empty for a new file
    FileHandle fd_;         // the new contents (replacement)
    std::string tempName_;  // a named temporary file, where no unnamed one could be made
    std::string buffer_;    // waiting for fd_; all of the new contents when in place
    bool inPlace_ = false;
    bool committed_ = false;
};

// Test seam: the n-th write(2) of an AtomicWriter (counting from 1) and the count - 1 writes
// after it fail with the given errno.  nthWrite 0 turns it off.
void injectWriteFailure(int nthWrite, int error, int count = 1);

}  // namespace os
