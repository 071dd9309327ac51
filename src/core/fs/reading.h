// Reading the record and key files: opened under the user's shared lock, so that no other
// copy of the program writes them meanwhile, and read no further than they reached when opened.
#pragma once

#include "core/fs/file_handle.h"
#include "core/fs/locking.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace fs {

// Opens an existing regular file for reading and tells its size.  While it is open (and its
// lock held: the result's lock), no other copy of the program of the user's can write it; one
// that is writing it is waited for up to kLockWait (locking.h).  Whatever lock another user
// holds on the file, it is read.  Raises FileError, saying so when another copy of the
// program held it too long; a FIFO or a device is refused as no regular file
// (notRegularFile), without being opened.
LockedFile openForReading(const std::filesystem::path& file, std::uint64_t* size = nullptr,
                          std::chrono::milliseconds lockWait = kLockWait);

// True when path names an existing regular file (a folder does not count).
bool isRegularFile(const std::filesystem::path& file);

// A file opened with openForReading and read from its start up to the size it had then:
// what another program appends meanwhile is not read, so a file that keeps growing still
// ends.  Raises FileError.
class FileReader {
  public:
    explicit FileReader(const std::filesystem::path& file,
                        std::chrono::milliseconds lockWait = kLockWait);

    std::uint64_t size() const { return size_; }               // when opened
    std::uint64_t remaining() const { return size_ - read_; }  // of that size

    // Reads up to size bytes; returns how many were read, 0 at the end.
    std::size_t read(char* buffer, std::size_t size);

    // True when the file is no longer as it was when opened: its size, its modification or
    // its change time differ (a program is writing it, or wrote it meanwhile), so that what
    // was read may be part old and part new.
    bool changedSinceOpened() const;

    const std::filesystem::path& path() const { return file_; }

  private:
    std::filesystem::path file_;
    std::uint64_t size_ = 0;  // filled in as opened_ opens the file
    LockedFile opened_;       // its st as it was when opened
    std::uint64_t read_ = 0;
};

}  // namespace fs
