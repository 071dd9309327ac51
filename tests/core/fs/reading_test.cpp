// Reading while other programs write: a reader waits for a save in progress as a saver
// does (a file that keeps growing is tested in test_slow_core, growing_file_test.cpp).
#include "core/fs/file_error.h"
#include "core/fs/safe_file.h"
#include "core/password/keyfile.h"
#include "core/records/record_file.h"
#include "support/core_support.h"
#include "support/fault_support.h"
#include "support/process_watch.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

using testing_support::Access;
using testing_support::childSucceeded;
using testing_support::fileIdOf;
using testing_support::killChild;
using testing_support::kShortLockWait;
using testing_support::openElsewhere;
using testing_support::PrintTo;  // rows print as their names
using testing_support::signalReady;
using testing_support::startChild;
using testing_support::TempFolder;
using testing_support::waitUntil;
using testing_support::writeBytes;

using testing_support::bookOf;

// A file the program reads, and how: what reading it gives, or the error's message.  A lock
// another program holds is waited for up to lockWait.
struct Reader {
    const char* name;
    const char* file;
    std::function<std::string(const std::filesystem::path& folder,
                              std::chrono::milliseconds lockWait)>
        read;
};

const Reader kReaders[] = {
    {"RecordFile", "book.txt",
     [](const std::filesystem::path& folder, std::chrono::milliseconds lockWait) {
         book::RecordBook table;
         try {
             records::readRecordFile(folder / "book.txt", table, lockWait);
         } catch (const fs::FileError& e) {
             return std::string(e.what());
         }
         return table[1].Name;
     }},
    {"KeyFile", "key.mkf",
     [](const std::filesystem::path& folder, std::chrono::milliseconds lockWait) {
         const password::StoredKey key = password::ReadKeyFile(folder, lockWait);
         return key.state == password::KeyState::Stored ? std::string(key.line.view())
                                                        : key.message;
     }},
};

class ReadersMeetASave : public ::testing::TestWithParam<Reader> {
  protected:
    void TearDown() override {
        std::filesystem::current_path(std::filesystem::temp_directory_path());
    }
    // Starts another program that saves contents over the file and holds it: until this
    // program has opened the file to read it (and so waits for its lock), or to the end.
    pid_t saveInAnotherProgram(const std::string& contents, bool untilItIsRead) {
        const auto file = folder / GetParam().file;
        const testing_support::FileId old = fileIdOf(file);
        return startChild([=](int ready) {
            fs::AtomicWriter writer(file, 0600);
            writer.write(contents);
            signalReady(ready);
            if (!untilItIsRead) {
                ::pause();
            }
            waitUntil([&] { return openElsewhere(old, Access::Reading); });
            writer.commit();
        });
    }
    TempFolder folder;
};

// The lock that the user's copies of the program share is the user's alone, so a lock met
// is a save in progress, worth waiting for.
TEST_P(ReadersMeetASave, WaitForItAndReadTheNewFile) {
    writeBytes(folder / GetParam().file, "old\r\n");
    ::chmod((folder / GetParam().file).c_str(), 0600);
    const pid_t saver = saveInAnotherProgram("new\r\n", true);
    EXPECT_EQ(GetParam().read(folder.path(), fs::kLockWait), "new");
    EXPECT_TRUE(childSucceeded(saver));
}

TEST_P(ReadersMeetASave, GiveUpWhenItHoldsTheFileTooLong) {
    writeBytes(folder / GetParam().file, "old\r\n");
    ::chmod((folder / GetParam().file).c_str(), 0600);
    const pid_t saver = saveInAnotherProgram("new\r\n", false);
    const std::string result = GetParam().read(folder.path(), kShortLockWait);
    EXPECT_NE(result.find("もう一つ起動しているこのプログラムが、このファイルを使用中です。"),
              std::string::npos)
        << result;
    EXPECT_EQ(::waitpid(saver, nullptr, WNOHANG), 0) << "the saver held the file throughout";
    killChild(saver);
}

// A file that others may read, such as an administrator's key file: another user may lock
// it too, and holds it for as long as they like.  The reader reads it all the same.
TEST_P(ReadersMeetASave, ReadPastALockAnotherUserHolds) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user is had by dropping from root";
    }
    const auto file = folder / GetParam().file;
    writeBytes(file, "abc\r\n");
    ::chmod(folder.path().c_str(), 0755);
    ::chmod(file.c_str(), 0644);
    const pid_t holder = startChild([&](int ready) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(testing_support::otherGroup()) != 0 ||
            ::setuid(testing_support::otherUser()) != 0) {
            throw std::runtime_error("cannot become the other user");
        }
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
            throw std::runtime_error("the other user cannot lock the file");
        }
        signalReady(ready);
        ::pause();
    });
    EXPECT_EQ(GetParam().read(folder.path(), fs::kLockWait), "abc");
    EXPECT_EQ(::waitpid(holder, nullptr, WNOHANG), 0) << "the other user held the lock throughout";
    killChild(holder);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadersMeetASave, ::testing::ValuesIn(kReaders),
                         testing_support::RowName());

}  // namespace
