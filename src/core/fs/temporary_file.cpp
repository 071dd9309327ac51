#include "core/fs/temporary_file.h"

#include "core/crypto/sha256.h"
#include "core/fs/file_error.h"
#include "core/fs/syscall.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

namespace fs {
namespace {

constexpr std::string_view kPrefix = ".norteka-";
constexpr std::size_t kRandomBytes = 12;  // 24 hexadecimal digits
constexpr std::size_t kCheckBytes = 6;    // 12 more, after a '-'
constexpr std::size_t kMarkLength = 2 * kRandomBytes + 1 + 2 * kCheckBytes;
constexpr int kAttempts = 100;

std::string hexOf(std::string_view bytes) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0xF]);
    }
    return hex;
}

// The check part of a hidden name: the start of a SHA-256 of its random part, so that only a
// name this program made passes isHiddenName.
std::string checkOf(std::string_view random) {
    constexpr std::string_view kPurpose = "norteka temporary file ";
    std::string input(kPurpose);
    input.append(random);
    try {
        const crypto::Sha256Digest digest = crypto::sha256(input);
        return hexOf(std::string_view(reinterpret_cast<const char*>(digest.data()), kCheckBytes));
    } catch (const std::bad_alloc&) {
        return {};  // no name passes without its check
    }
}

// A short hidden name, whatever the saved file's own name: even a name of 255 bytes has room
// beside it.  After the prefix come random digits and the check part made from them: a name
// no person and no other program chooses.
std::string hiddenName() {
    const std::string random = randomHex(kRandomBytes);
    return std::string(kPrefix) + random + "-" + checkOf(random);
}

// True for the hidden names this program makes, and for no other name: a person's
// ".norteka-backup01" is no save's.
bool isHiddenName(std::string_view name) {
    if (!name.starts_with(kPrefix) || name.size() != kPrefix.size() + kMarkLength) {
        return false;
    }
    name.remove_prefix(kPrefix.size());
    const std::string_view random = name.substr(0, 2 * kRandomBytes);
    const std::string check = checkOf(random);
    return name[random.size()] == '-' && !check.empty() &&
           name.substr(random.size() + 1) == check &&
           random.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// True while name in dir is the file open as fd.
bool namesOpenFile(int dir, const std::string& name, int fd) {
    struct stat there {};
    struct stat open {};
    return ::fstatat(dir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &open) == 0 && there.st_dev == open.st_dev && there.st_ino == open.st_ino;
}

bool lockAtOnce(int fd) {
    return sys::retryOnInterrupt([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0;
}

}  // namespace

TemporaryFile::~TemporaryFile() {
    abandon();
}

bool TemporaryFile::create(int dir, const std::filesystem::path& folder) {
    dir_ = dir;
    folder_ = folder;
    fd_ = FileHandle(::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd_.isOpen()) {
        lockAtOnce(fd_.get());  // for the moment it is named, just before the rename
        return true;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return false;
    }
    return createNamed();  // no unnamed files here
}

bool TemporaryFile::createNamed() {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string name = hiddenName();
        FileHandle fd(sys::retryOnInterrupt([&] {
            return ::openat(dir_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0600);
        }));
        if (!fd.isOpen()) {
            if (errno == EEXIST) {
                continue;
            }
            return false;
        }
        // Another save may have taken it for a leftover in the instant before the lock.
        if (lockAtOnce(fd.get()) && namesOpenFile(dir_, name, fd.get())) {
            fd_ = std::move(fd);
            name_ = std::move(name);
            return true;
        }
    }
    errno = EEXIST;
    return false;
}

void TemporaryFile::discard() {
    abandon();
    fd_.reset();
}

bool TemporaryFile::createAs(int dir, const std::filesystem::path& folder,
                             const std::string& name) {
    dir_ = dir;
    folder_ = folder;
    FileHandle fd(sys::retryOnInterrupt([&] {
        return ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600);
    }));
    if (!fd.isOpen()) {
        return false;
    }
    lockAtOnce(fd.get());  // readers wait until it is whole
    fd_ = std::move(fd);
    name_ = name;
    final_ = true;
    return true;
}

std::string TemporaryFile::abandon() {
    if (name_.empty()) {
        return {};
    }
    const std::string name = std::exchange(name_, {});
    // Gone already (ENOENT): nothing is left, whoever took it.
    if (::unlinkat(dir_, name.c_str(), 0) == 0 || errno == ENOENT) {
        return {};
    }
    const std::string where = (folder_ / name).string();
    if (::ftruncate(fd_.get(), 0) == 0 && ::fsync(fd_.get()) == 0) {
        return "保存に使った空の一時ファイル \"" + where +
               "\" が残りました(削除できませんでした)。";
    }
    return "新しい内容を書いた一時ファイル \"" + where + "\" を削除できませんでした。";
}

void TemporaryFile::replace(const std::string& name, const std::filesystem::path& file) {
    if (final_ && name_ == name) {
        name_.clear();  // made under its own name: it is in place
        return;
    }
    // An unnamed file gets a name only now that it is complete.
    for (int attempt = 0; name_.empty(); ++attempt) {
        std::string hidden = hiddenName();
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        if (::linkat(AT_FDCWD, self.c_str(), dir_, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            ::linkat(fd_.get(), "", dir_, hidden.c_str(), AT_EMPTY_PATH) == 0) {
            name_ = std::move(hidden);
        } else if (errno != EEXIST || attempt == kAttempts) {
            throw FileError(file, kCannotWrite, errno);
        }
    }
    if (::renameat(dir_, name_.c_str(), dir_, name.c_str()) != 0) {
        const FileError failure(file, kCannotWrite, errno);
        const std::string left = abandon();
        if (left.empty()) {
            throw failure;
        }
        throw FileError(std::string(failure.what()) + "\n" + left, failure.error());
    }
    name_.clear();
}

std::string randomHex(std::size_t bytes) {
    std::string random(bytes, '\0');
    if (::getrandom(random.data(), bytes, 0) != static_cast<ssize_t>(bytes)) {
        const auto t = std::chrono::steady_clock::now().time_since_epoch().count();
        for (std::size_t i = 0; i < bytes; ++i) {
            random[i] = static_cast<char>(t >> (i % 8 * 8));
        }
    }
    return hexOf(random);
}

bool refusesRenames(int dir) {
    int flags = 0;
    return ::ioctl(dir, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
}

FileHandle takeLeftover(int dir, const std::string& name) {
    FileHandle fd(sys::retryOnInterrupt([&] {
        return ::openat(dir, name.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }));
    struct stat st {};
    if (!fd.isOpen() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid()) {
        return {};
    }
    // Locked: a save is writing it.  Held by this lock, it is safe from any save that starts
    // now; it must still be the file under that name.
    if (!lockAtOnce(fd.get()) || !namesOpenFile(dir, name, fd.get())) {
        return {};
    }
    return fd;
}

std::vector<std::string> namesIn(int dir) {
    std::vector<std::string> found;
    const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        return found;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(listing), &::closedir);
    if (!folder) {
        ::close(listing);
        return found;
    }
    while (const dirent* entry = ::readdir(folder.get())) {
        found.emplace_back(entry->d_name);
    }
    return found;
}

void removeLeftovers(int dir) {
    // A folder the user may add to but not list keeps them.
    for (const std::string& name : namesIn(dir)) {
        if (isHiddenName(name) && takeLeftover(dir, name).isOpen()) {
            ::unlinkat(dir, name.c_str(), 0);
        }
    }
}

}  // namespace fs
