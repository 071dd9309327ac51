#include "core/os/safe_file.h"

#include "core/os/file_error.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

namespace os {
namespace {

constexpr std::size_t kWriteChunk = 1 << 16;
constexpr std::string_view kCannotWrite = "に書き込めません。";
constexpr int kMaxLinks = 40;  // as many as the kernel follows

int failingWrite = 0;  // see injectWriteFailure
int failingWriteError = 0;
int failingWriteCount = 0;
int writesSoFar = 0;

ssize_t checkedWrite(int fd, const char* data, std::size_t size, off_t* offset) {
    if (failingWrite > 0) {
        ++writesSoFar;
        if (writesSoFar >= failingWrite && writesSoFar < failingWrite + failingWriteCount) {
            errno = failingWriteError;
            return -1;
        }
    }
    if (offset == nullptr) {
        return ::write(fd, data, size);
    }
    const ssize_t n = ::pwrite(fd, data, size, *offset);
    if (n > 0) {
        *offset += n;
    }
    return n;
}

std::filesystem::path folderOf(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// The file a save really writes: symbolic links are followed, so that they stay, but only
// links owned by the user or by their folder's owner.  Anyone may put a link into a shared
// folder such as /tmp; following one would let its maker choose where the passwords go.
std::filesystem::path followLinks(const std::filesystem::path& file) {
    std::filesystem::path at = file;
    for (int hops = 0;; ++hops) {
        struct stat link {};
        if (::lstat(at.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            return at;  // a missing file or an error is met when the file is opened
        }
        if (hops == kMaxLinks) {
            throw FileError(file, kCannotWrite, ELOOP);
        }
        const std::filesystem::path folder = folderOf(at);
        struct stat owner {};
        if (::stat(folder.c_str(), &owner) != 0) {
            throw FileError(file, kCannotWrite, errno);
        }
        if (link.st_uid != ::geteuid() && link.st_uid != owner.st_uid) {
            throw FileError(file, kCannotWrite, EACCES,
                            "ほかのユーザーが作ったシンボリックリンクです。");
        }
        std::error_code ec;
        const std::filesystem::path to = std::filesystem::read_symlink(at, ec);
        if (ec) {
            throw FileError(file, kCannotWrite, ec.value());
        }
        at = to.is_absolute() ? to : folder / to;
    }
}

[[noreturn]] void refuseNonRegular(const std::filesystem::path& file, mode_t mode) {
    if (S_ISDIR(mode)) {
        throw FileError(file, kCannotWrite, EISDIR);
    }
    throw FileError(file, kCannotWrite, EINVAL,
                    "通常のファイルではありません(パイプやデバイスには保存できません)。");
}

// Takes the writer's exclusive lock, waiting a while for other programs to let go.
void lockForWriting(int fd, const std::filesystem::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            throw FileError(file, kCannotWrite, errno);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            throw FileError(file, kCannotWrite, EWOULDBLOCK);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Opens and locks the existing file at path, or gives an empty handle when there is none.
// Another saver may have replaced the file while this one waited for the lock: then the
// new file is opened and locked in its turn.
FileHandle openAndLock(const std::filesystem::path& path, const std::filesystem::path& file,
                       struct stat& st) {
    for (int attempt = 0;; ++attempt) {
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                return {};
            }
            throw FileError(file, kCannotWrite, errno);
        }
        if (!S_ISREG(st.st_mode)) {
            refuseNonRegular(file, st.st_mode);
        }
        // O_NONBLOCK: should a FIFO take the file's place meanwhile, open() does not wait.
        FileHandle fd(
            ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
        if (fd.get() < 0) {
            if (errno == ENOENT && attempt < 10) {
                continue;
            }
            throw FileError(file, kCannotWrite, errno);
        }
        if (::fstat(fd.get(), &st) != 0) {
            throw FileError(file, kCannotWrite, errno);
        }
        if (!S_ISREG(st.st_mode)) {
            refuseNonRegular(file, st.st_mode);
        }
        lockForWriting(fd.get(), file);
        struct stat now {};
        if (::lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev &&
            now.st_ino == st.st_ino) {
            ::fstat(fd.get(), &st);
            return fd;
        }
        if (attempt == 10) {
            throw FileError(file, kCannotWrite, EWOULDBLOCK);
        }
    }
}

std::vector<std::string> attributeNames(int fd) {
    std::vector<char> list(1024);
    for (;;) {
        const ssize_t n = ::flistxattr(fd, list.data(), list.size());
        if (n >= 0) {
            std::vector<std::string> names;
            for (std::size_t i = 0; i < static_cast<std::size_t>(n);) {
                names.emplace_back(list.data() + i);
                i += names.back().size() + 1;
            }
            return names;
        }
        if (errno == ENOTSUP) {
            return {};
        }
        if (errno != ERANGE) {
            throw errno;
        }
        list.resize(list.size() * 4);
    }
}

// Gives to the extended attributes of from (the ACL among them), and only those; false when
// that cannot be done.
bool copyAttributes(int from, int to) {
    try {
        const std::vector<std::string> names = attributeNames(from);
        for (const std::string& name : names) {
            std::vector<char> value(256);
            ssize_t n;
            while ((n = ::fgetxattr(from, name.c_str(), value.data(), value.size())) < 0) {
                if (errno != ERANGE) {
                    return false;
                }
                value.resize(value.size() * 4);
            }
            if (::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(n), 0) != 0) {
                return false;
            }
        }
        // A new file may have inherited attributes (the folder's default ACL) the old lacked.
        for (const std::string& name : attributeNames(to)) {
            if (std::find(names.begin(), names.end(), name) == names.end() &&
                ::fremovexattr(to, name.c_str()) != 0) {
                return false;
            }
        }
        return true;
    } catch (int) {
        return false;
    }
}

// A short name no other file in the folder has, for the moment before the rename.
std::string shortTemporaryName() {
    constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[8] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        const auto t = std::chrono::steady_clock::now().time_since_epoch().count();
        for (std::size_t i = 0; i < sizeof random; ++i) {
            random[i] = static_cast<unsigned char>(t >> (i * 8));
        }
    }
    std::string name = ".norteka-";
    for (const unsigned char c : random) {
        name.push_back(kLetters[c % kLetters.size()]);
    }
    return name;
}

// Reads the whole file from its start.
std::string readWhole(int fd, const std::filesystem::path& file) {
    std::string bytes;
    char chunk[kWriteChunk];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError(file, "を読み込めません。", errno);
        }
        if (n == 0) {
            return bytes;
        }
        bytes.append(chunk, static_cast<std::size_t>(n));
        at += n;
    }
}

