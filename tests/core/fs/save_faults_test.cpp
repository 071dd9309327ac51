// Faults of the disk and the file system met by the core's file code: each proves that the
// old file and what was read survive.  Some need root (mounting a tiny file system, or
// dropping to another user to meet a permission the owner lacks); they are skipped
// otherwise.  With them: killed saves, two programs saving at once, the program's own wait
// for a lock, and a file of 1 GiB.  They make test_slow_core; the quick cases of saves
// beside other programs are saving_test.cpp's.
#include "core/fs/file_error.h"
#include "core/fs/safe_file.h"
#include "core/password/keyfile.h"
#include "core/records/record_file.h"
#include "support/core_support.h"
#include "support/fault_support.h"
#include "support/process_watch.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using testing_support::bookOf;
using testing_support::childSucceeded;
using testing_support::fillDisk;
using testing_support::giveToOrdinaryUser;
using testing_support::killChild;
using testing_support::modeOf;
using testing_support::Outcome;
using testing_support::readBytes;
using testing_support::signalReady;
using testing_support::startChild;
using testing_support::TempFolder;
using testing_support::TmpfsMount;
using testing_support::withoutPermission;
using testing_support::writeBytes;

// Reading and saving where the disk or the permissions fail.
class Faults : public ::testing::Test {
  protected:
    void SetUp() override {
        // Others may pass through, so that the user nobody reaches the files below.
        ::chmod(folder.path().c_str(), 0755);
    }
    // The key file code makes its folder the current one: leave it before it goes.
    void TearDown() override {
        std::filesystem::current_path(std::filesystem::temp_directory_path());
    }
    TempFolder folder;
};

// The same for the tests of the writer in other processes and as other users.
using SaveFaults = Faults;

TEST_F(Faults, FullDiskWhileSettingThePasswordKeepsTheOldKey) {
    TmpfsMount disk(folder / "prog", "64k");
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot();
    }
    writeBytes(folder / "prog" / "key.mkf", "old");
    fillDisk(folder / "prog" / "ballast");
    EXPECT_THROW(password::writeKeyFile(folder / "prog", "new", 1000), fs::FileError);
    EXPECT_EQ(readBytes(folder / "prog" / "key.mkf"), "old");
}

TEST_F(Faults, OpeningAFileWithoutReadPermissionFailsCleanly) {
    const auto file = folder / "private.txt";
    records::writeRecordFile(book::RecordBook{}, file);
    ::chmod(file.c_str(), 0600);
    EXPECT_PASSES_OR_SKIPS(withoutPermission(file, [&] {
        book::RecordBook table;
        table[1].Name = "kept";
        try {
            records::readRecordFile(file, table);
            return false;
        } catch (const fs::FileError& e) {
            return e.error() == EACCES && table[1].Name == "kept";
        }
    }));
}

TEST_F(Faults, WritableFileInAFolderThatTakesNoNewFileIsStillSaved) {
    TempFolder shared;
    const auto file = shared / "book.txt";
    writeBytes(file, "old file, longer than the new contents\r\n");
    book::RecordBook table;
    table[1].Name = "new";
    const std::string expected = records::recordFileBytes(table);
    // The folder is closed to new files; the user's own file stays writable (the user is
    // nobody when root has to drop to nobody to feel the folder's permission).
    ::chmod(file.c_str(), 0600);
    giveToOrdinaryUser(file);
    ::chmod(shared.path().c_str(), 0555);
    const auto save = [&] {
        try {
            records::writeRecordFile(table, file);
            return true;
        } catch (const fs::FileError&) {
            return false;
        }
    };
    const Outcome outcome = testing_support::asOrdinaryUser(save);
    ::chmod(shared.path().c_str(), 0755);
    EXPECT_PASSES_OR_SKIPS(outcome);
    EXPECT_EQ(readBytes(file), expected);
    EXPECT_EQ(testing_support::entryCount(shared.path()), 1u);
}

