/*
 * Lets tests make a save fail, die or be watched at a chosen write, mount small file systems, and
 * run code in forked children, often as another user. The fs::writeOnce defined here consults two
 * process-wide objects, faults and watcher, which small scope classes set and clear, so one of
 * each is in force at a time. A forked child gets its own copy of both and leaves through _exit,
 * which keeps it out of the test runner and its exit handlers. Reports travel through a pipe and
 * verdicts through the exit status; the parent closes its own write end first, or its read would
 * never end.
 */
#include "support/fault_support.h"

#include "core/fs/safe_file.h"
#include "core/fs/syscall.h"
#include "core/fs/writing.h"
#include "support/core_support.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

// What the tests ask of the writes of a save, through the definition of fs::writeOnce below.
struct WriteFaults {
    int failFrom = 0;  // the first write that fails, counting from 1; 0: none
    int error = 0;
    int failing = 0;    // how many fail from there
    int killAfter = 0;  // the write after which the process is killed; 0: none
    int writes = 0;     // counted while a fault is set

    // Counts a write; true when it is to fail.
    bool failsNow() {
        // Writes made while no fault is set are not counted, so they cannot shift the number a
        // test asked for.
        if (failFrom <= 0 && killAfter <= 0) {
            return false;
        }
        ++writes;
        // With failFrom 2 and failing 3, writes 2, 3 and 4 fail and write 5 goes through again.
        return failFrom > 0 && writes >= failFrom && writes < failFrom + failing;
    }
    // Called after the write, so the bytes of that write have already been handed to the kernel.
    // SIGKILL cannot be caught: no destructor or clean-up runs, as in a sudden death of the
    // program.
    void killNowIfDue() const {
        if (killAfter > 0 && writes == killAfter) {
            ::kill(::getpid(), SIGKILL);
        }
    }
} faults;

std::function<void(int fd)> watcher;  // WatchedWrites's

}  // namespace

// Every write of a save in a test program that links this file comes here, in place of the
// core's own (writing.h): it writes as the core's does, unless a test set a fault.
ssize_t fs::writeOnce(int fd, const char* data, std::size_t size, const off_t* at) {
    // Runs ahead of the fault check, so a write that is made to fail is watched too, and the
    // watcher sees the file as it is before the bytes arrive.
    if (watcher) {
        watcher(fd);
    }
    if (faults.failsNow()) {
        errno = faults.error;
        return -1;
    }
    // With an offset, pwrite leaves the descriptor's own position alone. Either call may write
    // less than size, and the count is passed on as it is.
    const ssize_t written = at != nullptr ? ::pwrite(fd, data, size, *at) : ::write(fd, data, size);
    faults.killNowIfDue();
    return written;
}

