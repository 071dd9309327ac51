// Faults of the disk and the file system met through the windows: each proves that nothing
// is lost and that the program goes on.  Some need root (mounting a tiny or read-only file
// system, or making a link of another user's); they are skipped otherwise.  The faults of
// the core's own file code are tested with it (tests/core/fs).
#include "support/fault_support.h"
#include "support/program_fixture.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using qt::Answer;
using testing_support::fillDisk;
using testing_support::kNobody;
using testing_support::kNoGroup;
using testing_support::readBytes;
using testing_support::TempFolder;
using testing_support::TmpfsMount;
using testing_support::writeBytes;

class Faults : public testing_support::ProgramTest {
  protected:
    QString pathOf(const std::filesystem::path& p) const {
        return QString::fromStdString(p.string());
    }
    void fillAndStore() {
        fill("f");
        click(form->controls().ButtonAdd);
    }
    // Saves the stored book over file, answering Yes to the overwrite question: the save
    // fails with the reason given, and the old file and everything in the program stay.
    void expectFailedSaveKeepsEverything(const std::filesystem::path& file, const QString& reason) {
        const std::string before = readBytes(file);
        fillAndStore();
        fake.chosenFiles = {pathOf(file)};
        fake.answers = {Answer::Yes};
        click(form->controls().SaveBtn);
        ASSERT_EQ(fake.errors.size(), 1);
        EXPECT_TRUE(fake.errors[0].contains(reason)) << fake.errors[0].toStdString();
        EXPECT_EQ(readBytes(file), before);
        expectNothingLost(QStringLiteral("f名前"));
    }
    // The program went on: the window is up and usable, the book and the fields as before.
    void expectNothingLost(const QString& name) {
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(form->isEnabled());
        EXPECT_EQ(form->controls().EditName->text(), name);
        EXPECT_EQ(QString::fromStdString(form->PWtable()[1].Login), "fid");
    }
};

TEST_F(Faults, SavingToAReadOnlyFolderKeepsTheOldFile) {
    TmpfsMount disk(folder / "ro", "64k");
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot();
    }
    const auto file = folder / "ro" / "book.txt";
    writeBytes(file, "old\r\n");
    ASSERT_TRUE(disk.makeReadOnly());
    expectFailedSaveKeepsEverything(file, QStringLiteral("書き込み禁止"));
}

TEST_F(Faults, FullDiskWhileSavingKeepsTheOldFileAndTheBook) {
    TmpfsMount disk(folder / "full", "64k");
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot();
    }
    const auto file = folder / "full" / "book.txt";
    writeBytes(file, "old\r\n");
    fillDisk(folder / "full" / "ballast");
    expectFailedSaveKeepsEverything(file, QStringLiteral("空き領域"));
    EXPECT_EQ(testing_support::entryCount(folder / "full"), 2u);
}

TEST_F(Faults, StartingWithAFolderForAKeyFileGoesOn) {
    TempFolder other;
    std::filesystem::create_directory(other / "key.mkf");
    testing_support::FakeDesktop desktop(other.path());
    app::Program second(desktop.desktop);
    EXPECT_TRUE(second.Form1().gate().mainKey().empty());
    EXPECT_EQ(second.Form1().controls().SB->value(), 1);
    ASSERT_EQ(desktop.errors.size(), 1u) << "a folder named key.mkf is a key file no one can read";
    EXPECT_TRUE(desktop.errors[0].contains("key.mkf"));
    EXPECT_EQ(second.Form1().gate().keyState(), password::KeyState::Unreadable);
}

TEST_F(Faults, FileReplacedByAFolderAfterTheDialogIsNotOpened) {
    fillAndStore();
    writeBytes(folder / "book.txt", "x\r\n");
    fake.answers = {Answer::No};
    program->desktop().chooseFile = [&](QWidget*, const qt::FileDialogRequest&) {
        std::filesystem::remove(folder / "book.txt");
        std::filesystem::create_directory(folder / "book.txt");
        return std::optional<qt::ChosenFile>({pathOf(folder / "book.txt"), 0});
    };
    click(form->controls().OpenBtn);
    EXPECT_TRUE(fake.errors.empty());
    expectNothingLost(QStringLiteral("f名前"));
}

TEST_F(Faults, LinkPlantedByAnotherUserIsNotFollowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a link of another user's needs root to make";
    }
    writeBytes(folder / "real.txt", "old\r\n");
    std::filesystem::create_symlink("real.txt", folder / "book.txt");
    ASSERT_EQ(::lchown((folder / "book.txt").c_str(), kNobody, kNoGroup), 0);
    expectFailedSaveKeepsEverything(folder / "book.txt", QStringLiteral("シンボリックリンク"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "book.txt"));
}

}  // namespace
