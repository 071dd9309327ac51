// Helpers for the tests that break the disk or the file system on purpose: file systems
// mounted for a test, a failing write, a file's mode, checks run as other users and in
// other processes.
#pragma once

#include "core/fs/locking.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// A file system mounted for the test and taken away with it (lazily, so that a file left
// open cannot keep it).  Only root may mount: mounted() tells whether it worked, and
// whyNot() what a test that skips should say.
class Mount {
  public:
    ~Mount();
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

    bool mounted() const { return mounted_; }
    std::string whyNot() const { return whyNot_; }

  protected:
    explicit Mount(std::filesystem::path at) : at_(std::move(at)) {}
    // Records the outcome of an attempt to mount.
    void mountedIf(bool ok, std::string whyNot);

    std::filesystem::path at_;
    bool mounted_ = false;
    std::string whyNot_;
};

// A small tmpfs, mode 0777; it can be made read-only afterwards.
class TmpfsMount : public Mount {
  public:
    TmpfsMount(const std::filesystem::path& at, const char* size);
    bool makeReadOnly();
};

// The folder source seen again at at through bindfs, a FUSE file system: no unnamed files
// (O_TMPFILE) there.
class BindfsMount : public Mount {
  public:
    BindfsMount(const std::filesystem::path& source, const std::filesystem::path& at);
};

// A fresh ext4 file system of some megabytes in the image file, loop-mounted at at (root
// folder mode 0777).  Unlike tmpfs it takes chattr's attributes.
class Ext4Image : public Mount {
  public:
    Ext4Image(const std::filesystem::path& image, const std::filesystem::path& at, int megabytes);
};

// The file source mounted on the existing file at (mount --bind): nothing can be renamed
// over at then.
class BindMount : public Mount {
  public:
    BindMount(const std::filesystem::path& source, const std::filesystem::path& at);
};

// Runs a program with these arguments, its output thrown away; true when it exits with 0.
bool run(const std::vector<std::string>& command);

// The faults below reach the core's file code through the one door of a save's bytes: this
// library defines fs::writeOnce (writing.h), which every test program that uses them links in
// place of the core's own; with no fault set it writes as the core's does.

// Makes the n-th write of a save and the count - 1 after it fail with error while it lives.
class FailingWrites {
  public:
    FailingWrites(int nthWrite, int error, int count = 1);
    ~FailingWrites();
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;
};

// Another copy of the program of the user's that holds the file as a save does (the user's
// exclusive lock for it, locking.h) until it lets go or goes.
class HeldByAnotherCopy {
  public:
    explicit HeldByAnotherCopy(const std::filesystem::path& file);
    void letGo();

  private:
    fs::LockedFile held_;
};

// While it lives, notes the permission bits of the file that each write(2) of a save writes
// to, at the moment of the write.
class WatchedWrites {
  public:
    WatchedWrites();
    ~WatchedWrites();
    WatchedWrites(const WatchedWrites&) = delete;
    WatchedWrites& operator=(const WatchedWrites&) = delete;

    const std::vector<mode_t>& modes() const { return modes_; }  // one for each write

  private:
    std::vector<mode_t> modes_;
};

// Gives file a POSIX access ACL: owner rw, the user nobody r, group r, mask r (so its mode
// becomes 0640).  False where the file system keeps no ACLs.
bool giveNobodyReadByAcl(const std::filesystem::path& file);

// The permission bits of a file (links followed), or ~0 when it cannot be read.
mode_t modeOf(const std::filesystem::path& file);

// Fills the file system of file to the last byte with file.
void fillDisk(const std::filesystem::path& file);

// The unprivileged user that root drops to, where a permission must bite.
inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNoGroup = 65534;
// A second ordinary user, with no account, and a group that no account has: files of
// "another user".  Found when first asked for, from 4242 on, so that a machine with an
// account of that number still has one.
uid_t otherUser();
gid_t otherGroup();
// How messages name otherUser, which has no account: "uid 4242".
std::string otherUserShown();
// An account other than root and nobody whose primary group lists no members: a group that
// another account has although the group file names no one.  Nothing where there is none.
std::optional<gid_t> primaryGroupOfAnotherAccount();

enum class Outcome { Passed, Failed, CannotDropPrivileges };

// Runs a check in a child process as the user uid with the group gid and no supplementary
// groups (the caller must be root), with that user's own data folder (dataHomeFor) as
// XDG_DATA_HOME and runtime folder (runtimeDirFor) as XDG_RUNTIME_DIR.  What the check writes into
// report comes back in report.
Outcome reportAsUser(uid_t uid, gid_t gid, const std::function<bool(std::string& report)>& check,
                     std::string& report);

// The same for a check with nothing to report.
Outcome asUser(uid_t uid, gid_t gid, const std::function<bool()>& check);

// Runs work in a child process as the user uid with the group gid and returns what it
// reports, or the words of what it raised; nothing when the child cannot become that user.
std::optional<std::string> runAs(uid_t uid, gid_t gid, const std::function<std::string()>& work);

// Runs a check in a child process as the user nobody (the caller must be root).
Outcome asNobody(const std::function<bool()>& check);

// Runs a check as a user that file permissions bind: as nobody when the test runs as root,
// in this process otherwise.
Outcome asOrdinaryUser(const std::function<bool()>& check);

// Hands a file or folder to nobody when the test runs as root, so that asOrdinaryUser's
// user owns it; does nothing otherwise.
void giveToOrdinaryUser(const std::filesystem::path& path);

// Hands a file or folder to the user uid and the group gid (a link itself, not what it
// names) and gives it the permission bits mode (not a link's); the caller must be root.
// Fails the test when it cannot.
void giveTo(const std::filesystem::path& path, uid_t uid, gid_t gid, mode_t mode);

// Runs a check where the file's owner-only permission bars it: as root, in a child process
// as nobody; otherwise with the file's permission bits all cleared.
Outcome withoutPermission(const std::filesystem::path& file, const std::function<bool()>& check);

// Runs work in a child process (another program) and returns its process id once the child
// calls signalReady with the descriptor it is given, or ends.  The child ends with 0 when
// work returns, 1 when it raises.
pid_t startChild(const std::function<void(int ready)>& work);
void signalReady(int ready);
// Saves bytes to file in a child process (another copy of the program) that is killed
// (SIGKILL) right after the n-th write of its save; true once it is gone so.
bool saveKilledAfterWrite(const std::filesystem::path& file, const std::string& bytes,
                          int nthWrite);
// Kills the child and waits for it to end.
void killChild(pid_t pid);
// Waits for the child; true when it ended with 0.
bool childSucceeded(pid_t pid);

}  // namespace testing_support

// Expects a check run as another user to pass, and skips the test where no other user can
// be had.
#define EXPECT_PASSES_OR_SKIPS(outcome)                                      \
    do {                                                                     \
        const ::testing_support::Outcome result_ = (outcome);                \
        if (result_ == ::testing_support::Outcome::CannotDropPrivileges) {   \
            GTEST_SKIP() << "this machine cannot switch to the user nobody"; \
        }                                                                    \
        EXPECT_EQ(result_, ::testing_support::Outcome::Passed);              \
    } while (false)
