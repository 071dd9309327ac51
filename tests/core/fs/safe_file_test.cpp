/*
 * Saves small and large files through AtomicWriter in fresh temporary folders and checks what is
 * left on disk: bytes, mode, links, attributes and the number of entries. A save is construct,
 * write, commit; a writer destroyed before commit must leave the old file as it was. A file with a
 * second hard link takes another path, being rewritten in place, so its failures must be undone by
 * writing the old bytes back. Injected write faults drive both paths, and the recovery test goes
 * on to the case where the undoing fails as well. FileError carries the errno and a message in
 * Japanese, and tests check either or both.
 */
#include "core/fs/safe_file.h"

#include "core/fs/file_error.h"
#include "core/fs/recovery.h"
#include "support/core_support.h"
#include "support/fault_support.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using fs::AtomicWriter;
using fs::FileError;
using testing_support::FailingWrites;
using testing_support::modeOf;
using testing_support::readBytes;
using testing_support::TempFolder;
using testing_support::writeBytes;

// One whole save in its shortest form. The mode matters for a file that does not exist yet; an
// existing one keeps its own. A FileError from any of the three steps passes to the caller, and
// the writer is then destroyed uncommitted.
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

    // Longer than the "new" saved over it, so a tail of old bytes left behind would show in the
    // comparison.
    writeBytes(folder / "old.txt", "old contents");
    ::chmod((folder / "old.txt").c_str(), 0640);
    // This asks for the default 0600, so the 0640 found afterwards can only have come from the old
    // file.
    writeAll(folder / "old.txt", "new");
    EXPECT_EQ(readBytes(folder / "old.txt"), "new");
    EXPECT_EQ(modeOf(folder / "old.txt"), 0640u);
    EXPECT_EQ(testing_support::entryCount(folder.path()), 2u) << "no temporary file is left";
}

TEST(AtomicWriter, LargeWritesArriveWhole) {
    TempFolder folder;
    std::string big(5 << 20, 'x');
    // The step is one more than 4096, so the marks drift by a byte from one 4 KiB block to the
    // next, and the letter moves on by 15 (a, p, e and so on). A block lost, repeated or swapped
    // would change the result.
    for (std::size_t i = 0; i < big.size(); i += 4097) {
        big[i] = static_cast<char>('a' + i % 26);
    }
    AtomicWriter w(folder / "big.txt", 0600);
    // 5,242,880 bytes make 5242 pieces of 1000 and a last one of 880, which substr cuts to what is
    // left.
    for (std::size_t i = 0; i < big.size(); i += 1000) {
        w.write(std::string_view(big).substr(i, 1000));
    }
    // The second copy goes in as a single write, so small pieces and one large one meet in the
    // same file.
    w.write(big);
    w.commit();
    EXPECT_EQ(readBytes(folder / "big.txt"), big + big);
}

