// Plain POSIX file access for the record and key files: files closed by their owner object,
// every error raised as a FileError, and a replacement write that keeps the old file whole
// until the new one is safely on disk.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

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

// Gives file the contents produced by write, atomically: the bytes go to a new file in the
// same folder, every write and the final sync are checked, and only then does the new file
// take the old one's place.  On any failure the old file is left exactly as it was, the new
// one is removed and a FileError is raised.  An existing file keeps its permission bits; a
// new one is created with newFileMode.  Only where the folder takes no new file but the file
// itself may be written is the file rewritten in place (then a failure midway leaves it
// partly written, as any plain save would).
class AtomicWriter {
  public:
    AtomicWriter(const std::filesystem::path& file, mode_t newFileMode);
    ~AtomicWriter();
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;

    void write(std::string_view bytes);  // buffered
    void commit();                       // flush, sync, rename

  private:
    void flush();
    void writeAll(std::string_view bytes);

    std::filesystem::path file_;
    std::filesystem::path temp_;
    FileHandle fd_;
    std::string buffer_;
    std::uint64_t written_ = 0;
    bool inPlace_ = false;
    bool committed_ = false;
};

// Test seam: when set, the n-th write(2) of an AtomicWriter (counting from 1) fails with the
// given errno.  0 turns it off.
void injectWriteFailure(int nthWrite, int error);

}  // namespace platform