namespace testing_support {
namespace {

// The first id from 4242 on that taken(id) says no account or group uses.
template <class Taken>
unsigned firstUnused(Taken taken) {
    unsigned id = 4242;
    while (taken(id)) {
        ++id;
    }
    return id;
}

// An account may have a primary group with no entry in the group database, which getgrgid alone
// would miss. The walk uses the C library's single shared position in the account list, so it must
// not be nested in another such walk.
bool isSomeonesPrimaryGroup(gid_t gid) {
    ::setpwent();
    bool found = false;
    while (const passwd* entry = ::getpwent()) {
        found = found || entry->pw_gid == gid;
    }
    ::endpwent();
    return found;
}

}  // namespace

uid_t otherUser() {
    // Looked up once and kept, so later calls, and children forked after the first one, agree on
    // the id.
    static const uid_t uid = firstUnused([](unsigned id) { return ::getpwuid(id) != nullptr; });
    return uid;
}

gid_t otherGroup() {
    static const gid_t gid = firstUnused(
        [](unsigned id) { return ::getgrgid(id) != nullptr || isSomeonesPrimaryGroup(id); });
    return gid;
}

std::string otherUserShown() {
    return "uid " + std::to_string(otherUser());
}

// Finds a group that an ordinary account has as its primary one and that lists no members, or
// nullopt. The member list normally names just supplementary members, so an empty one does not
// mean that nobody belongs to the group. The candidates are collected first, so that the group
// lookups start after the account walk has ended.
std::optional<gid_t> primaryGroupOfAnotherAccount() {
    std::vector<gid_t> candidates;
    ::setpwent();
    while (const passwd* entry = ::getpwent()) {
        if (entry->pw_uid != 0 && entry->pw_uid != kNobody && entry->pw_gid != 0 &&
            entry->pw_gid != kNoGroup) {
            candidates.push_back(entry->pw_gid);
        }
    }
    ::endpwent();
    for (const gid_t gid : candidates) {
        const group* g = ::getgrgid(gid);
        if (g == nullptr || g->gr_mem == nullptr || *g->gr_mem == nullptr) {
            return gid;
        }
    }
    return std::nullopt;
}

Mount::~Mount() {
    // A detached mount leaves the folder tree at once even if a file in it is still open, where a
    // plain unmount would fail as busy.
    if (mounted_) {
        ::umount2(at_.c_str(), MNT_DETACH);
    }
}

// The caller's reason is kept only for root; for other users the missing privilege is the reason,
// since the constructors test for it before they try to mount.
void Mount::mountedIf(bool ok, std::string whyNot) {
    mounted_ = ok;
    if (!ok) {
        whyNot_ = ::geteuid() != 0 ? "mounting a file system needs root" : std::move(whyNot);
    }
}

TmpfsMount::TmpfsMount(const std::filesystem::path& at, const char* size) : Mount(at) {
    std::filesystem::create_directories(at_);
    // The size goes to the kernel as text, such as "64k". Mode 0777 lets tests that have dropped
    // root create files at the top of the mount.
    const std::string options = std::string("size=") + size + ",mode=0777";
    mountedIf(::geteuid() == 0 && ::mount("tmpfs", at_.c_str(), "tmpfs", 0, options.c_str()) == 0,
              "this machine cannot mount a tmpfs");
}

// Changes the flags of the existing mount, so source and type are not needed. The kernel refuses
// while a file there is open for writing.
bool TmpfsMount::makeReadOnly() {
    return ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

BindfsMount::BindfsMount(const std::filesystem::path& source, const std::filesystem::path& at)
    : Mount(at) {
    std::filesystem::create_directories(source);
    std::filesystem::create_directories(at_);
    mountedIf(::geteuid() == 0 && run({"bindfs", source.string(), at_.string()}),
              "bindfs (FUSE) cannot be mounted here; is the package bindfs installed?");
}

Ext4Image::Ext4Image(const std::filesystem::path& image, const std::filesystem::path& at,
                     int megabytes)
    : Mount(at) {
    std::filesystem::create_directories(at_);
    // The chain stops at the first step that fails. -F is needed because the image is a regular
    // file, not a block device.
    const bool made = ::geteuid() == 0 &&
                      run({"truncate", "-s", std::to_string(megabytes) + "M", image.string()}) &&
                      run({"mkfs.ext4", "-q", "-F", image.string()}) &&
                      run({"mount", "-o", "loop", image.string(), at_.string()});
    mountedIf(made, "an ext4 image cannot be loop-mounted here (e2fsprogs, loop devices)");
    // A new ext4 root folder belongs to root and is closed to other writers. The mode is set after
    // mounting, so it lands on that folder and not on the one beneath it.
    if (mounted_) {
        ::chmod(at_.c_str(), 0777);
    }
}

BindMount::BindMount(const std::filesystem::path& source, const std::filesystem::path& at)
    : Mount(at) {
    // Creates nothing, unlike the other mounts: at_ must already exist and be of the same kind as
    // the source, a file over a file or a folder over a folder.
    mountedIf(
        ::geteuid() == 0 && ::mount(source.c_str(), at_.c_str(), nullptr, MS_BIND, nullptr) == 0,
        "this machine cannot bind-mount a file");
}

// Runs the command without a shell, so spaces in an argument need no quoting. True only for exit
// status 0: a failed fork, a missing program (127) and death by a signal are all false.
bool run(const std::vector<std::string>& command) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        // Not from a folder that may be gone (a file system the test took away).
        if (::chdir("/") != 0) {
            ::_exit(127);
        }
        std::vector<char*> argv;
        for (const std::string& arg : command) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

FailingWrites::FailingWrites(int nthWrite, int error, int count) {
    // Setting writes back to 0 makes nthWrite count from here: with 2 and a count of 1, the second
    // write from now fails and the third succeeds.
    faults = {nthWrite, error, count, 0, 0};
}

FailingWrites::~FailingWrites() {
    faults = {};
}

HeldByAnotherCopy::HeldByAnotherCopy(const std::filesystem::path& file)
    : held_(fs::openLocked(AT_FDCWD, file, O_RDONLY, fs::Lock::Exclusive)) {
    // An ASSERT cannot be used in a constructor, so a failure is recorded and the test goes on.
    EXPECT_TRUE(held_.fd.isOpen()) << "cannot hold " << file;
}

void HeldByAnotherCopy::letGo() {
    held_ = {};
}

WatchedWrites::WatchedWrites() {
    // The hook keeps a pointer to this object, so the object must stay where it is until its
    // destructor clears the hook.
    watcher = [this](int fd) {
        struct stat st {};
        // One entry for each write. The mask strips the file type, and a failed fstat leaves all
        // bits set, which no masked mode can equal.
        modes_.push_back(::fstat(fd, &st) == 0 ? st.st_mode & 07777 : ~mode_t{0});
    };
}

WatchedWrites::~WatchedWrites() {
    watcher = {};
}

bool giveNobodyReadByAcl(const std::filesystem::path& file) {
    // As the kernel stores it.
    std::string acl;
    // The value is a 4-byte version followed by 8-byte entries of tag, permissions and id, so five
    // entries make 44 bytes.
    const auto add32 = [&](std::uint32_t v) { acl.append(reinterpret_cast<const char*>(&v), 4); };
    const auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        acl.append(reinterpret_cast<const char*>(&tag), 2);
        acl.append(reinterpret_cast<const char*>(&perm), 2);
        add32(id);
    };
    add32(2);                 // version
    // The kernel wants the entries in this order, and a mask as soon as a user is named. An id of
    // ~0u marks entries that carry none.
    entry(0x01, 6, ~0u);      // owner
    entry(0x02, 4, kNobody);  // one named user
    entry(0x04, 4, ~0u);      // owning group
    // The mask limits the named user and the owning group, and stat shows it as the group bits, so
    // the file's mode reads 0640.
    entry(0x10, 4, ~0u);      // mask
    entry(0x20, 0, ~0u);      // others
    return ::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
}

mode_t modeOf(const std::filesystem::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : ~mode_t{0};
}

void fillDisk(const std::filesystem::path& file) {
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string block(4096, 'f');
    // stdio may hold a block back, so the flush is what brings out the full disk. The loop ends
    // only on an error, so the file must lie on a small file system such as a TmpfsMount.
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
}

// Runs check in a forked child with the given ids. What check changes in memory, gtest failures
// included, stays in the child; only its result and the report text come back, the text even when
// check returns false.
Outcome reportAsUser(uid_t uid, gid_t gid, const std::function<bool(std::string& report)>& check,
                     std::string& report) {
    report.clear();
    // Both folders are made before the fork, while this process may still hand them to another
    // user; the child could not after setuid.
    const std::string dataHome = dataHomeFor(uid, gid).string();
    const std::string runtimeDir = runtimeDirFor(uid, gid).string();
    int ends[2];
    // Close-on-exec keeps a program started by check from holding the write end open, which would
    // leave the parent reading.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return Outcome::Failed;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[0]);
        // The user id goes last, since giving up root also gives up the right to change groups.
        // Status 2 tells this failure apart from a failed check.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
            ::_exit(2);
        }
        ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        std::string out;
        bool ok = false;
        try {
            ok = check(out);
        } catch (...) {
            ok = false;  // never back into the test runner in the child
        }
        const bool sent =
            fs::sys::writeFull(ends[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
        ::_exit(ok && sent ? 0 : 1);
    }
    ::close(ends[1]);
    char buffer[4096];
    // Read to the end before waiting: a report larger than the pipe's buffer would otherwise block
    // the child in its write while the parent waited for its exit.
    for (ssize_t n; (n = fs::sys::readFull(ends[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(ends[0]);
    int status = 0;
    if (pid < 0 || fs::sys::retryOnInterrupt([&] { return ::waitpid(pid, &status, 0); }) != pid ||
        !WIFEXITED(status)) {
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

Outcome asUser(uid_t uid, gid_t gid, const std::function<bool()>& check) {
    std::string report;
    return reportAsUser(
        uid, gid, [&](std::string&) { return check(); }, report);
}

// A standard exception in work comes back as text starting "exception: ". Anything else thrown, a
// child that died or ids that could not be changed give nullopt.
std::optional<std::string> runAs(uid_t uid, gid_t gid, const std::function<std::string()>& work) {
    std::string report;
    const Outcome outcome = reportAsUser(
        uid, gid,
        [&](std::string& out) {
            try {
                out = work();
            } catch (const std::exception& e) {
                out = std::string("exception: ") + e.what();
            }
            return true;
        },
        report);
    if (outcome != Outcome::Passed) {
        return std::nullopt;
    }
    return report;
}

Outcome asNobody(const std::function<bool()>& check) {
    return asUser(kNobody, kNoGroup, check);
}

// Without root, check runs in this process and its changes to variables last; as root it runs in a
// child and they are lost.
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

void giveTo(const std::filesystem::path& path, uid_t uid, gid_t gid, mode_t mode) {
    // Ownership is changed before the mode, because a chown can clear the set-user-id and
    // set-group-id bits.
    ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
    // chmod follows a link and would change its target.
    if (!std::filesystem::is_symlink(path)) {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    }
}

// Mode 0 does not stop root, so as root the check runs as nobody with the file's mode left as it
// is. Otherwise the mode ends as 0600, whatever it was before.
Outcome withoutPermission(const std::filesystem::path& file, const std::function<bool()>& check) {
    if (::geteuid() == 0) {
        return asNobody(check);
    }
    ::chmod(file.c_str(), 0);
    const bool ok = check();
    ::chmod(file.c_str(), 0600);
    return ok ? Outcome::Passed : Outcome::Failed;
}

pid_t startChild(const std::function<void(int ready)>& work) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[0]);
        try {
            work(ends[1]);
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    char byte = 0;
    // Returns on the ready byte or when the child's end closes, so a child that dies early does
    // not hang the test. The child stays to be collected by killChild or childSucceeded.
    fs::sys::readFull(ends[0], &byte, 1);
    ::close(ends[0]);
    return pid;
}

void signalReady(int ready) {
    fs::sys::writeFull(ready, "r", 1);
}

// False also when the save finishes in fewer than nthWrite writes, since the child then exits
// normally. The fault is set in the child's copy of faults, so the test's own writes are
// untouched.
bool saveKilledAfterWrite(const std::filesystem::path& file, const std::string& bytes,
                          int nthWrite) {
    const pid_t saver = startChild([&](int) {
        faults = {0, 0, 0, nthWrite, 0};
        fs::AtomicWriter writer(file, 0600);
        writer.write(bytes);
        writer.commit();
    });
    int status = 0;
    return saver > 0 &&
           fs::sys::retryOnInterrupt([&] { return ::waitpid(saver, &status, 0); }) == saver &&
           WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Takes the id of a started child, not the -1 of a failed start, which kill reads as every process
// it may signal. Waiting for the child means its open files are closed on return.
void killChild(pid_t pid) {
    ::kill(pid, SIGKILL);
    fs::sys::retryOnInterrupt([&] { return ::waitpid(pid, nullptr, 0); });
}

// Blocks until the child ends by itself; an exception in its work gives status 1 and so false.
bool childSucceeded(pid_t pid) {
    int status = 0;
    return fs::sys::retryOnInterrupt([&] { return ::waitpid(pid, &status, 0); }) == pid &&
           WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testing_support
