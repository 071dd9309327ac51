// Helpers for the tests that break the disk or the file system on purpose: a small tmpfs,
// a failing write, a file's mode and a check run as another user.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>

namespace testing_support {

// A small tmpfs mounted for the test and taken away with it; it can be made read-only
// afterwards.  Only root may mount one: mounted() tells whether it worked.
class TmpfsMount {
  public:
    TmpfsMount(const std::filesystem::path& at, const char* size);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return mounted_; }
    bool makeReadOnly();

  private:
    std::filesystem::path at_;
    bool mounted_ = false;
};

// Makes the n-th write of a save and the count - 1 after it fail with error while it lives.
class FailingWrites {
  public:
    FailingWrites(int nthWrite, int error, int count = 1);
    ~FailingWrites();
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;
};

// The permission bits of a file (links followed), or ~0 when it cannot be read.
mode_t modeOf(const std::filesystem::path& file);

// The unprivileged user that root drops to, where a permission must bite.
inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNoGroup = 65534;

enum class Outcome { Passed, Failed, CannotDropPrivileges };

// Runs a check in a child process as the user nobody (the caller must be root).
Outcome asNobody(const std::function<bool()>& check);

// Runs a check as a user that file permissions bind: as nobody when the test runs as root,
// in this process otherwise.
Outcome asOrdinaryUser(const std::function<bool()>& check);

// Hands a file or folder to nobody when the test runs as root, so that asOrdinaryUser's
// user owns it; does nothing otherwise.
void giveToOrdinaryUser(const std::filesystem::path& path);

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
