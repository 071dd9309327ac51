// Reading while other programs write: a reader waits for a save in progress as a saver
// does, and a file that keeps growing is read only as far as it reached when opened.
#include "core/files/record_file.h"
#include "core/os/file_error.h"
#include "core/os/safe_file.h"
#include "core/password/keyfile.h"
#include "support/core_support.h"
#include "support/fault_support.h"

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

using testing_support::childSucceeded;
using testing_support::killChild;
using testing_support::PrintTo;  // rows print as their names
using testing_support::signalReady;
using testing_support::startChild;
using testing_support::TempFolder;
using testing_support::writeBytes;

using testing_support::bookOf;

// A file the program reads, and how: what reading it gives, or the error's message.
struct Reader {
    const char* name;
    const char* file;
    std::function<std::string(const std::filesystem::path& folder)> read;
};

const Reader kReaders[] = {
    {"RecordFile", "book.txt",
     [](const std::filesystem::path& folder) {
         book::RecordBook table;
         try {
             files::readRecordFile(folder / "book.txt", table);
         } catch (const os::FileError& e) {
             return std::string(e.what());
         }
         return table[1].Name;
     }},
    {"KeyFile", "key.mkf",
     [](const std::filesystem::path& folder) {
         const password::StoredKey key = password::ReadKeyFile(folder);
         return key.state == password::KeyState::Stored ? key.line : key.message;
     }},
};

class ReadersMeetASave : public ::testing::TestWithParam<Reader> {
  protected:
    void TearDown() override {
        std::filesystem::current_path(std::filesystem::temp_directory_path());
    }
    // Starts another program that saves contents over the file and holds it for wait.
    pid_t saveInAnotherProgram(const std::string& contents, useconds_t wait) {
        const auto file = folder / GetParam().file;
        return startChild([=](int ready) {
            os::AtomicWriter writer(file, 0600);
            writer.write(contents);
            signalReady(ready);
            if (wait == 0) {
                ::pause();
            }
            ::usleep(wait);
            writer.commit();
        });
    }
    TempFolder folder;
};

// The user's own owner-only file: no one but the user's own programs can lock it, so a lock
// is a save in progress, worth waiting for.
TEST_P(ReadersMeetASave, WaitForItAndReadTheNewFile) {
    writeBytes(folder / GetParam().file, "old\r\n");
    ::chmod((folder / GetParam().file).c_str(), 0600);
    const pid_t saver = saveInAnotherProgram("new\r\n", 400'000);
    EXPECT_EQ(GetParam().read(folder.path()), "new");
    EXPECT_TRUE(childSucceeded(saver));
}

TEST_P(ReadersMeetASave, GiveUpWhenItHoldsTheFileTooLong) {
    writeBytes(folder / GetParam().file, "old\r\n");
    ::chmod((folder / GetParam().file).c_str(), 0600);
    const pid_t saver = saveInAnotherProgram("new\r\n", 0);
    const auto start = std::chrono::steady_clock::now();
    const std::string result = GetParam().read(folder.path());
    EXPECT_GE(std::chrono::steady_clock::now() - start, os::kLockWait);
    EXPECT_NE(result.find("別のプログラムがこのファイルを使用中です。"), std::string::npos)
        << result;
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
    EXPECT_EQ(GetParam().read(folder.path()), "abc");
    EXPECT_EQ(::waitpid(holder, nullptr, WNOHANG), 0) << "the other user held the lock throughout";
    killChild(holder);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadersMeetASave, ::testing::ValuesIn(kReaders),
                         testing_support::RowName());

// True while some process holds a shared flock on the file with this inode (seen in
// /proc/locks, without taking a lock that could stand in a reader's way).
bool readLockHeld(ino_t inode) {
    std::ifstream locks("/proc/locks");
    const std::string suffix = ":" + std::to_string(inode);
    for (std::string line; std::getline(locks, line);) {
        if (line.find("FLOCK") != std::string::npos && line.find("READ") != std::string::npos &&
            line.find(suffix + " ") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Another program appends to the record file from the moment it is opened for reading,
// as fast as it can: the reader still ends, with what the file held when it was opened.
TEST(GrowingFile, IsReadAsFarAsItReachedWhenOpened) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "too slow under the sanitizer to race the appender";
#endif
    TempFolder folder;
    const auto file = folder / "book.txt";
    constexpr off_t kSize = off_t{64} << 20;  // one line of zero bytes, sparse
    { std::ofstream create(file); }
    ASSERT_EQ(::truncate(file.c_str(), kSize), 0);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    const pid_t appender = startChild([&](int ready) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        signalReady(ready);
        while (!readLockHeld(st.st_ino)) {
            ::usleep(100);
        }
        const std::string chunk(1 << 20, 'x');
        for (int i = 0; i < 256; ++i) {  // at most 256 MiB more, then it stops
            if (::write(fd, chunk.data(), chunk.size()) < 0) {
                break;
            }
        }
        ::pause();
    });
    book::RecordBook table = bookOf("before");
    table[2].Name = "kept";
    files::readRecordFile(file, table);
    killChild(appender);
    EXPECT_EQ(table[1].Name.size(), static_cast<std::size_t>(kSize));
    EXPECT_EQ(table[1].Name.find('x'), std::string::npos) << "appended bytes were read";
    EXPECT_EQ(table[2].Name, "kept");
}

}  // namespace
