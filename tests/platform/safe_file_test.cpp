/*
 * Checks that AtomicWriter replaces a file completely or leaves it as it was, and that
 * openForReading rejects what is not a readable file. A write goes through construction, write()
 * calls and commit(); failing or leaving the scope before commit() must keep the old contents.
 * Each test works in its own temporary folder, and several count its entries to show that no
 * temporary file stays behind.
 */
#include "platform/safe_file.h"

#include "platform/file_error.h"
#include "support/core_support.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

using platform::AtomicWriter;
using platform::FileError;
using testing_support::readBytes;
using testing_support::TempFolder;
using testing_support::writeBytes;

mode_t modeOf(const std::filesystem::path& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky
    // bits.
    return st.st_mode & 07777;
}

// The mode matters for a new file only; a file that already exists keeps its own, as the first
// test shows.
void writeAll(const std::filesystem::path& file, const std::string& bytes, mode_t mode = 0600) {
    AtomicWriter w(file, mode);
    w.write(bytes);
    w.commit();
}

TEST(AtomicWriter, NewFileIsOwnerOnlyAndExistingFileKeepsItsMode) {
    TempFolder folder;
    writeAll(folder / "new.txt", "abc");
    EXPECT_EQ(readBytes(folder / "new.txt"), "abc");
    EXPECT_EQ(modeOf(folder / "new.txt"), 0600u);

    writeBytes(folder / "old.txt", "old contents");
    ::chmod((folder / "old.txt").c_str(), 0640);
    // Passes the default 0600, yet the file must still have 0640 afterwards.
    writeAll(folder / "old.txt", "new");
    EXPECT_EQ(readBytes(folder / "old.txt"), "new");
    EXPECT_EQ(modeOf(folder / "old.txt"), 0640u);
    EXPECT_EQ(testing_support::entryCount(folder.path()), 2u) << "no temporary file is left";
}

TEST(AtomicWriter, LargeWritesArriveWhole) {
    TempFolder folder;
    std::string big(5 << 20, 'x');
    // A changing letter every 4,097 bytes makes a lost, repeated or swapped piece show up in the
    // comparison, which a run of equal bytes would hide.
    for (std::size_t i = 0; i < big.size(); i += 4097) {
        big[i] = static_cast<char>('a' + i % 26);
    }
    AtomicWriter w(folder / "big.txt", 0600);
    // Pieces of 1,000 bytes, the last one of 880 because substr stops at the end. The single 5 MiB
    // write after them tests the opposite extreme, and the file must hold both in order.
    for (std::size_t i = 0; i < big.size(); i += 1000) {
        w.write(std::string_view(big).substr(i, 1000));
    }
    w.write(big);
    w.commit();
    EXPECT_EQ(readBytes(folder / "big.txt"), big + big);
}

TEST(AtomicWriter, WriteFailureAnywhereKeepsTheOldFile) {
    // Fails early and later in the run, so that the old file is checked both when nothing and when
    // something may already have been written.
    for (const int nth : {1, 2, 5}) {
        TempFolder folder;
        writeBytes(folder / "book.txt", "the old file");
        platform::injectWriteFailure(nth, ENOSPC);
        try {
            AtomicWriter w(folder / "book.txt", 0600);
            // About 7 MB in all. write() and commit() are both inside the try block, so the error
            // may come out of either.
            for (int i = 0; i < 100; ++i) {
                w.write(std::string(70000, 'n'));
            }
            w.commit();
            ADD_FAILURE() << "the write should have failed";
        } catch (const FileError& e) {
            EXPECT_EQ(e.error(), ENOSPC);
            EXPECT_NE(std::string(e.what()).find("book.txt"), std::string::npos);
            EXPECT_NE(std::string(e.what()).find("空き領域"), std::string::npos);
        }
        // The failure is set by a free function and not on the writer, so it is reset here before
        // the next round and the tests that follow.
        platform::injectWriteFailure(0, 0);
        EXPECT_EQ(readBytes(folder / "book.txt"), "the old file");
        EXPECT_EQ(testing_support::entryCount(folder.path()), 1u);
    }
}

TEST(AtomicWriter, AbandonedWriteLeavesNothing) {
    TempFolder folder;
    writeBytes(folder / "book.txt", "kept");
    {
        // The inner block destroys the writer without a commit before the folder is checked.
        AtomicWriter w(folder / "book.txt", 0600);
        w.write("never committed");
    }
    EXPECT_EQ(readBytes(folder / "book.txt"), "kept");
    EXPECT_EQ(testing_support::entryCount(folder.path()), 1u);
}

TEST(AtomicWriter, AFolderIsNoFileToWrite) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "dir.txt");
    EXPECT_THROW(writeAll(folder / "dir.txt", "x"), FileError);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "dir.txt"));
}

TEST(AtomicWriter, WritingThroughALinkKeepsTheLink) {
    TempFolder folder;
    writeBytes(folder / "real.txt", "old");
    // The target is relative to the link's own folder. The writer has to replace real.txt;
    // renaming its new file over link.txt would turn the link into a plain file.
    std::filesystem::create_symlink("real.txt", folder / "link.txt");
    writeAll(folder / "link.txt", "new");
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.txt"));
    EXPECT_EQ(readBytes(folder / "real.txt"), "new");
}

TEST(OpenForReading, RefusesFoldersAndMissingFiles) {
    TempFolder folder;
    // POSIX lets a folder be opened for reading, so a successful open alone does not make it a
    // file.
    EXPECT_THROW(platform::openForReading(folder.path()), FileError);
    EXPECT_THROW(platform::openForReading(folder / "missing"), FileError);
}

}  // namespace
