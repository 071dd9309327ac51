/*
 * Reads /proc and stat to tell what other processes are doing with a file, and how much this
 * process has read. A test takes a FileId from fileIdOf once and then asks stillAt,
 * lockHeldElsewhere or openElsewhere about it, a question that waitUntil can repeat. Device and
 * inode identify the file, so the answers follow the file itself and not its name.
 */
#include "support/process_watch.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace testing_support {
namespace {

bool isNumber(const std::string& name) {
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

// The access mode of descriptor fd of process pid, from its fdinfo "flags:" line (octal).
int accessModeOf(const std::string& pid, const std::string& fd) {
    // If the process has ended or its entry may not be read, the stream yields no lines and -1
    // comes back, which matches no access mode in openElsewhere.
    std::ifstream info("/proc/" + pid + "/fdinfo/" + fd);
    for (std::string line; std::getline(info, line);) {
        if (line.starts_with("flags:")) {
            // For "flags:\t0100002" the octal number masked with O_ACCMODE leaves 2, O_RDWR; stol
            // skips the tab.
            return static_cast<int>(std::stol(line.substr(6), nullptr, 8)) & O_ACCMODE;
        }
    }
    return -1;
}

}  // namespace

FileId fileIdOf(const std::filesystem::path& path) {
    struct stat st {};
    // EXPECT does not stop the function, so after a failed stat the caller gets an id of zeros.
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return {st.st_dev, st.st_ino};
}

bool stillAt(const std::filesystem::path& path, FileId id) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && st.st_dev == id.dev && st.st_ino == id.ino;
}

bool lockHeldElsewhere(FileId file, Access lock) {
    // "1: FLOCK  ADVISORY  READ 1234 08:01:5678 0 EOF"; a request that waits reads "1: -> FLOCK".
    std::ifstream locks("/proc/locks");
    const std::string self = std::to_string(::getpid());
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string number, kind, advisory, mode, pid, device;
        words >> number >> kind;
        if (kind != "FLOCK") {
            continue;  // another kind of lock, or a request still waiting
        }
        words >> advisory >> mode >> pid >> device;
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        // Major and minor are hexadecimal, the inode decimal: "08:01:5678" gives 8, 1 and 5678.
        if (std::sscanf(device.c_str(), "%x:%x:%lu", &major, &minor, &inode) == 3 &&
            ::makedev(major, minor) == file.dev && inode == file.ino && pid != self &&
            mode == (lock == Access::Reading ? "READ" : "WRITE")) {
            return true;
        }
    }
    return false;
}

bool openElsewhere(FileId file, Access access) {
    const std::string self = std::to_string(::getpid());
    std::error_code ec;
    for (const auto& process : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = process.path().filename();
        if (!isNumber(pid) || pid == self) {
            continue;
        }
        std::error_code gone;  // processes end while they are looked at
        // Where the folder cannot be opened, the error code makes this an end iterator and the
        // process is passed over.
        for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", gone)) {
            struct stat st {};
            // stat follows the link to the open file itself, so a file since renamed or deleted
            // still matches its id.
            if (::stat(fd.path().c_str(), &st) != 0 || st.st_dev != file.dev ||
                st.st_ino != file.ino) {
                continue;
            }
            const int mode = accessModeOf(pid, fd.path().filename());
            if (access == Access::Reading ? mode == O_RDONLY : mode == O_WRONLY || mode == O_RDWR) {
                return true;
            }
        }
    }
    return false;
}

std::uint64_t bytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    for (std::string line; std::getline(io, line);) {
        if (line.starts_with("rchar:")) {
            return std::stoull(line.substr(6));
        }
    }
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

void waitUntil(const std::function<bool()>& done) {
    while (!done()) {
        ::usleep(1000);
    }
}

}  // namespace testing_support
