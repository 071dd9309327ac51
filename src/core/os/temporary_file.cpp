#include "core/os/temporary_file.h"

#include "core/os/file_error.h"
#include "core/os/syscall.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace os {
namespace {

constexpr std::string_view kPrefix = ".norteka-";
constexpr std::size_t kLetters = 8;
constexpr int kAttempts = 100;

// A short hidden name, whatever the saved file's own name: even a name of 255 bytes has room
// beside it.
std::string hiddenName() {
    constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[kLetters] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        const auto t = std::chrono::steady_clock::now().time_since_epoch().count();
        for (std::size_t i = 0; i < sizeof random; ++i) {
            random[i] = static_cast<unsigned char>(t >> (i * 8));
        }
    }
    std::string name(kPrefix);
    for (const unsigned char c : random) {
        name.push_back(kAlphabet[c % kAlphabet.size()]);
    }
    return name;
}

// True for the hidden names of saves: ours, and the 6 letters of earlier versions.
bool isHiddenName(std::string_view name) {
    if (!name.starts_with(kPrefix)) {
        return false;
    }
    name.remove_prefix(kPrefix.size());
    if (name.size() != kLetters && name.size() != 6) {
        return false;
    }
    for (const char c : name) {
        const bool alphanumeric =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric) {
            return false;
        }
    }
    return true;
}

// True while name in dir is the file open as fd.
bool names(int dir, const std::string& name, int fd) {
    struct stat there {};
    struct stat open {};
    return ::fstatat(dir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &open) == 0 && there.st_dev == open.st_dev && there.st_ino == open.st_ino;
}

bool lockAtOnce(int fd) {
    return sys::retryOnInterrupt([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0;
}

void removeIfLeftover(int dir, const std::string& name) {
    const FileHandle fd(sys::retryOnInterrupt([&] {
        return ::openat(dir, name.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }));
    struct stat st {};
    if (!fd.isOpen() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid()) {
        return;
    }
    // Locked: a save is writing it.  Held by this lock, it is safe from any save that starts
    // now; it must still be the file under that name.
    if (lockAtOnce(fd.get()) && names(dir, name, fd.get())) {
        ::unlinkat(dir, name.c_str(), 0);
    }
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
        if (lockAtOnce(fd.get()) && names(dir_, name, fd.get())) {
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

std::string TemporaryFile::abandon() {
    if (name_.empty()) {
        return {};
    }
    const std::string name = std::exchange(name_, {});
    if (::unlinkat(dir_, name.c_str(), 0) == 0) {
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

void removeLeftovers(int dir) {
    const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        return;  // a folder the user may add to but not list keeps them
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(listing), &::closedir);
    if (!folder) {
        ::close(listing);
        return;
    }
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(folder.get())) {
        if (isHiddenName(entry->d_name)) {
            found.emplace_back(entry->d_name);
        }
    }
    for (const std::string& name : found) {
        removeIfLeftover(dir, name);
    }
}

}  // namespace os