TEST_F(Faults, UnreadableKeyFileIsAnErrorAndLocks) {
    writeBytes(folder / "key.mkf", "secret");
    ::chmod((folder / "key.mkf").c_str(), 0600);
    EXPECT_PASSES_OR_SKIPS(withoutPermission(folder / "key.mkf", [&] {
        const password::StoredKey key = password::ReadKeyFile(folder.path());
        return key.state == password::KeyState::Unreadable &&
               key.message.find("アクセスが拒否されました") != std::string::npos;
    }));
}

// The files the user may not write are left alone, the record file and the key file alike.
TEST_F(SaveFaults, FileWithoutWritePermissionIsLeftAlone) {
    const struct {
        const char* name;
        const char* file;
        std::function<void(const std::filesystem::path& folder)> save;
    } rows[] = {
        {"record file", "book.txt",
         [](const std::filesystem::path& f) {
             records::writeRecordFile(bookOf("new"), f / "book.txt");
         }},
        {"key file", "key.mkf",
         [](const std::filesystem::path& f) { password::writeKeyFile(f, "new", 1000); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto mine = folder / row.name;
        std::filesystem::create_directory(mine);
        giveToOrdinaryUser(mine);  // the folder would take a new file
        writeBytes(mine / row.file, "old");
        giveToOrdinaryUser(mine / row.file);
        ::chmod((mine / row.file).c_str(), 0444);
        EXPECT_PASSES_OR_SKIPS(testing_support::asOrdinaryUser([&] {
            try {
                row.save(mine);
                return false;
            } catch (const fs::FileError& e) {
                return e.error() == EACCES &&
                       std::string(e.what()).find("アクセスが拒否されました") != std::string::npos;
            }
        }));
        EXPECT_EQ(readBytes(mine / row.file), "old");
        EXPECT_EQ(modeOf(mine / row.file), 0444u);
    }
}

// A folder the user may not add to: the file is rewritten in place, and a full disk must
// still leave it whole.
TEST_F(SaveFaults, FullDiskDuringAnInPlaceSaveKeepsTheOldFile) {
    TmpfsMount disk(folder / "full", "64k");
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot();
    }
    const auto file = folder / "full" / "book.txt";
    records::writeRecordFile(bookOf("old"), file);
    const std::string before = readBytes(file);
    giveToOrdinaryUser(file);
    fillDisk(folder / "full" / "ballast");
    ::chmod((folder / "full").c_str(), 0555);
    book::RecordBook big;
    for (int s = 1; s <= 30; ++s) {
        big[s].Memo = std::string(1000, 'm');
    }
    EXPECT_PASSES_OR_SKIPS(testing_support::asOrdinaryUser([&] {
        try {
            records::writeRecordFile(big, file);
            return false;
        } catch (const fs::FileError& e) {
            return e.error() == ENOSPC;
        }
    }));
    EXPECT_EQ(readBytes(file), before);
}

// A folder the user may add files to but not list still takes a save.
TEST_F(SaveFaults, FolderThatCannotBeListedStillTakesTheFile) {
    const auto dropBox = folder / "drop box";
    std::filesystem::create_directory(dropBox);
    ::chmod(dropBox.c_str(), ::geteuid() == 0 ? 0733 : 0300);
    EXPECT_PASSES_OR_SKIPS(testing_support::asOrdinaryUser([&] {
        try {
            records::writeRecordFile(bookOf("new"), dropBox / "book.txt");
            return true;
        } catch (const fs::FileError& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return false;
        }
    }));
    ::chmod(dropBox.c_str(), 0700);
    EXPECT_EQ(readBytes(dropBox / "book.txt"), records::recordFileBytes(bookOf("new")));
}

// Two copies of the program save one file (rewritten in place, as it has two links) again
// and again at the same time: each save is whole.
TEST_F(SaveFaults, TwoProgramsSavingAtOnceLeaveOneWholeFile) {
    const auto file = folder / "book.txt";
    writeBytes(file, "old");
    ::chmod((file).c_str(), 0600);  // its own alone: in place
    std::filesystem::create_hard_link(file, folder / "other name.txt");
    constexpr std::size_t kSize = 1 << 20;
    const auto saver = [&](char fill) {
        return startChild([&, fill](int fd) {
            signalReady(fd);
            for (int i = 0; i < 10; ++i) {
                fs::AtomicWriter writer(file, 0600);
                for (std::size_t at = 0; at < kSize; at += 4096) {
                    writer.write(std::string(4096, fill));
                }
                writer.commit();
            }
        });
    };
    const pid_t first = saver('a');
    const pid_t second = saver('b');
    EXPECT_TRUE(childSucceeded(first));
    EXPECT_TRUE(childSucceeded(second));
    const std::string result = readBytes(folder / "other name.txt");
    ASSERT_EQ(result.size(), kSize);
    EXPECT_TRUE(result == std::string(kSize, 'a') || result == std::string(kSize, 'b'))
        << "the saves were mixed";
}

// A save killed halfway leaves the old file and nothing that holds the new contents.
TEST_F(SaveFaults, KilledSaveLeavesNoCopyOfThePasswords) {
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "existing file" : "new file");
        TempFolder here;
        const auto file = here / "book.txt";
        if (existing) {
            writeBytes(file, "old");
        }
        const pid_t saver = startChild([&](int fd) {
            fs::AtomicWriter writer(file, 0600);
            writer.write(std::string(1 << 20, 's'));
            signalReady(fd);
            ::pause();
        });
        killChild(saver);
        EXPECT_EQ(testing_support::entryCount(here.path()), existing ? 1u : 0u);
        if (existing) {
            EXPECT_EQ(readBytes(file), "old");
        }
    }
}

