// Saving on file systems with other rules, mounted for the test (root only; skipped
// otherwise): a folder that takes new files but refuses renames (chattr +a on ext4), a FUSE
// file system without unnamed files (bindfs), a file mounted on its name (mount --bind).
// None of them may end with a copy of the book beside the file, or with no save at all.
#include "core/fs/file_error.h"
#include "core/fs/safe_file.h"
#include "core/records/record_file.h"
#include "core/transfer/transfer.h"
#include "support/core_support.h"
#include "support/fault_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testing_support::BindfsMount;
using testing_support::BindMount;
using testing_support::childSucceeded;
using testing_support::Ext4Image;
using testing_support::FailingWrites;
using testing_support::killChild;
using testing_support::PrintTo;  // rows print as their names
using testing_support::readBytes;
using testing_support::signalReady;
using testing_support::startChild;
using testing_support::TempFolder;
using testing_support::writeBytes;

using testing_support::bookOf;

// The names in a folder other than these.
std::vector<std::string> othersIn(const std::filesystem::path& folder,
                                  std::initializer_list<std::string> expected) {
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) {
            others.push_back(name);
        }
    }
    return others;
}

// A folder that refuses renames and deletions (chattr +a), seen before anything is made
// there: existing files are rewritten in place and new ones written under their own names,
// so that no save, failed or not, leaves a file beside them.
TEST(AppendOnlyFolder, SavesLeaveNoTemporaries) {
    TempFolder top;
    Ext4Image disk(top / "ext4.img", top / "disk", 16);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot();
    }
    const auto folder = top / "disk" / "append only";
    std::filesystem::create_directory(folder);
    writeBytes(folder / "book.txt", "old");
    ASSERT_TRUE(testing_support::run({"chattr", "+a", folder.string()}));
    const std::string secret = records::recordFileBytes(bookOf("secret"));
    const struct {
        const char* name;
        const char* file;
        int failingWrite;  // 0: none
        std::string after;
    } saves[] = {
        {"existing file", "book.txt", 0, secret},
        {"existing file, failing", "book.txt", 1, secret},
        {"new file", "new.txt", 0, secret},
        {"new file, failing", "failed.txt", 1, ""},  // stays, emptied: it cannot go
        {"the emptied file again", "failed.txt", 0, secret},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.name);
        try {
            const FailingWrites failing(save.failingWrite, ENOSPC);
            records::writeRecordFile(bookOf("secret"), folder / save.file);
            EXPECT_EQ(save.failingWrite, 0) << "the write should have failed";
        } catch (const fs::FileError& e) {
            EXPECT_NE(save.failingWrite, 0) << e.what();
            EXPECT_EQ(e.error(), ENOSPC) << e.what();
        }
        EXPECT_EQ(readBytes(folder / save.file), save.after);
        EXPECT_EQ(othersIn(folder, {"book.txt", "new.txt", "failed.txt"}),
                  std::vector<std::string>{});
    }
    testing_support::run({"chattr", "-a", folder.string()});
}

// A save killed on a file system without unnamed files leaves its hidden file; the next
// save into that folder takes it away.
struct KilledSave {
    const char* name;
    bool existing;  // the killed save replaced a file, or made a new one
};

class KilledSaveOnFuse : public ::testing::TestWithParam<KilledSave> {};

