// Saving never writes the passwords into a file another user owns: such a file, planted in
// a shared folder or swapped in while the save waits, is refused with its owner's name.
// The saves run as ordinary users (root writes any file); they are skipped otherwise.
#include "core/fs/file_error.h"
#include "core/fs/reading.h"
#include "core/records/record_file.h"
#include "support/core_support.h"
#include "support/fault_support.h"
#include "support/process_watch.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testing_support::asUser;
using testing_support::childSucceeded;
using testing_support::giveTo;
using testing_support::kNobody;
using testing_support::kNoGroup;
using testing_support::otherGroup;
using testing_support::otherUser;
using testing_support::otherUserShown;
using testing_support::Outcome;
using testing_support::PrintTo;  // rows print as their names
using testing_support::readBytes;
using testing_support::signalReady;
using testing_support::startChild;
using testing_support::TempFolder;
using testing_support::writeBytes;

using testing_support::bookOf;

uid_t ownerOf(const std::filesystem::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_uid : ~uid_t{0};
}

// Saves the book "secret" to file as the user uid; true when the save is refused with an
// error that names the owner as owner.
bool refusedNaming(uid_t uid, gid_t gid, const std::filesystem::path& file,
                   const std::string& owner) {
    const Outcome outcome = asUser(uid, gid, [&] {
        try {
            records::writeRecordFile(bookOf("secret"), file);
            return false;
        } catch (const fs::FileError& e) {
            const std::string message = e.what();
            return e.error() == EACCES && message.find(owner) != std::string::npos &&
                   message.find("ほかのユーザー") != std::string::npos;
        }
    });
    return outcome == Outcome::Passed;
}

// A shared folder in which the user saver means to save book.txt, where the user planter
// has put a file anyone may write.
struct PlantedFile {
    const char* name;
    mode_t folderMode;
    uid_t planter;
    gid_t planterGroup;
    uid_t saver;
    gid_t saverGroup;
    std::string ownerShown;  // how the error names the planter
};

class PlantedFiles : public ::testing::TestWithParam<PlantedFile> {};

TEST_P(PlantedFiles, AreRefusedWithTheirOwnersName) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "files of two other users need root to make";
    }
    const PlantedFile& row = GetParam();
    TempFolder top;
    ::chmod(top.path().c_str(), 0755);
    const auto shared = top / "shared";
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), row.folderMode);
    const auto file = shared / "book.txt";
    writeBytes(file, "planted");
    ASSERT_NO_FATAL_FAILURE(giveTo(file, row.planter, row.planterGroup, 0666));

    EXPECT_TRUE(refusedNaming(row.saver, row.saverGroup, file, row.ownerShown));
    EXPECT_EQ(readBytes(file), "planted");
    EXPECT_EQ(ownerOf(file), row.planter);
    EXPECT_EQ(testing_support::entryCount(shared), 1u) << "no copy of the book beside it";
}

INSTANTIATE_TEST_SUITE_P(
    SharedFolders, PlantedFiles,
    ::testing::Values(PlantedFile{"OpenFolder", 0777, otherUser(), otherGroup(), kNobody, kNoGroup,
                                  otherUserShown()},
                      PlantedFile{"StickyFolder", 01777, otherUser(), otherGroup(), kNobody,
                                  kNoGroup, otherUserShown()},
                      PlantedFile{"OwnerWithAnAccount", 01777, kNobody, kNoGroup, otherUser(),
                                  otherGroup(), "nobody"}),
    testing_support::RowName());