// Writes the old contents of a file that may now be damaged to an owner-only file in the
// temporary folder; returns its path, or nothing when that fails too.
std::optional<std::filesystem::path> keepOldContents(const std::string& old) {
    std::error_code ec;
    std::string pattern =
        (std::filesystem::temp_directory_path(ec) / "norteka-old-XXXXXX").string();
    FileHandle fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        return std::nullopt;
    }
    const char* data = old.data();
    std::size_t left = old.size();
    while (left > 0) {
        const ssize_t n = ::write(fd.get(), data, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::unlink(pattern.c_str());
            return std::nullopt;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0) {
        ::unlink(pattern.c_str());
        return std::nullopt;
    }
    return std::filesystem::path(pattern);
}

}  // namespace

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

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
        throw FileError(file, "を開けません。", errno);
    }
    // O_NONBLOCK only kept open() from waiting on a FIFO; it changes nothing for a file.
    return fd;
}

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

AtomicWriter::AtomicWriter(const std::filesystem::path& file, mode_t newFileMode) : file_(file) {
    const std::filesystem::path path = followLinks(file);
    folder_ = folderOf(path);
    name_ = path.filename().string();
    if (name_.empty() || name_ == "." || name_ == "..") {
        throw FileError(file, kCannotWrite, EISDIR);
    }
    struct stat st {};
    target_ = openAndLock(path, file, st);
    dir_ = FileHandle(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir_.get() < 0 && errno == EACCES) {
        // A folder the user may add to but not list: enough to save, only not to sync it.
        dir_ = FileHandle(::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (dir_.get() < 0) {
        throw FileError(file, kCannotWrite, errno);
    }
    buffer_.reserve(kWriteChunk);
    if (target_.get() < 0) {
        if (!startReplacement(st, newFileMode)) {
            throw FileError(file, kCannotWrite, errno);
        }
        return;
    }
    // A new file in the old one's place would split hard links or change the owner.
    inPlace_ = st.st_nlink > 1 || st.st_uid != ::geteuid() || !startReplacement(st, 0);
}

// Makes the file for the new contents and gives it the old file's mode, group and
// attributes (a new file gets mode).  False, with errno set, when a new file would not be
// the same as the old one or cannot be made; then nothing is left behind.
bool AtomicWriter::startReplacement(const struct stat& old, mode_t mode) {
    fd_ = FileHandle(::openat(dir_.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd_.get() < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No unnamed files here: a short hidden name then, whatever the file's own name.
        std::string pattern = (folder_ / ".norteka-XXXXXX").string();
        fd_ = FileHandle(::mkostemp(pattern.data(), O_CLOEXEC));
        if (fd_.get() >= 0) {
            tempName_ = std::filesystem::path(pattern).filename().string();
        }
    }
    if (fd_.get() < 0) {
        return false;
    }
    bool same = true;
    if (target_.get() >= 0) {
        mode = old.st_mode & 07777;
        struct stat now {};
        same = ::fstat(fd_.get(), &now) == 0 &&
               (now.st_gid == old.st_gid ||
                ::fchown(fd_.get(), static_cast<uid_t>(-1), old.st_gid) == 0) &&
               copyAttributes(target_.get(), fd_.get());
    }
    if (same && ::fchmod(fd_.get(), mode) == 0) {
        return true;
    }
    const int error = errno;
    fd_.reset();
    if (!tempName_.empty()) {
        ::unlinkat(dir_.get(), tempName_.c_str(), 0);
        tempName_.clear();
    }
    errno = error;
    return false;
}

AtomicWriter::~AtomicWriter() {
    fd_.reset();  // an unnamed file goes with its last descriptor
    if (!committed_ && !tempName_.empty()) {
        ::unlinkat(dir_.get(), tempName_.c_str(), 0);
    }
}

void AtomicWriter::write(std::string_view bytes) {
    if (inPlace_) {
        buffer_.append(bytes);  // the file is touched only once the whole is known
        return;
    }
    if (buffer_.size() + bytes.size() > kWriteChunk) {
        flush();
    }
    if (bytes.size() >= kWriteChunk) {
        writeAll(fd_.get(), bytes, nullptr);  // large pieces go straight to the file
        return;
    }
    buffer_.append(bytes);
}

void AtomicWriter::flush() {
    writeAll(fd_.get(), buffer_, nullptr);
    buffer_.clear();
}

void AtomicWriter::writeAll(int fd, std::string_view bytes, off_t* offset) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = checkedWrite(fd, data, std::min(left, kWriteChunk), offset);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError(file_, kCannotWrite, errno);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

void AtomicWriter::commit() {
    if (inPlace_) {
        commitInPlace();
    } else {
        commitReplacement();
    }
    committed_ = true;
}

void AtomicWriter::commitReplacement() {
    flush();
    if (::fsync(fd_.get()) != 0) {
        throw FileError(file_, kCannotWrite, errno);
    }
    std::string named = tempName_;
    // An unnamed file gets a name only now that it is complete.
    for (int attempt = 0; named.empty(); ++attempt) {
        std::string name = shortTemporaryName();
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        if (::linkat(AT_FDCWD, self.c_str(), dir_.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            ::linkat(fd_.get(), "", dir_.get(), name.c_str(), AT_EMPTY_PATH) == 0) {
            named = std::move(name);
        } else if (errno != EEXIST || attempt == 100) {
            throw FileError(file_, kCannotWrite, errno);
        }
    }
    if (::renameat(dir_.get(), named.c_str(), dir_.get(), name_.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(dir_.get(), named.c_str(), 0);
        tempName_.clear();
        throw FileError(file_, kCannotWrite, error);
    }
    tempName_.clear();
    // The data is safe; a failed close or folder sync changes nothing of that.
    fd_.reset();
    ::fsync(dir_.get());
}

void AtomicWriter::commitInPlace() {
    const std::string old = readWhole(target_.get(), file_);
    const int fd = target_.get();
    const auto size = static_cast<off_t>(buffer_.size());
    // Reserve the space first: a full disk then fails before any old byte is touched.
    if (size > static_cast<off_t>(old.size()) &&
        ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP) {
        throw FileError(file_, kCannotWrite, errno);
    }
    try {
        off_t at = 0;
        writeAll(fd, buffer_, &at);
        if (::ftruncate(fd, size) != 0 || ::fsync(fd) != 0) {
            throw FileError(file_, kCannotWrite, errno);
        }
    } catch (const FileError& e) {
        restoreInPlace(old, e);
        throw;
    }
}

// Puts the old bytes back after a failed in-place write; raises a FileError that says where
// they are when even that fails.
void AtomicWriter::restoreInPlace(const std::string& old, const FileError& failure) {
    const int fd = target_.get();
    try {
        off_t at = 0;
        writeAll(fd, old, &at);
        if (::ftruncate(fd, static_cast<off_t>(old.size())) == 0 && ::fsync(fd) == 0) {
            return;
        }
    } catch (const FileError&) {
    }
    std::string message = "ファイル \"" + file_.string() +
                          "\" の保存に失敗し、元の内容に戻すこともできませんでした。\n"
                          "ファイルは壊れているかもしれません。\n";
    if (const auto kept = keepOldContents(old)) {
        message += "元の内容は \"" + kept->string() + "\" に保存してあります。\n";
    } else {
        message += "元の内容を別のファイルに保存することもできませんでした。\n";
    }
    message += reasonInJapanese(failure.error());
    throw FileError(std::move(message), failure.error());
}

void injectWriteFailure(int nthWrite, int error, int count) {
    failingWrite = nthWrite;
    failingWriteError = error;
    failingWriteCount = count;
    writesSoFar = 0;
}

}  // namespace os
