/*
 * Replaces files through a temporary neighbour and reads regular files under a shared advisory
 * lock, using descriptors that close themselves. A writer picks its target and opens the temporary
 * file on construction, gathers bytes in write, and moves the result into place in commit;
 * destroyed before that, it removes the temporary file. Where the folder refuses a new file, the
 * same calls overwrite the target itself and commit trims it to length.
 */
#include "platform/safe_file.h"

#include "platform/file_error.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform {
namespace {

constexpr std::size_t kWriteChunk = 1 << 16;

int failingWrite = 0;  // see injectWriteFailure
int failingWriteError = 0;
int writesSoFar = 0;

// Calls are counted only while a failure is set. With 3 set, the first two calls write normally,
// the third returns -1 with the chosen errno, and later ones write again.
ssize_t checkedWrite(int fd, const char* data, std::size_t size) {
    if (failingWrite > 0 && ++writesSoFar == failingWrite) {
        errno = failingWriteError;
        return -1;
    }
    return ::write(fd, data, size);
}

// The file a write really replaces: a symbolic link is followed, so that the link stays.
std::filesystem::path replacementTarget(const std::filesystem::path& file) {
    std::error_code ec;
    if (std::filesystem::is_symlink(file, ec)) {
        const auto target = std::filesystem::weakly_canonical(file, ec);
        if (!ec) {
            return target;
        }
    }
    return file;
}

}  // namespace

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Without this check, self-assignment would close the descriptor and leave the handle empty.
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

// The caller must close the returned descriptor; the handle then holds -1, so its destructor does
// nothing.
int FileHandle::release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void FileHandle::reset() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool isRegularFile(const std::filesystem::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FileHandle openForReading(const std::filesystem::path& file, std::uint64_t* size) {
    FileHandle fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        throw FileError(file, "を開けません。", errno);
    }
    struct stat st {};
    // Asking the descriptor rather than the path ties the checks and the size to the file actually
    // opened, even if its name is replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0) {
        throw FileError(file, "を開けません。", errno);
    }
    if (S_ISDIR(st.st_mode)) {
        throw FileError(file, "を開けません。", EISDIR);
    }
    if (!S_ISREG(st.st_mode)) {
        throw FileError(file, "を開けません。", EINVAL);
    }
    if (size != nullptr) {
        *size = static_cast<std::uint64_t>(st.st_size);
    }
    // Others may read the file meanwhile, but no cooperating program may write it.
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0) {
        // LOCK_NB turns a conflicting exclusive lock into an immediate error instead of a wait.
        // The lock ends when the returned handle closes.
        throw FileError(file, "を開けません。", errno);
    }
    // O_NONBLOCK only kept open() from waiting on a FIFO; it changes nothing for a file.
    return fd;
}

// A short read is returned as it is, so a caller wanting more must call again until it gets 0;
// only an interrupted read is retried here.
std::size_t readSome(int fd, const std::filesystem::path& file, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            throw FileError(file, "を読み込めません。", errno);
        }
    }
}

AtomicWriter::AtomicWriter(const std::filesystem::path& file, mode_t newFileMode)
    : file_(replacementTarget(file)) {
    mode_t mode = newFileMode;
    struct stat st {};
    // When stat fails, st stays zeroed: newFileMode applies, and the S_ISREG test below rules out
    // rewriting in place.
    if (::stat(file_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            throw FileError(file, "に書き込めません。", EISDIR);
        }
        mode = st.st_mode & 07777;
    }
    // The same folder means the same file system, which rename needs. For "data/a.txt" the pattern
    // becomes "data/.a.txt.XXXXXX".
    const std::filesystem::path folder = file_.has_parent_path() ? file_.parent_path() : ".";
    std::string tempName = ".";  // built step by step: GCC 12 misreads one long expression
    tempName += file_.filename().string();
    tempName += ".XXXXXX";
    const std::string pattern = (folder / tempName).string();
    // mkostemp writes the chosen name over the X's, so it needs a writable, terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    FileHandle fd(::mkostemp(name.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        const int error = errno;
        // A folder that takes no new file may still hold a file its user may write: then
        // the file is rewritten where it stands, as the only way left to save at all.
        if ((error == EACCES || error == EPERM) && S_ISREG(st.st_mode)) {
            // There is no O_TRUNC, so opening alone loses nothing; commit cuts off what remains of
            // the old contents.
            fd_ = FileHandle(::open(file_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
            if (fd_.get() >= 0) {
                inPlace_ = true;
                buffer_.reserve(kWriteChunk);
                return;
            }
        }
        throw FileError(file, "に書き込めません。", error);
    }
    temp_ = name.data();
    fd_ = std::move(fd);
    // mkostemp creates the file for its owner alone; fchmod sets the wanted mode regardless of the
    // umask.
    if (::fchmod(fd_.get(), mode) != 0) {
        // errno is saved before the cleanup calls can change it. The cleanup is done here because
        // a constructor that throws gets no destructor call.
        const int error = errno;
        fd_.reset();
        ::unlink(temp_.c_str());
        throw FileError(file, "に書き込めません。", error);
    }
    buffer_.reserve(kWriteChunk);
}

AtomicWriter::~AtomicWriter() {
    if (!committed_ && !inPlace_) {
        fd_.reset();
        ::unlink(temp_.c_str());
    }
}

void AtomicWriter::write(std::string_view bytes) {
    // With 65,000 bytes waiting, a 1,000-byte piece forces a flush, since 66,000 exceeds 65,536.
    // This also keeps the order when a large piece bypasses the buffer.
    if (buffer_.size() + bytes.size() > kWriteChunk) {
        flush();
    }
    if (bytes.size() >= kWriteChunk) {
        writeAll(bytes);  // large pieces go straight to the file
        return;
    }
    buffer_.append(bytes);
}

void AtomicWriter::flush() {
    writeAll(buffer_);
    buffer_.clear();
}

void AtomicWriter::writeAll(std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // A write may take only part of the bytes; the loop then continues with the rest.
        const ssize_t n = checkedWrite(fd_.get(), data, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError(file_, "に書き込めません。", errno);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
        written_ += static_cast<std::uint64_t>(n);
    }
}

void AtomicWriter::commit() {
    flush();
    // Writing 100 bytes over a 300-byte file would leave 200 old bytes at the end; this drops
    // them.
    if (inPlace_ && ::ftruncate(fd_.get(), static_cast<off_t>(written_)) != 0) {
        throw FileError(file_, "に書き込めません。", errno);
    }
    // The data must reach the disk before the rename, or a crash could leave the file's name on
    // incomplete contents.
    if (::fsync(fd_.get()) != 0) {
        throw FileError(file_, "に書き込めません。", errno);
    }
    // Releasing first keeps the handle from closing the same number again, even when close reports
    // an error.
    if (::close(fd_.release()) != 0) {
        throw FileError(file_, "に書き込めません。", errno);
    }
    if (inPlace_) {
        committed_ = true;
        return;
    }
    if (::rename(temp_.c_str(), file_.c_str()) != 0) {
        throw FileError(file_, "に書き込めません。", errno);
    }
    // The temporary name is gone from here on, so the destructor must not unlink it.
    committed_ = true;
    // Make the rename itself durable; the data is already safe, so a failure here is not one.
    const std::filesystem::path folder = file_.has_parent_path() ? file_.parent_path() : ".";
    FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) {
        ::fsync(dir.get());
    }
}

void injectWriteFailure(int nthWrite, int error) {
    failingWrite = nthWrite;
    failingWriteError = error;
    writesSoFar = 0;
}

}  // namespace platform