// The user's own file is held by a reader when the save starts; while the save waits for
// it, another user renames a file of theirs over it.  The save must see the swap on the
// file it would write.
TEST(OtherUsersFiles, SwappedInWhileTheSaveWaitsIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "files of two other users need root to make";
    }
    TempFolder top;
    ::chmod(top.path().c_str(), 0755);
    const auto shared = top / "shared";
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 0777);
    const auto file = shared / "book.txt";
    writeBytes(file, "the user's own");
    ASSERT_NO_FATAL_FAILURE(giveTo(file, kNobody, kNoGroup, 0600));
    const auto planted = shared / "planted";
    writeBytes(planted, "planted");
    ASSERT_NO_FATAL_FAILURE(giveTo(planted, otherUser(), otherGroup(), 0666));

    const testing_support::FileId own = testing_support::fileIdOf(file);
    // The reader, another copy of the program of the user's, holds the file until the other
    // user's file stands in its place.
    const std::string dataHome = testing_support::dataHomeFor(kNobody, kNoGroup).string();
    const std::string runtimeDir = testing_support::runtimeDirFor(kNobody, kNoGroup).string();
    const pid_t reader = startChild([&](int ready) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0) {
            throw std::runtime_error("cannot become the user");
        }
        ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        const fs::LockedFile held = fs::openForReading(file);
        signalReady(ready);
        testing_support::waitUntil([&] { return !testing_support::stillAt(file, own); });
    });
    const pid_t swapper = startChild([&](int ready) {
        signalReady(ready);
        // The save has opened the user's file, and waits for the reader's lock.
        testing_support::waitUntil(
            [&] { return testing_support::openElsewhere(own, testing_support::Access::Writing); });
        const Outcome swapped = asUser(otherUser(), otherGroup(), [&] {
            std::error_code ec;
            std::filesystem::rename(planted, file, ec);
            return !ec;
        });
        if (swapped != Outcome::Passed) {
            throw std::runtime_error("the other user could not swap the file");
        }
    });
    EXPECT_TRUE(refusedNaming(kNobody, kNoGroup, file, otherUserShown()));
    EXPECT_TRUE(childSucceeded(swapper));
    EXPECT_TRUE(childSucceeded(reader));
    EXPECT_EQ(readBytes(file), "planted");
    EXPECT_EQ(ownerOf(file), otherUser());
}

// Another user's link or second name leads the save to a file of the saver's own: a shared
// sticky folder that the other user owns (where the kernel follows its owner's links), the
// saver's file beside it in the saver's home.  The save is refused, naming the link or file
// and its owner, and nothing anywhere changes.
struct Planted {
    const char* name;
    uid_t saver;
    gid_t saverGroup;
    // Plants into shared (the other user's) what leads to victim; returns the path to save to.
    std::function<std::filesystem::path(const std::filesystem::path& shared,
                                        const std::filesystem::path& victim)>
        plant;
    std::vector<std::string> shown;  // words of the error
};

std::filesystem::path theirLink(const std::filesystem::path& link,
                                const std::filesystem::path& to) {
    std::filesystem::create_symlink(to, link);
    giveTo(link, otherUser(), otherGroup(), 0);
    return link;
}

class PlantedWays : public ::testing::TestWithParam<Planted> {};

