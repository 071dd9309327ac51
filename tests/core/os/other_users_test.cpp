// Saving never writes the passwords into a file another user owns: such a file, planted in
// a shared folder or swapped in while the save waits, is refused with its owner's name.
// The saves run as ordinary users (root writes any file); they are skipped otherwise.
#include "core/files/record_file.h"
#include "core/os/file_error.h"
#include "core/os/reading.h"
#include "support/core_support.h"
#include "support/fault_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

using testing_support::asUser;
using testing_support::childSucceeded;
using testing_support::giveTo;
using testing_support::kNobody;
using testing_support::kNoGroup;
using testing_support::kOtherGroup;
using testing_support::kOtherUser;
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
            files::writeRecordFile(bookOf("secret"), file);
            return false;
        } catch (const os::FileError& e) {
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
    const char* ownerShown;  // how the error names the planter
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

INSTANTIATE_TEST_SUITE_P(SharedFolders, PlantedFiles,
                         ::testing::Values(PlantedFile{"OpenFolder", 0777, kOtherUser, kOtherGroup,
                                                       kNobody, kNoGroup, "uid 4242"},
                                           PlantedFile{"StickyFolder", 01777, kOtherUser,
                                                       kOtherGroup, kNobody, kNoGroup, "uid 4242"},
                                           PlantedFile{"OwnerWithAnAccount", 01777, kNobody,
                                                       kNoGroup, kOtherUser, kOtherGroup,
                                                       "nobody"}),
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
    ASSERT_NO_FATAL_FAILURE(giveTo(planted, kOtherUser, kOtherGroup, 0666));

    const pid_t reader = startChild([&](int ready) {
        const os::FileHandle held = os::openForReading(file);
        signalReady(ready);
        ::usleep(800'000);
    });
    const pid_t swapper = startChild([&](int ready) {
        const Outcome swapped = asUser(kOtherUser, kOtherGroup, [&] {
            signalReady(ready);
            ::usleep(300'000);  // the save has started and waits for the reader by now
            std::error_code ec;
            std::filesystem::rename(planted, file, ec);
            return !ec;
        });
        if (swapped != Outcome::Passed) {
            throw std::runtime_error("the other user could not swap the file");
        }
    });
    EXPECT_TRUE(refusedNaming(kNobody, kNoGroup, file, "uid 4242"));
    EXPECT_TRUE(childSucceeded(swapper));
    EXPECT_TRUE(childSucceeded(reader));
    EXPECT_EQ(readBytes(file), "planted");
    EXPECT_EQ(ownerOf(file), kOtherUser);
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
                         files::writeRecordFile(bookOf("new"), mine / "book.txt");
                         return true;
                     }),
              Outcome::Passed);
    EXPECT_EQ(readBytes(mine / "other name.txt"), files::recordFileBytes(bookOf("new")));
    EXPECT_EQ(testing_support::entryCount(mine), 2u);
}

}  // namespace
