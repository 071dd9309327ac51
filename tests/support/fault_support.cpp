#include "support/fault_support.h"

#include "core/os/safe_file.h"

#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace testing_support {

TmpfsMount::TmpfsMount(const std::filesystem::path& at, const char* size) : at_(at) {
    std::filesystem::create_directories(at_);
    const std::string options = std::string("size=") + size + ",mode=0777";
    mounted_ = ::geteuid() == 0 && ::mount("tmpfs", at_.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

TmpfsMount::~TmpfsMount() {
    if (mounted_) {
        ::umount2(at_.c_str(), MNT_DETACH);
    }
}

bool TmpfsMount::makeReadOnly() {
    return ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

FailingWrites::FailingWrites(int nthWrite, int error, int count) {
    os::injectWriteFailure(nthWrite, error, count);
}

FailingWrites::~FailingWrites() {
    os::injectWriteFailure(0, 0);
}

mode_t modeOf(const std::filesystem::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : ~mode_t{0};
}

Outcome asNobody(const std::function<bool()>& check) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(2);
        }
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) {
        return Outcome::Failed;
    }
    switch (WEXITSTATUS(status)) {
        case 0:
            return Outcome::Passed;
        case 2:
            return Outcome::CannotDropPrivileges;
        default:
            return Outcome::Failed;
    }
}

Outcome asOrdinaryUser(const std::function<bool()>& check) {
    if (::geteuid() == 0) {
        return asNobody(check);
    }
    return check() ? Outcome::Passed : Outcome::Failed;
}

void giveToOrdinaryUser(const std::filesystem::path& path) {
    if (::geteuid() == 0) {
        ::lchown(path.c_str(), kNobody, kNoGroup);
    }
}

}  // namespace testing_support
