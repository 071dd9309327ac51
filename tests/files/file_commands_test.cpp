/*
 * Drives the Save, Open, New and Close buttons of the main window against a scripted desktop and
 * checks what reaches the book, the fields and the disk. A test queues replies in fake.answers and
 * paths in fake.chosenFiles before a click, in the order the program will ask; an empty path
 * stands for a cancelled dialog. Afterwards it reads the recorded questions, dialogs and errors.
 * Edited flags on the fields decide whether opening, starting anew or closing first asks to save.
 */
#include "files/record_file.h"
#include "platform/safe_file.h"
#include "support/program_fixture.h"

#include <fcntl.h>
#include <sys/file.h>

#include <gtest/gtest.h>

namespace {

using platform::Answer;
using testing_support::readBytes;
using testing_support::writeBytes;

class FileCommands : public testing_support::ProgramTest {
  protected:
    QString pathOf(const std::string& name) const {
        return QString::fromStdString((folder / name).string());
    }
    const QString kSaveQuestion = QStringLiteral("ファイルが変更されています。保存しますか？");
    const QString kOverwrite = QStringLiteral("ファイルを上書きしますか？");
};

TEST_F(FileCommands, SaveToANewNameWritesWithoutAQuestion) {
    fill("s");
    click(form->ButtonAdd);
    fake.chosenFiles = {pathOf("book.txt")};
    click(form->SaveBtn);
    EXPECT_TRUE(fake.questions.empty());
    ASSERT_EQ(fake.dialogs.size(), 1u);
    EXPECT_EQ(fake.dialogs[0].kind, platform::FileDialogKind::Save);
    // Joining an empty name to the folder gives its path with a trailing separator, the form
    // expected for startFolder; chopped(0) removes nothing.
    EXPECT_EQ(fake.dialogs[0].startFolder, pathOf("").chopped(0));
    EXPECT_TRUE(fake.dialogs[0].startFolder.endsWith('/'));
    EXPECT_EQ(fake.dialogs[0].filter, "Text File(*.txt)|*.txt");
    EXPECT_EQ(fake.dialogs[0].fileName, "");
    EXPECT_EQ(readBytes(folder / "book.txt"), files::recordFileBytes(form->PWtable));
    EXPECT_TRUE(form->fieldsEdited()) << "saving keeps the edited flags";
    EXPECT_EQ(std::filesystem::current_path(), folder.path());
}

struct OverwriteCase {
    const char* name;
    Answer answer;
    bool written;
};

class Overwrite : public FileCommands, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(Overwrite, AsksOnceAndWritesOnlyOnYes) {
    writeBytes(folder / "book.txt", "old file");
    fill("o");
    click(form->ButtonAdd);
    fake.chosenFiles = {pathOf("book.txt")};
    fake.answers = {GetParam().answer};
    click(form->SaveBtn);
    ASSERT_EQ(fake.questions.size(), 1u);
    EXPECT_EQ(fake.questions[0].text, kOverwrite);
    EXPECT_EQ(fake.questions[0].title, QStringLiteral("ファイルの上書き"));
    EXPECT_EQ(fake.questions[0].buttons, platform::Buttons::YesNoCancel);
    EXPECT_EQ(readBytes(folder / "book.txt"),
              GetParam().written ? files::recordFileBytes(form->PWtable) : "old file");
}

INSTANTIATE_TEST_SUITE_P(Answers, Overwrite,
                         ::testing::Values(OverwriteCase{"Yes", Answer::Yes, true},
                                           OverwriteCase{"No", Answer::No, false},
                                           OverwriteCase{"Cancel", Answer::Cancel, false}),
                         testing_support::RowName());

TEST_F(FileCommands, SaveDialogOffersTheLastNameAndNewForgetsIt) {
    // The first dialog saves a.txt and the second is cancelled, but its request is still recorded,
    // which is enough to see the name it offered.
    fake.chosenFiles = {pathOf("a.txt"), ""};
    click(form->SaveBtn);
    click(form->SaveBtn);
    ASSERT_EQ(fake.dialogs.size(), 2u);
    EXPECT_EQ(fake.dialogs[1].fileName, pathOf("a.txt"));
    EXPECT_EQ(fake.dialogs[1].startFolder, fake.dialogs[0].startFolder);
    click(form->NewBtn);
    fake.chosenFiles = {""};
    click(form->SaveBtn);
    EXPECT_EQ(fake.dialogs.back().fileName, "");
}

TEST_F(FileCommands, CancelledSaveDialogWritesNothing) {
    fake.chosenFiles = {""};
    click(form->SaveBtn);
    // One entry is what the fixture leaves in the folder, so a second would be a file written
    // despite the cancel.
    EXPECT_EQ(testing_support::entryCount(folder.path()), 1u);
}

TEST_F(FileCommands, OpenRestoresAllSlotsAndShowsSlotOne) {
    book::PWtable saved;
    for (int s = 1; s <= 30; ++s) {
        std::string name = "n";  // not "n" + ...: GCC 12 warns wrongly of overlap at -O3
        name += std::to_string(s);
        saved[s] = {name, "l", "p", "u", "m\nm2"};
    }
    files::writeRecordFile(saved, folder / "book.txt");
    form->SB->setValue(1);
    fake.chosenFiles = {pathOf("book.txt")};
    click(form->OpenBtn);
    EXPECT_EQ(form->PWtable, saved);
    EXPECT_EQ(form->SB->value(), 1);
    EXPECT_EQ(shown(), (QStringList{"n1", "l", "p", "u", "m\nm2"}));
    EXPECT_FALSE(form->fieldsEdited());
    EXPECT_EQ(fake.dialogs[0].kind, platform::FileDialogKind::Open);

    // Starting from another slot shows that opening goes back to slot 1. No answer is queued,
    // because the first open left the fields unedited.
    form->SB->setValue(17);
    fake.chosenFiles = {pathOf("book.txt")};
    click(form->OpenBtn);
    EXPECT_EQ(form->SB->value(), 1);
    EXPECT_EQ(form->EditName->text(), "n1");
    EXPECT_EQ(fake.dialogs[1].fileName, pathOf("book.txt")) << "open remembers its own name";
}

TEST_F(FileCommands, OpenOfAMissingNameOrAFolderDoesNothing) {
    std::filesystem::create_directory(folder / "dir.txt");
    fill("k");
    click(form->ButtonAdd);
    const book::PWtable before = form->PWtable;
    for (const char* name : {"missing.txt", "dir.txt"}) {
        fake.answers = {Answer::No};
        fake.chosenFiles = {pathOf(name)};
        click(form->OpenBtn);
    }
    EXPECT_EQ(form->PWtable, before);
    EXPECT_EQ(form->EditName->text(), QStringLiteral("k名前"));
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(FileCommands, FileVanishedAfterTheDialogCountsAsNotThere) {
    fill("f");
    writeBytes(folder / "book.txt", "a\r\n");
    fake.answers = {Answer::No};
    // The file is removed inside the dialog call, before the program opens the path, which
    // reproduces the gap between choosing a file and reading it.
    program->desktop().chooseFile = [&](QWidget*, const platform::FileDialogRequest&) {
        std::filesystem::remove(folder / "book.txt");
        return std::optional<QString>(pathOf("book.txt"));
    };
    click(form->OpenBtn);
    EXPECT_TRUE(fake.errors.empty());
    EXPECT_EQ(form->EditName->text(), QStringLiteral("f名前"));
}

TEST_F(FileCommands, FailedOpenShowsTheErrorAndLeavesTheFields) {
    fill("f");
    writeBytes(folder / "book.txt", "a\r\n");
    // Another program is writing the file: it holds the write lock.
    platform::FileHandle writer(::open((folder / "book.txt").c_str(), O_RDWR));
    // An flock lock belongs to the open file description, so this handle conflicts with the
    // program's own open even within one process. The writer must live until after the click,
    // since closing it releases the lock.
    ASSERT_EQ(::flock(writer.get(), LOCK_EX), 0);
    fake.answers = {Answer::No};
    fake.chosenFiles = {pathOf("book.txt")};
    click(form->OpenBtn);
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_TRUE(fake.errors[0].contains("book.txt"));
    EXPECT_TRUE(fake.errors[0].contains(QStringLiteral("使用中")));
    EXPECT_EQ(form->EditName->text(), QStringLiteral("f名前"));
    EXPECT_TRUE(form->PWtable[1].empty());
}

// One path through the save question. An empty entry in files is a cancelled dialog, and goesOn
// tells whether the open still takes place afterwards.
struct SaveQuestionCase {
    const char* name;
    std::deque<Answer> answers;
    std::deque<QString> files;  // dialogs shown, in order
    bool goesOn;
};

class OpenWithEditedFields : public FileCommands,
                             public ::testing::WithParamInterface<SaveQuestionCase> {};

TEST_P(OpenWithEditedFields, AsksToSaveFirst) {
    // Opening this empty book clears slot 1, which the test fills first, so an empty slot 1 at the
    // end proves that the open went through.
    files::writeRecordFile(book::PWtable{}, folder / "empty.txt");
    fill("e");
    click(form->ButtonAdd);
    fake.answers = GetParam().answers;
    for (const auto& f : GetParam().files) {
        // An empty name must stay empty: pathOf would turn it into the folder's path, and the
        // dialog would no longer count as cancelled.
        fake.chosenFiles.push_back(f.isEmpty() ? f : pathOf(f.toStdString()));
    }
    click(form->OpenBtn);
    EXPECT_EQ(fake.questions.at(0).text, kSaveQuestion);
    EXPECT_EQ(fake.questions.at(0).title, QStringLiteral("ファイルの保存"));
    EXPECT_EQ(fake.dialogs.size(), GetParam().files.size());
    EXPECT_TRUE(fake.chosenFiles.empty());
    EXPECT_EQ(form->PWtable[1].empty(), GetParam().goesOn);
}

// Cancelling the save dialog after Yes does not stop the open, as the second row shows: the first
// dialog returns nothing, the second picks empty.txt and slot 1 ends up empty. Cancel on the
// question itself stops before a dialog appears.
INSTANTIATE_TEST_SUITE_P(
    Answers, OpenWithEditedFields,
    ::testing::Values(
        SaveQuestionCase{"YesThenSave", {Answer::Yes}, {"saved.txt", "empty.txt"}, true},
        SaveQuestionCase{"YesThenCancelTheSaveDialog", {Answer::Yes}, {"", "empty.txt"}, true},
        SaveQuestionCase{"No", {Answer::No}, {"empty.txt"}, true},
        SaveQuestionCase{"Cancel", {Answer::Cancel}, {}, false}),
    testing_support::RowName());

TEST_F(FileCommands, NewEmptiesEverythingAndClearsTheFlags) {
    form->SB->setValue(8);
    fill("n");
    click(form->ButtonAdd);
    fake.answers = {Answer::No};
    click(form->NewBtn);
    EXPECT_EQ(form->PWtable, book::PWtable{});
    EXPECT_EQ(form->SB->value(), 1);
    EXPECT_EQ(shown(), testing_support::kEmptyFields);
    EXPECT_FALSE(form->fieldsEdited());
    click(form->NewBtn);
    EXPECT_EQ(fake.questions.size(), 1u) << "no question once nothing is edited";
}

// Storing puts the fields into the book in memory but not into a file, so the edited flags stay
// set and New still asks. Cancel then leaves the book as it was.
TEST_F(FileCommands, StoringKeepsTheOfferToSave) {
    fill("k");
    click(form->ButtonAdd);
    fake.answers = {Answer::Cancel};
    click(form->NewBtn);
    EXPECT_EQ(fake.questions.size(), 1u);
    EXPECT_FALSE(form->PWtable[1].empty());
}

TEST_F(FileCommands, MovingToASlotWithOtherTextClearsTheFlags) {
    typeInto(form->EditName, "name");
    click(form->ButtonAdd);
    // Slot 2 is empty and so differs from the typed name; showing it clears the flags, and closing
    // asks nothing.
    form->SB->setValue(2);
    click(form->CloseBtn);
    EXPECT_TRUE(fake.questions.empty());
    EXPECT_FALSE(form->isVisible());
}

// A cancelled save dialog does not cancel the close. Answering Cancel to the question does, and so
// does a save that fails, as the next two tests show.
TEST_F(FileCommands, CloseWithYesThenCancelledSaveStillEnds) {
    fill("c");
    fake.answers = {Answer::Yes};
    fake.chosenFiles = {""};
    click(form->CloseBtn);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(FileCommands, CloseCancelledGoesOn) {
    fill("c");
    fake.answers = {Answer::Cancel};
    click(form->CloseBtn);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(FileCommands, FailedSaveShowsTheErrorAndKeepsTheProgramOpen) {
    // A folder under the chosen name makes the save fail whoever runs the test, even root, who
    // would pass a permission check.
    std::filesystem::create_directory(folder / "dir.txt");
    fill("c");
    fake.answers = {Answer::Yes};
    fake.chosenFiles = {pathOf("dir.txt")};
    click(form->CloseBtn);
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_TRUE(fake.errors[0].contains("dir.txt"));
    EXPECT_TRUE(form->isVisible()) << "nothing is thrown away after a failed save";
}

}  // namespace