TEST_P(KilledSaveOnFuse, LeftoverGoesWithTheNextSave) {
    TempFolder top;
    BindfsMount fuse(top / "source", top / "fuse");
    if (!fuse.mounted()) {
        GTEST_SKIP() << fuse.whyNot();
    }
    const auto file = top / "fuse" / "book.txt";
    if (GetParam().existing) {
        writeBytes(file, "old");
    }
    const pid_t saver = startChild([&](int ready) {
        fs::AtomicWriter writer(top / "fuse" / "killed.txt", 0600);
        writer.write(std::string(1 << 20, 's'));
        signalReady(ready);
        ::pause();
    });
    killChild(saver);
    ASSERT_EQ(othersIn(top / "fuse", {"book.txt"}).size(), 1u) << "no unnamed file here";
    records::writeRecordFile(bookOf("new"), file);
    EXPECT_EQ(readBytes(file), records::recordFileBytes(bookOf("new")));
    EXPECT_EQ(othersIn(top / "fuse", {"book.txt"}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Bindfs, KilledSaveOnFuse,
                         ::testing::Values(KilledSave{"OverAnExistingFile", true},
                                           KilledSave{"ANewFile", false}),
                         testing_support::RowName());

// What another save is writing, and the leftovers of another user's saves, stay.
TEST(SaveOnFuse, LeavesSavesInProgressAndOtherUsersFilesAlone) {
    TempFolder top;
    BindfsMount fuse(top / "source", top / "fuse");
    if (!fuse.mounted()) {
        GTEST_SKIP() << fuse.whyNot();
    }
    const auto folder = top / "fuse";
    const pid_t killed = startChild([&](int ready) {
        fs::AtomicWriter writer(folder / "theirs.txt", 0600);
        writer.write(std::string(1 << 16, 't'));
        signalReady(ready);
        ::pause();
    });
    killChild(killed);
    const auto leftover = othersIn(folder, {});
    ASSERT_EQ(leftover.size(), 1u) << "no unnamed file here";
    const std::string theirs = leftover[0];
    ASSERT_EQ(::chown((folder / theirs).c_str(), testing_support::otherUser(),
                      testing_support::otherGroup()),
              0);
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t other = startChild([&](int ready) {
        ::close(go[1]);
        fs::AtomicWriter writer(folder / "other.txt", 0600);
        writer.write("other program's book");
        signalReady(ready);
        char byte = 0;
        if (::read(go[0], &byte, 1) != 1) {
            throw std::runtime_error("no go");
        }
        writer.commit();
    });
    ::close(go[0]);
    const auto inProgress = othersIn(folder, {theirs});
    ASSERT_EQ(inProgress.size(), 1u) << "the other save writes a hidden file";
    records::writeRecordFile(bookOf("mine"), folder / "book.txt");
    EXPECT_TRUE(std::filesystem::exists(folder / inProgress[0])) << "a save in progress lost";
    EXPECT_EQ(readBytes(folder / theirs), std::string(1 << 16, 't')) << "another user's lost";
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    EXPECT_TRUE(childSucceeded(other));
    EXPECT_EQ(readBytes(folder / "other.txt"), "other program's book");
    EXPECT_EQ(readBytes(folder / "book.txt"), records::recordFileBytes(bookOf("mine")));
}

// Should the new file be gone when the save would put it in place (a person removed it),
// the save fails with the old file kept, and says nothing of a file left behind.
TEST(SaveOnFuse, NewFileRemovedMeanwhileLeavesNothingToReport) {
    TempFolder top;
    BindfsMount fuse(top / "source", top / "fuse");
    if (!fuse.mounted()) {
        GTEST_SKIP() << fuse.whyNot();
    }
    const auto folder = top / "fuse";
    writeBytes(folder / "book.txt", "old");
    std::string message;
    try {
        fs::AtomicWriter writer(folder / "book.txt", 0600);
        writer.write("new");
        const auto hidden = othersIn(folder, {"book.txt"});
        ASSERT_EQ(hidden.size(), 1u) << "no unnamed file here";
        std::filesystem::remove(folder / hidden[0]);
        writer.commit();
        ADD_FAILURE() << "saved without its new file";
    } catch (const fs::FileError& e) {
        message = e.what();
        EXPECT_EQ(e.error(), ENOENT) << message;
    }
    EXPECT_EQ(message.find("一時ファイル"), std::string::npos) << message;
    EXPECT_EQ(readBytes(folder / "book.txt"), "old");
    EXPECT_EQ(othersIn(folder, {"book.txt"}), std::vector<std::string>{});
}

// A file mounted on its name cannot be replaced: it is rewritten in place, and a failed
// write puts its old bytes back.
struct BindMountedSave {
    const char* name;
    int failingWrite;  // 0: none
};

class BindMountedFile : public ::testing::TestWithParam<BindMountedSave> {};

TEST_P(BindMountedFile, IsSavedInPlaceKeepingTheOldBytes) {
    TempFolder folder;
    writeBytes(folder / "real.txt", "the old file");
    writeBytes(folder / "book.txt", "");
    BindMount mount(folder / "real.txt", folder / "book.txt");
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.whyNot();
    }
    const std::string expected = records::recordFileBytes(bookOf("new"));
    try {
        const FailingWrites failing(GetParam().failingWrite, ENOSPC);
        records::writeRecordFile(bookOf("new"), folder / "book.txt");
        EXPECT_EQ(GetParam().failingWrite, 0) << "the write should have failed";
    } catch (const fs::FileError& e) {
        EXPECT_NE(GetParam().failingWrite, 0) << e.what();
        EXPECT_EQ(e.error(), ENOSPC) << e.what();
    }
    const std::string after = GetParam().failingWrite == 0 ? expected : "the old file";
    EXPECT_EQ(readBytes(folder / "book.txt"), after);
    EXPECT_EQ(readBytes(folder / "real.txt"), after);
    EXPECT_EQ(othersIn(folder.path(), {"book.txt", "real.txt"}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Saves, BindMountedFile,
                         ::testing::Values(BindMountedSave{"Succeeding", 0},
                                           BindMountedSave{"FailingWrite", 1}),
                         testing_support::RowName());

// An export over a file that can only be rewritten in place (mounted on its name), which
// everyone could read: the file is its owner's alone before its first byte changes.
TEST(BindMountedFile, TakesAnExportOwnerOnlyBeforeItsFirstByte) {
    TempFolder folder;
    writeBytes(folder / "real.csv", "an older export");
    ::chmod((folder / "real.csv").c_str(), 0644);
    writeBytes(folder / "export.csv", "");
    BindMount mount(folder / "real.csv", folder / "export.csv");
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.whyNot();
    }
    std::vector<mode_t> modes;
    {
        const testing_support::WatchedWrites watched;
        transfer::writeExportFile(folder / "export.csv", "every password");
        modes = watched.modes();
    }
    EXPECT_EQ(readBytes(folder / "real.csv"), "every password");
    EXPECT_EQ(testing_support::modeOf(folder / "real.csv"), 0600u);
    ASSERT_FALSE(modes.empty());
    for (const mode_t mode : modes) {
        EXPECT_EQ(mode, 0600u) << "written while others could read it";
    }
}

}  // namespace
