// A save that rewrites a file in place (here: a file with two hard links) keeps its old
// contents on disk first, so that a save killed in the middle costs nothing: the next start
// of the program, or the next save of the file, puts them back.  The saves are killed for
// real, in child processes, right after a chosen write.  Each test has a data folder
// (XDG_DATA_HOME) of its own.
#include "core/fs/recovery.h"

#include "core/fs/file_error.h"
#include "core/fs/safe_file.h"
#include "core/fs/writing.h"
#include "core/records/record_file.h"
#include "support/core_support.h"
#include "support/fault_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using testing_support::FailingWrites;
using testing_support::modeOf;
using testing_support::PrintTo;  // rows print as their names
using testing_support::readBytes;
using testing_support::saveKilledAfterWrite;
using testing_support::TempFolder;
using testing_support::writeBytes;

// size bytes of unit over and over.
std::string patterned(std::size_t size, const std::string& unit) {
    std::string bytes;
    while (bytes.size() < size) {
        bytes += unit;
    }
    bytes.resize(size);
    return bytes;
}

struct stat statOf(const std::filesystem::path& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
    return st;
}

class InPlaceSave : public ::testing::Test {
  protected:
    void SetUp() override {
        writeBytes(file, old);
        ::chmod((file).c_str(), 0600);  // its own alone: in place
        std::filesystem::create_hard_link(file, link);
    }

    // The files that keep old contents.
    std::vector<std::filesystem::path> kept() const {
        std::vector<std::filesystem::path> found;
        std::error_code ec;
        for (const auto& entry :
             std::filesystem::directory_iterator(dataHome.recoveryFolder(), ec)) {
            found.push_back(entry.path());
        }
        return found;
    }

    // The file is still one file under both names.
    void expectOneFile() const {
        EXPECT_EQ(statOf(file).st_ino, statOf(link).st_ino);
        EXPECT_EQ(statOf(link).st_nlink, 2u);
    }