TEST_P(PlantedWays, AreRefusedAndNothingChanges) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "files of two other users need root to make";
    }
    const Planted& row = GetParam();
    TempFolder top;
    ::chmod(top.path().c_str(), 0755);
    const auto home = top / "home";
    std::filesystem::create_directory(home);
    ASSERT_NO_FATAL_FAILURE(giveTo(home, row.saver, row.saverGroup, 0755));
    const auto victim = home / ".profile";
    writeBytes(victim, "the saver's profile");
    ASSERT_NO_FATAL_FAILURE(giveTo(victim, row.saver, row.saverGroup, 0644));
    const auto shared = top / "shared";
    std::filesystem::create_directory(shared);
    const auto target = row.plant(shared, victim);
    ASSERT_NO_FATAL_FAILURE(giveTo(shared, otherUser(), otherGroup(), 01777));

    std::string report;
    const Outcome outcome = testing_support::reportAsUser(
        row.saver, row.saverGroup,
        [&](std::string& message) {
            try {
                records::writeRecordFile(bookOf("secret"), target);
                message = "saved";
                return false;
            } catch (const fs::FileError& e) {
                message = e.what();
                return e.error() == EACCES;
            }
        },
        report);
    EXPECT_EQ(outcome, Outcome::Passed) << report;
    for (const std::string& words : row.shown) {
        EXPECT_NE(report.find(words), std::string::npos) << words << " in " << report;
    }
    EXPECT_EQ(readBytes(victim), "the saver's profile");
    EXPECT_EQ(testing_support::modeOf(victim), 0644u);
    EXPECT_EQ(testing_support::entryCount(home), 1u);
    EXPECT_EQ(testing_support::entryCount(shared), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    SharedFolders, PlantedWays,
    ::testing::Values(
        Planted{"LinkToTheUsersFile",
                kNobody,
                kNoGroup,
                [](const auto& shared, const auto& victim) {
                    return theirLink(shared / "notes.txt", victim);
                },
                {"shared/notes.txt\" は、ほかのユーザー (" + otherUserShown() + ")",
                 "シンボリックリンク"}},
        Planted{"LinkOnTheWay",
                kNobody,
                kNoGroup,
                [](const auto& shared, const auto& victim) {
                    theirLink(shared / "sub", victim.parent_path());
                    return shared / "sub" / ".profile";
                },
                {"shared/sub\" は、ほかのユーザー (" + otherUserShown() + ")"}},
        Planted{"LinkToALinkOfTheUsers",
                kNobody,
                kNoGroup,
                [](const auto& shared, const auto& victim) {
                    // The saver's own link, reached through theirs.
                    const auto own = victim.parent_path().parent_path() / "own link";
                    std::filesystem::create_symlink(victim, own);
                    giveTo(own, kNobody, kNoGroup, 0);
                    return theirLink(shared / "notes.txt", own);
                },
                {"shared/notes.txt", otherUserShown()}},
        Planted{"HardLinkToTheUsersFile",
                kNobody,
                kNoGroup,
                [](const auto& shared, const auto& victim) {
                    // Made while the kernel allowed it (protected_hardlinks 0), or by root.
                    std::filesystem::create_hard_link(victim, shared / "notes.txt");
                    return shared / "notes.txt";
                },
                {"shared/notes.txt", "ハードリンク", "(" + otherUserShown() + " のフォルダ)"}},
        Planted{"RootAndAnotherUsersLink",
                0,
                0,
                [](const auto& shared, const auto& victim) {
                    return theirLink(shared / "notes.txt", victim);
                },
                {"shared/notes.txt\" は、ほかのユーザー (" + otherUserShown() + ")"}}),
    testing_support::RowName());

// Links of the user's own and root's lead the save as before, and stay links.
TEST(OtherUsersFiles, OwnAndRootsLinksAreFollowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the ordinary user is had by dropping from root";
    }
    TempFolder top;
    ::chmod(top.path().c_str(), 0755);
    const auto home = top / "home";
    std::filesystem::create_directory(home);
    ASSERT_NO_FATAL_FAILURE(giveTo(home, kNobody, kNoGroup, 0700));
    writeBytes(home / "book.txt", "old");
    ASSERT_NO_FATAL_FAILURE(giveTo(home / "book.txt", kNobody, kNoGroup, 0600));
    const auto shared = top / "shared";
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    std::filesystem::create_symlink(home / "book.txt", shared / "mine");
    ASSERT_NO_FATAL_FAILURE(giveTo(shared / "mine", kNobody, kNoGroup, 0));
    std::filesystem::create_symlink(home, top / "roots link to home");  // root's own
    for (const auto& path : {shared / "mine", top / "roots link to home" / "book.txt"}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(asUser(kNobody, kNoGroup,
                         [&] {
                             records::writeRecordFile(bookOf(path.filename().string()), path);
                             return true;
                         }),
                  Outcome::Passed);
        EXPECT_EQ(readBytes(home / "book.txt"),
                  records::recordFileBytes(bookOf(path.filename().string())));
    }
    EXPECT_TRUE(std::filesystem::is_symlink(shared / "mine"));
    EXPECT_EQ(testing_support::entryCount(home), 1u);
}