// The program's own wait (fs::kLockWait, which every other test cuts short): a save that
// holds the file for all but half a second of it, counted from the reader's open, is waited
// for, and the reader reads the new file.
TEST(LockWait, ASaveHeldForNearlyTheWholeWaitIsWaitedFor) {
    TempFolder folder;
    const auto file = folder / "book.txt";
    writeBytes(file, "old");
    ::chmod(file.c_str(), 0600);
    const testing_support::FileId old = testing_support::fileIdOf(file);
    const pid_t saver = startChild([&](int fd) {
        fs::AtomicWriter writer(file, 0600);
        writer.write(records::recordFileBytes(bookOf("new")));
        signalReady(fd);
        testing_support::waitUntil(
            [&] { return testing_support::openElsewhere(old, testing_support::Access::Reading); });
        std::this_thread::sleep_for(fs::kLockWait - std::chrono::milliseconds(500));
        writer.commit();
    });
    book::RecordBook table;
    records::readRecordFile(file, table);
    EXPECT_EQ(table[1].Name, "new");
    EXPECT_TRUE(childSucceeded(saver));
}

// A record file of 1 GB on one line: read with no more memory than the line itself.
TEST(HugeFile, OneGigabyteLineOpensWithinItsOwnSize) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory would be measured too";
#endif
    TempFolder folder;
    const auto file = folder / "huge.txt";
    constexpr off_t kSize = off_t{1} << 30;
    {
        FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(::ftruncate(::fileno(f), kSize), 0);  // a sparse file of zero bytes
        std::fclose(f);
    }
    // In a process of its own, whose peak memory is the reading's alone.
    const pid_t reader = startChild([&](int) {
        book::RecordBook table;
        records::readRecordFile(file, table);
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const long peakBytes = usage.ru_maxrss * 1024L;
        const bool ok = table[1].Name.size() == static_cast<std::size_t>(kSize) &&
                        peakBytes < kSize + kSize / 5;
        std::fprintf(stderr, "peak memory reading 1 GiB: %ld MiB\n", peakBytes >> 20);
        ::_exit(ok ? 0 : 1);
    });
    EXPECT_TRUE(childSucceeded(reader));
}

}  // namespace