TEST(AtomicWriter, WriteFailureAnywhereKeepsTheOldFile) {
    for (const int nth : {1, 2, 5}) {
        TempFolder folder;
        writeBytes(folder / "book.txt", "the old file");
        try {
            // Declared before the writer and so destroyed after it: the fault is still in force
            // while the writer cleans up.
            const FailingWrites failing(nth, ENOSPC);
            AtomicWriter w(folder / "book.txt", 0600);
            // About 7 MB in all, so that the later faults are reached too. If one were not, commit
            // would succeed and the line after it would report a failure.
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
        EXPECT_EQ(readBytes(folder / "book.txt"), "the old file");
        EXPECT_EQ(testing_support::entryCount(folder.path()), 1u);
    }
}

TEST(AtomicWriter, AbandonedWriteLeavesNothing) {
    TempFolder folder;
    writeBytes(folder / "book.txt", "kept");
    {
        // The inner block ends the writer's life without a commit, before the folder is looked at.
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
    // The target is relative, so it is resolved from the link's own folder and not from the
    // current one.
    std::filesystem::create_symlink("real.txt", folder / "link.txt");
    writeAll(folder / "link.txt", "new");
    // Replacing the name that was given would turn the link into a regular file and leave real.txt
    // old.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.txt"));
    EXPECT_EQ(readBytes(folder / "real.txt"), "new");
}

TEST(AtomicWriter, NameOf255BytesCanBeSaved) {
    TempFolder folder;
    // 251 + 4 = 255 bytes, the longest name Linux file systems commonly take: a temporary name
    // made by adding to this one would be refused.
    const std::string name = std::string(251, 'n') + ".txt";
    writeAll(folder / name, "new file");
    EXPECT_EQ(readBytes(folder / name), "new file");
    writeAll(folder / name, "saved again");
    EXPECT_EQ(readBytes(folder / name), "saved again");
    EXPECT_EQ(testing_support::entryCount(folder.path()), 1u);
}

// Files a person or another program named like the program's temporary files are theirs: a
// save beside them leaves them all.
TEST(AtomicWriter, FilesNamedLikeItsTemporariesStay) {
    TempFolder folder;
    const std::string names[] = {
        ".norteka-backup01",  // 8 letters and digits, as the hidden names once were
        ".norteka-abcdef",    // 6, as before that
        ".norteka-0123456789abcdef01234567-000000000000",  // today's shape, a made-up check
    };
    for (const std::string& name : names) {
        writeBytes(folder / name, "a person's " + name);
    }
    writeAll(folder / "book.txt", "new");
    for (const std::string& name : names) {
        EXPECT_EQ(readBytes(folder / name), "a person's " + name) << name;
    }
    // The three lookalikes and book.txt; the save's own temporary file must be gone.
    EXPECT_EQ(testing_support::entryCount(folder.path()), 4u);
}

// A failed stat is reported but does not stop the test; the caller then gets a zeroed struct.
struct stat statOf(const std::filesystem::path& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return st;
}

// A file with two names is rewritten in place, and stays one file, when no one but its owner
// may read or write it; one that others may is refused and left alone, since its other name
// may be anywhere.
TEST(AtomicWriter, HardLinksStayOneFileWhereNoOneElseMayReadIt) {
    for (const mode_t mode : {0600u, 0700u, 0644u, 0606u}) {
        SCOPED_TRACE(mode);
        TempFolder folder;
        writeBytes(folder / "a.txt", "old");
        ::chmod((folder / "a.txt").c_str(), mode);
        std::filesystem::create_hard_link(folder / "a.txt", folder / "b.txt");
        const ino_t inode = statOf(folder / "a.txt").st_ino;
        // Looks at the read and write bits of group and others: 0700 gives 0, 0644 gives 044, 0606
        // gives 006. Execute bits do not count.
        const bool othersMay = (mode & 066) != 0;
        try {
            writeAll(folder / "a.txt", "new contents");
            EXPECT_FALSE(othersMay) << "written in place for others to read";
        } catch (const FileError& e) {
            EXPECT_TRUE(othersMay) << e.what();
            EXPECT_NE(std::string(e.what()).find("ほかの名前 (ハードリンク)"), std::string::npos)
                << e.what();
        }
        // Read through the other name: had a new file been moved over a.txt, b.txt would still
        // hold the old bytes.
        EXPECT_EQ(readBytes(folder / "b.txt"), othersMay ? "old" : "new contents");
        EXPECT_EQ(statOf(folder / "a.txt").st_ino, inode);
        EXPECT_EQ(statOf(folder / "a.txt").st_nlink, 2u);
        EXPECT_EQ(modeOf(folder / "a.txt"), mode);
        EXPECT_EQ(testing_support::entryCount(folder.path()), 2u);
    }
}

// Root's passwords would go to the owner of a file of someone else's just as a user's would:
// root is refused too, and the file stays as it was.
TEST(AtomicWriter, RootTooIsRefusedAnotherUsersFile) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    TempFolder folder;
    writeBytes(folder / "theirs.txt", "old");
    // A fatal assertion in a helper returns from the helper only; the wrapper ends this test as
    // well.
    ASSERT_NO_FATAL_FAILURE(testing_support::giveTo(folder / "theirs.txt", testing_support::kNobody,
                                                    testing_support::kNoGroup, 0644));
    try {
        writeAll(folder / "theirs.txt", "new");
        ADD_FAILURE() << "root wrote another user's file";
    } catch (const fs::FileError& e) {
        // Permission bits do not stop root, so the refusal has to come from the writer's own look
        // at the owner.
        EXPECT_EQ(e.error(), EACCES);
        EXPECT_NE(std::string(e.what()).find("ほかのユーザー (nobody)"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(readBytes(folder / "theirs.txt"), "old");
    EXPECT_EQ(statOf(folder / "theirs.txt").st_uid, testing_support::kNobody);
    EXPECT_EQ(testing_support::entryCount(folder.path()), 1u);
}

// The value is cut to the length getxattr reports, so binary values keep their zero bytes. Any
// failure, including a value over 4096 bytes, gives an empty string.
std::string attribute(const std::filesystem::path& file, const char* name) {
    std::string value(4096, '\0');
    const ssize_t n = ::getxattr(file.c_str(), name, value.data(), value.size());
    value.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return value;
}

TEST(AtomicWriter, ModeAclAndExtendedAttributesSurvive) {
    TempFolder folder;
    const auto file = folder / "book.txt";
    writeBytes(file, "old");
    if (::setxattr(file.c_str(), "user.note", "kept", 4, 0) != 0 ||
        !testing_support::giveNobodyReadByAcl(file)) {
        GTEST_SKIP() << "this file system keeps no extended attributes or ACLs";
    }
    const std::string aclBefore = attribute(file, "system.posix_acl_access");
    // With an ACL present, the group bits of the mode show the ACL's mask.
    ASSERT_EQ(modeOf(file), 0640u);
    writeAll(file, "new");
    EXPECT_EQ(readBytes(file), "new");
    EXPECT_EQ(attribute(file, "user.note"), "kept");
    EXPECT_EQ(attribute(file, "system.posix_acl_access"), aclBefore);
    EXPECT_EQ(modeOf(file), 0640u);
}

// A file written in place: a failed write puts the old bytes back, through both names.
TEST(AtomicWriter, FailedInPlaceWriteRestoresTheOldBytes) {
    for (const int nth : {1, 2, 5}) {
        TempFolder folder;
        writeBytes(folder / "book.txt", "the old file");
        ::chmod((folder / "book.txt").c_str(), 0600);  // its own alone: in place
        std::filesystem::create_hard_link(folder / "book.txt", folder / "link.txt");
        try {
            const FailingWrites failing(nth, ENOSPC);
            AtomicWriter w(folder / "book.txt", 0600);
            w.write(std::string(7 << 20, 'n'));
            w.commit();
            ADD_FAILURE() << "the write should have failed";
        } catch (const FileError& e) {
            EXPECT_EQ(e.error(), ENOSPC);
            EXPECT_NE(std::string(e.what()).find("空き領域"), std::string::npos);
        }
        // Read through the name that was not saved to, which shows that the restored file is still
        // the shared one.
        EXPECT_EQ(readBytes(folder / "link.txt"), "the old file") << "write " << nth;
        EXPECT_EQ(testing_support::entryCount(folder.path()), 2u);
    }
}

// Even the write-back fails: the error says so and names the owner-only file that keeps the
// old contents, which the next start of the program puts back.
TEST(AtomicWriter, WhenEvenTheRestoreFailsTheErrorSaysWhereTheOldBytesAre) {
    TempFolder folder;
    // Must outlive both the failed save and the recovery: the kept copy is written under it and
    // looked for there.
    const testing_support::OwnDataHome dataHome;
    const std::string old(100000, 'o');
    writeBytes(folder / "book.txt", old);
    ::chmod((folder / "book.txt").c_str(), 0600);  // its own alone: in place
    std::filesystem::create_hard_link(folder / "book.txt", folder / "link.txt");
    // Stays empty if nothing is thrown, and the first check below then fails.
    std::string message;
    try {
        const FailingWrites failing(2, EIO, 1000);  // the first block goes, nothing after it
        AtomicWriter w(folder / "book.txt", 0600);
        w.write(std::string(200000, 'n'));
        w.commit();
    } catch (const FileError& e) {
        message = e.what();
    }
    EXPECT_NE(message.find("壊れているかもしれません"), std::string::npos) << message;
    const auto from = message.find("元の内容は \"");
    // Has to be fatal: the arithmetic below would make nonsense of npos.
    ASSERT_NE(from, std::string::npos) << message;
    // find and size both count bytes, so the sum lands just after the opening quote even though
    // the text is multibyte UTF-8.
    const auto begin = from + std::string("元の内容は \"").size();
    const std::filesystem::path kept = message.substr(begin, message.find('"', begin) - begin);
    EXPECT_EQ(kept.parent_path(), dataHome.recoveryFolder());
    EXPECT_EQ(modeOf(kept), 0600u);
    // Shows that the file really was damaged, so that the recovery below has something to repair.
    // The fault ended with the try block, and writes work again by then.
    EXPECT_NE(readBytes(folder / "link.txt"), old);
    const fs::RecoveryReport report = fs::recoverInterruptedSaves();
    EXPECT_EQ(readBytes(folder / "link.txt"), old) << report.text;
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(OpenForReading, RefusesFoldersAndMissingFiles) {
    TempFolder folder;
    // On Linux a plain read-only open of a folder succeeds, so open alone would not refuse it.
    EXPECT_THROW(fs::openForReading(folder.path()), FileError);
    EXPECT_THROW(fs::openForReading(folder / "missing"), FileError);
}

}  // namespace