// The user's own file with a second name is still rewritten in place, as an ordinary user.
TEST(OtherUsersFiles, OwnHardLinkedFileIsStillWrittenInPlace) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the ordinary user is had by dropping from root";
    }
    TempFolder top;
    ::chmod(top.path().c_str(), 0755);
    const auto mine = top / "mine";
    std::filesystem::create_directory(mine);
    ASSERT_NO_FATAL_FAILURE(giveTo(mine, kNobody, kNoGroup, 0700));
    writeBytes(mine / "book.txt", "old");
    ASSERT_NO_FATAL_FAILURE(giveTo(mine / "book.txt", kNobody, kNoGroup, 0600));
    std::filesystem::create_hard_link(mine / "book.txt", mine / "other name.txt");
    EXPECT_EQ(asUser(kNobody, kNoGroup,
                     [&] {
                         records::writeRecordFile(bookOf("new"), mine / "book.txt");
                         return true;
                     }),
              Outcome::Passed);
    EXPECT_EQ(readBytes(mine / "other name.txt"), records::recordFileBytes(bookOf("new")));
    EXPECT_EQ(testing_support::entryCount(mine), 2u);
}

// The user's own record file in a folder of the user's own has a second name in a shared
// folder (a link made while the kernel allowed it, or a file moved out of a shared place).
// Every name reaches the same file: a file that others may read or write is not written in
// place, whatever folder the name saved to is in, and the other user reading the shared
// name never finds the new passwords there.
struct SecondName {
    const char* name;
    mode_t mode;
    bool saved;  // written in place, through both names; otherwise refused, nothing changed
};

class SharedSecondNames : public ::testing::TestWithParam<SecondName> {};

TEST_P(SharedSecondNames, AreWrittenOnlyWhenNoOtherUserMayReadTheFile) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "two ordinary users are had by dropping from root";
    }
    const SecondName& row = GetParam();
    TempFolder top;
    ::chmod(top.path().c_str(), 0755);
    const auto mine = top / "mine";
    std::filesystem::create_directory(mine);
    ASSERT_NO_FATAL_FAILURE(giveTo(mine, kNobody, kNoGroup, 0700));
    const auto file = mine / "book.txt";
    const std::string old = records::recordFileBytes(bookOf("old"));
    writeBytes(file, old);
    ASSERT_NO_FATAL_FAILURE(giveTo(file, kNobody, kNoGroup, row.mode));
    const auto shared = top / "shared";
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    // Root may link whatever fs.protected_hardlinks says.
    std::filesystem::create_hard_link(file, shared / "book.txt");

    std::string report;
    const Outcome saved = testing_support::reportAsUser(
        kNobody, kNoGroup,
        [&](std::string& message) {
            try {
                records::writeRecordFile(bookOf("CorrectHorseBatteryStaple"), file);
                message = "saved";
                return true;
            } catch (const fs::FileError& e) {
                message = e.what();
                return false;
            }
        },
        report);
    const std::string written = records::recordFileBytes(bookOf("CorrectHorseBatteryStaple"));
    // What the other user finds under the shared name.
    const auto seen = testing_support::runAs(otherUser(), otherGroup(),
                                             [&] { return readBytes(shared / "book.txt"); });
    ASSERT_TRUE(seen.has_value());
    EXPECT_FALSE(*seen == written) << "the other user read the new passwords";
    if (row.saved) {
        EXPECT_EQ(saved, Outcome::Passed) << report;
        EXPECT_EQ(readBytes(shared / "book.txt"), written) << "one file under both names";
    } else {
        EXPECT_NE(saved, Outcome::Passed);
        EXPECT_NE(report.find("ほかの名前 (ハードリンク)"), std::string::npos) << report;
        EXPECT_NE(report.find("ほかのユーザーも読み書きできる"), std::string::npos) << report;
        EXPECT_EQ(readBytes(file), old);
        EXPECT_EQ(testing_support::modeOf(file), row.mode);
    }
    EXPECT_EQ(testing_support::entryCount(mine), 1u);
    EXPECT_EQ(testing_support::entryCount(shared), 1u);
    EXPECT_EQ(testing_support::fileIdOf(file).ino,
              testing_support::fileIdOf(shared / "book.txt").ino);
}

