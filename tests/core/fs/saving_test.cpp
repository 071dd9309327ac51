// Saving beside other programs: a save waits for a reader and gives up on a file another
// save holds too long; what is no regular file is never saved into.  The faults of the disk,
// the permissions and killed saves are in save_faults_test.cpp (test_slow_core).
#include "core/fs/file_error.h"
#include "core/fs/safe_file.h"
#include "core/records/record_file.h"
#include "support/core_support.h"
#include "support/fault_support.h"
#include "support/process_watch.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using testing_support::bookOf;
using testing_support::childSucceeded;
using testing_support::killChild;
using testing_support::readBytes;
using testing_support::signalReady;
using testing_support::startChild;
using testing_support::TempFolder;
using testing_support::writeBytes;

class Saving : public ::testing::Test {
  protected:
    TempFolder folder;
};

TEST_F(Saving, WhatIsNoRegularFileIsRefusedAndStays) {
    writeBytes(folder / "real.txt", "x");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("fifo", folder / "link to fifo");
    const bool device = ::mknod((folder / "device").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;
    std::filesystem::create_symlink("device", folder / "link to device");
    for (const char* name : {"fifo", "link to fifo", "device", "link to device"}) {
        if (!device && std::string(name).ends_with("device")) {
            continue;  // only root makes device files
        }
        SCOPED_TRACE(name);
        struct stat before {};
        ASSERT_EQ(::lstat((folder / name).c_str(), &before), 0);
        try {
            records::writeRecordFile(bookOf("secret"), folder / name);
            ADD_FAILURE() << "saved into something that is no file";
        } catch (const fs::FileError& e) {
            EXPECT_NE(std::string(e.what()).find("通常のファイルではありません"), std::string::npos)
                << e.what();
        }
        struct stat after {};
        ASSERT_EQ(::lstat((folder / name).c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
}

// Another program reading the file holds its shared lock: the save waits until it is done.
TEST_F(Saving, SaveWaitsWhileAnotherProgramReadsTheFile) {
    const auto file = folder / "book.txt";
    writeBytes(file, "old");
    const testing_support::FileId old = testing_support::fileIdOf(file);
    const pid_t reader = startChild([&](int fd) {
        const fs::LockedFile open = fs::openForReading(file);
        signalReady(fd);
        // Until the save has opened the file (and so waits for the lock).
        testing_support::waitUntil(
            [&] { return testing_support::openElsewhere(old, testing_support::Access::Writing); });
        // Still reading: the file under this name must not have changed meanwhile.
        ::_exit(readBytes(file) == "old" ? 0 : 1);
    });
    records::writeRecordFile(bookOf("new"), file);
    EXPECT_TRUE(childSucceeded(reader)) << "the file was saved while another program read it";
    EXPECT_EQ(readBytes(file), records::recordFileBytes(bookOf("new")));
}

// Another copy of the program of the user's saves the file and holds it too long: the save
// gives up and says who holds the file.  The lock they meet on is a file of the user's alone,
// in an owner-only folder of the user's runtime folder, named after the file's device and
// inode; no other user could open it.
TEST_F(Saving, FileHeldTooLongByAnotherCopyOfTheProgramIsNotSaved) {
    const auto file = folder / "book.txt";
    writeBytes(file, "old");
    ::chmod(file.c_str(), 0644);
    const pid_t holder = startChild([&](int fd) {
        const fs::AtomicWriter writer(file, 0600);  // another copy of the program saving
        signalReady(fd);
        ::pause();
    });
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    const auto locks = std::filesystem::path(std::getenv("XDG_RUNTIME_DIR")) / "norteka";
    const auto lock =
        locks / (std::to_string(major(st.st_dev)) + "." + std::to_string(minor(st.st_dev)) + "-" +
                 std::to_string(st.st_ino) + ".lock");
    EXPECT_EQ(testing_support::modeOf(locks), 0700u);
    EXPECT_EQ(testing_support::modeOf(lock), 0600u);
    EXPECT_TRUE(testing_support::lockHeldElsewhere(testing_support::fileIdOf(lock),
                                                   testing_support::Access::Writing));
    EXPECT_FALSE(testing_support::lockHeldElsewhere(testing_support::fileIdOf(file),
                                                    testing_support::Access::Writing))
        << "the file itself stays unlocked";
    try {
        records::writeRecordFile(bookOf("new"), file, testing_support::kShortLockWait);
        ADD_FAILURE() << "saved a file another program is saving";
    } catch (const fs::FileError& e) {
        EXPECT_NE(std::string(e.what()).find(
                      "もう一つ起動しているこのプログラムが、このファイルを使用中です。"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(::waitpid(holder, nullptr, WNOHANG), 0)
        << "the other program held the file throughout";
    killChild(holder);
    EXPECT_EQ(readBytes(file), "old");
}

}  // namespace