    TempFolder folder;
    testing_support::OwnDataHome dataHome;
    const std::filesystem::path file = folder / "book.txt";
    const std::filesystem::path link = folder / "other name.txt";
    // A record file larger than one write (64 KiB), so that a torn file shows the old rest
    // after the new start; the new contents take four writes.
    const book::RecordBook oldBook = [] {
        book::RecordBook table = testing_support::bookOf("old");
        table[1].Memo = patterned(100'000, "old notes ");
        return table;
    }();
    const std::string old = records::recordFileBytes(oldBook);
    const std::string fresh = patterned(200'000, "NEW CONTENTS, longer\r\n");
    const std::string torn = fresh.substr(0, fs::kWriteChunk) + old.substr(fs::kWriteChunk);
};

// Killed after its first write, the save leaves the file torn; killed after its last, the new
// contents whole.  Either way the old contents are kept, owner-only, and the next start puts
// the file right and clears them away, saying what it did.
struct KilledSave {
    const char* name;
    int killedAfterWrite;
    bool tornLeft;      // the save left the new start over the old rest; else all of the new
    const char* words;  // of what the start says
    bool warning;
};

class KilledInPlaceSave : public InPlaceSave, public ::testing::WithParamInterface<KilledSave> {};

TEST_P(KilledInPlaceSave, NextStartPutsTheFileRight) {
    const KilledSave& row = GetParam();
    ASSERT_TRUE(saveKilledAfterWrite(file, fresh, row.killedAfterWrite));
    const std::string left = row.tornLeft ? torn : fresh;
    ASSERT_EQ(readBytes(link), left) << "not killed where meant";
    const auto keeping = kept();
    ASSERT_EQ(keeping.size(), 1u);
    EXPECT_EQ(modeOf(keeping[0]), 0600u);
    EXPECT_EQ(modeOf(dataHome.recoveryFolder()), 0700u);
    EXPECT_EQ(statOf(keeping[0]).st_uid, ::geteuid());

    const fs::RecoveryReport report = fs::recoverInterruptedSaves();
    EXPECT_NE(report.text.find("\"" + file.string() + "\""), std::string::npos) << report.text;
    EXPECT_NE(report.text.find(row.words), std::string::npos) << report.text;
    EXPECT_EQ(report.warning, row.warning) << report.text;
    EXPECT_EQ(readBytes(link), row.tornLeft ? old : fresh);
    expectOneFile();
    EXPECT_EQ(kept(), std::vector<std::filesystem::path>{});

    EXPECT_EQ(fs::recoverInterruptedSaves().text, "") << "told twice";
}

INSTANTIATE_TEST_SUITE_P(
    Kills, KilledInPlaceSave,
    ::testing::Values(
        KilledSave{"TornAtTheFirstWrite", 1, true, "保存する前の内容に戻しました", true},
        // As after the final sync: only clearing the kept contents away is lost.
        KilledSave{"AllWrittenButNotCleared", 4, false, "前回の保存は終わっていた", false}),
    testing_support::RowName());

// The next save of the same file (under its other name) puts the old contents back before it
// writes: when it fails too, the file holds the old contents, not the torn ones.
TEST_F(InPlaceSave, NextSaveOfTheFileStartsFromTheOldContents) {
    ASSERT_TRUE(saveKilledAfterWrite(file, fresh, 1));
    ASSERT_EQ(readBytes(file), torn);
    // The first writes put the old contents back; the save's own first one fails.
    const int puttingBack = static_cast<int>((old.size() + fs::kWriteChunk - 1) / fs::kWriteChunk);
    try {
        const FailingWrites failing(puttingBack + 1, ENOSPC);
        fs::AtomicWriter writer(link, 0600);
        writer.write("newest");
        writer.commit();
        ADD_FAILURE() << "the write should have failed";
    } catch (const fs::FileError& e) {
        EXPECT_EQ(e.error(), ENOSPC) << e.what();
    }
    EXPECT_EQ(readBytes(file), old);
    expectOneFile();
    EXPECT_EQ(kept(), std::vector<std::filesystem::path>{});
}

// Where the file is gone from its path, or another file stands there, the old contents stay
// kept and the start says where they are: a file the program's Open reads as the old one.
struct Moved {
    const char* name;
    std::function<void(const std::filesystem::path& file)> change;
    const char* words;
};

class KilledSaveOfAMovedFile : public InPlaceSave, public ::testing::WithParamInterface<Moved> {};

TEST_P(KilledSaveOfAMovedFile, KeepsTheOldContentsAndSaysWhere) {
    ASSERT_TRUE(saveKilledAfterWrite(file, fresh, 1));
    GetParam().change(file);
    const fs::RecoveryReport report = fs::recoverInterruptedSaves();
    const auto keeping = kept();
    ASSERT_EQ(keeping.size(), 1u);
    EXPECT_NE(report.text.find(GetParam().words), std::string::npos) << report.text;
    EXPECT_NE(report.text.find("\"" + keeping[0].string() + "\""), std::string::npos)
        << report.text;
    EXPECT_TRUE(report.warning);
    EXPECT_EQ(readBytes(link), torn) << "another file was written";
    book::RecordBook fromKept;
    records::readRecordFile(keeping[0], fromKept);
    EXPECT_EQ(fromKept, oldBook) << "the program's Open does not read the kept file as the old one";
}

INSTANTIATE_TEST_SUITE_P(Files, KilledSaveOfAMovedFile,
                         ::testing::Values(Moved{"Removed",
                                                 [](const std::filesystem::path& file) {
                                                     std::filesystem::remove(file);
                                                 },
                                                 "見つかりません"},
                                           Moved{"AnotherInItsPlace",
                                                 [](const std::filesystem::path& file) {
                                                     writeBytes(file.string() + ".new",
                                                                "another file");
                                                     std::filesystem::rename(file.string() + ".new",
                                                                             file);
                                                 },
                                                 "別のファイル"}),
                         testing_support::RowName());

// Old contents that cannot be kept (the disk of the data folder is full): the save is refused
// and the file left alone.
TEST_F(InPlaceSave, IsRefusedWhenTheOldContentsCannotBeKept) {
    const auto full = dataHome.path() / "full";
    testing_support::TmpfsMount disk(full, "64k");
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot();
    }
    ::setenv("XDG_DATA_HOME", full.c_str(), 1);  // the fixture's own comes back after
    ::chmod(full.c_str(), 0700);
    testing_support::fillDisk(full / "ballast");
    try {
        fs::AtomicWriter writer(file, 0600);
        writer.write(fresh);
        writer.commit();
        ADD_FAILURE() << "saved without keeping the old contents";
    } catch (const fs::FileError& e) {
        EXPECT_EQ(e.error(), ENOSPC) << e.what();
        EXPECT_NE(std::string(e.what()).find("控えておけない"), std::string::npos) << e.what();
    }
    EXPECT_EQ(readBytes(link), old);
    expectOneFile();
    const auto recovery = full / "norteka" / "recovery";
    EXPECT_TRUE(!std::filesystem::exists(recovery) || std::filesystem::is_empty(recovery));
}

}  // namespace