INSTANTIATE_TEST_SUITE_P(PrivateFolder, SharedSecondNames,
                         ::testing::Values(SecondName{"ReadableByEveryone", 0644, false},
                                           SecondName{"WritableByEveryone", 0602, false},
                                           SecondName{"OwnerOnly", 0600, true}),
                         testing_support::RowName());

// Another user's program holds a lock on the user's own file, which everyone may read, for
// as long as it likes: a real flock(1) of another uid.  Only the user's own programs may
// hold up a save or a read, so both go on at once, and the save puts the new contents in
// place.
struct TheirLock {
    const char* name;
    const char* flockOption;  // flock(1)'s -s (shared) or -x (exclusive)
    bool save;                // save the file; otherwise read it
};

class OtherUsersLocks : public ::testing::TestWithParam<TheirLock> {};

// Starts flock(1) as the other user, holding a lock on file until its process group ends.
pid_t holdAsTheOtherUser(const std::filesystem::path& file, const char* option) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);  // killing flock alone would leave sleep, and the lock, behind
        const std::string uid = "--reuid=" + std::to_string(otherUser());
        const std::string gid = "--regid=" + std::to_string(otherGroup());
        ::execlp("setpriv", "setpriv", uid.c_str(), gid.c_str(), "--clear-groups", "flock", option,
                 file.c_str(), "sleep", "infinity", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

TEST_P(OtherUsersLocks, HoldUpNoSaveAndNoRead) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "two ordinary users are had by dropping from root";
    }
    const TheirLock& row = GetParam();
    TempFolder top;
    ::chmod(top.path().c_str(), 0755);
    const auto mine = top / "mine";
    std::filesystem::create_directory(mine);
    ASSERT_NO_FATAL_FAILURE(giveTo(mine, kNobody, kNoGroup, 0755));
    const auto file = mine / "book.txt";
    writeBytes(file, records::recordFileBytes(bookOf("old")));
    ASSERT_NO_FATAL_FAILURE(giveTo(file, kNobody, kNoGroup, 0644));
    const testing_support::FileId id = testing_support::fileIdOf(file);

    const pid_t holder = holdAsTheOtherUser(file, row.flockOption);
    ASSERT_GT(holder, 0);
    const auto access = std::string(row.flockOption) == "-s" ? testing_support::Access::Reading
                                                             : testing_support::Access::Writing;
    testing_support::waitUntil([&] { return testing_support::lockHeldElsewhere(id, access); });

    std::string report;
    const Outcome outcome = testing_support::reportAsUser(
        kNobody, kNoGroup,
        [&](std::string& message) {
            try {
                if (row.save) {
                    records::writeRecordFile(bookOf("new"), file, testing_support::kShortLockWait);
                    message = "saved";
                } else {
                    book::RecordBook table;
                    records::readRecordFile(file, table, testing_support::kShortLockWait);
                    message = table[1].Name;
                }
                return true;
            } catch (const fs::FileError& e) {
                message = e.what();
                return false;
            }
        },
        report);
    const bool stillHeld = testing_support::lockHeldElsewhere(id, access);
    ::kill(-holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);

    EXPECT_EQ(outcome, Outcome::Passed) << report;
    EXPECT_TRUE(stillHeld) << "the other user held the lock throughout";
    EXPECT_EQ(report, row.save ? "saved" : "old");
    EXPECT_EQ(readBytes(file), records::recordFileBytes(bookOf(row.save ? "new" : "old")));
    EXPECT_EQ(testing_support::modeOf(file), 0644u);
}

INSTANTIATE_TEST_SUITE_P(OnTheUsersFile, OtherUsersLocks,
                         ::testing::Values(TheirLock{"SharedThenSave", "-s", true},
                                           TheirLock{"ExclusiveThenSave", "-x", true},
                                           TheirLock{"ExclusiveThenOpen", "-x", false}),
                         testing_support::RowName());

}  // namespace
