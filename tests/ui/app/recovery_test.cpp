// The start of the program after a save that rewrote a file in place and was cut off: the
// old contents go back into the file, and a message box says so; a start with nothing to
// put back says nothing.
#include "core/fs/file_error.h"
#include "core/fs/safe_file.h"
#include "support/fault_support.h"
#include "support/test_support.h"
#include "ui/app/program.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using testing_support::readBytes;
using testing_support::TempFolder;
using testing_support::writeBytes;

TEST(InterruptedSaves, NextStartPutsTheOldContentsBackAndSaysSo) {
    TempFolder folder;
    const testing_support::OwnDataHome dataHome;
    testing_support::FakeDesktop fake{folder.path()};
    const auto file = folder / "book.txt";
    const std::string old(100000, 'o');
    writeBytes(file, old);
    ::chmod((file).c_str(), 0600);  // its own alone: in place
    std::filesystem::create_hard_link(file, folder / "link.txt");
    app::recoverInterruptedSaves(fake.desktop);
    EXPECT_TRUE(fake.told.empty()) << "told of nothing done";

    // The first block of the in-place save reaches the file, nothing after it, not even the
    // old contents going back: as a save cut off there leaves it.
    try {
        const testing_support::FailingWrites failing(2, EIO, 1000);
        fs::AtomicWriter writer(file, 0600);
        writer.write(std::string(200000, 'n'));
        writer.commit();
        ADD_FAILURE() << "the write should have failed";
    } catch (const fs::FileError&) {
    }
    ASSERT_NE(readBytes(file), old);

    app::recoverInterruptedSaves(fake.desktop);
    ASSERT_EQ(fake.told.size(), 1u);
    EXPECT_TRUE(fake.told[0].warning);
    EXPECT_TRUE(fake.told[0].text.contains(QString::fromStdString("\"" + file.string() + "\"")))
        << fake.told[0].text.toStdString();
    EXPECT_TRUE(fake.told[0].text.contains("保存する前の内容に戻しました"))
        << fake.told[0].text.toStdString();
    EXPECT_EQ(readBytes(folder / "link.txt"), old);
    EXPECT_TRUE(fake.errors.empty());

    app::recoverInterruptedSaves(fake.desktop);
    EXPECT_EQ(fake.told.size(), 1u) << "told twice";
}

}  // namespace
