/*
 * Drives the Save, Open, New and quit commands through the program's form and checks what reaches
 * the disk, the record book and the fields. Dialogs and questions are scripted: a test queues file
 * names and answers in the fake, clicks a button, then looks at what the fake recorded. Queues
 * have to be filled before the click, in the order in which the command will use them. Most checks
 * turn on one distinction: text typed into a field, an entry stored in its slot, and a book
 * written to a file are three separate states, and the save question depends on how they differ.
 */
#include "core/fs/safe_file.h"
#include "core/records/record_file.h"
#include "support/fault_support.h"
#include "support/program_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QClipboard>
#include <QGuiApplication>

namespace {

using testing_support::PrintTo;  // rows print as their names

using qt::Answer;
using testing_support::readBytes;
using testing_support::writeBytes;

// The step tables below use captureless lambdas, which are not members of the fixture and so reach
// only its public names through a FileCommands reference. That is why the inherited names are
// declared again under public, and why pathOf stands there too.
class FileCommands : public testing_support::ProgramTest {
  public:
    // For the steps of the table tests below.
    using ProgramTest::click;
    using ProgramTest::fake;
    using ProgramTest::folder;
    using ProgramTest::form;

    // An empty name yields the folder itself with a trailing slash, which is the form the dialog's
    // start folder is compared with.
    QString pathOf(const std::string& name) const {
        return QString::fromStdString((folder / name).string());
    }
    // "The file has been changed. Save it?" Tests compare the whole text, so a change of wording
    // in the program has to be made here too.
    const QString kSaveQuestion = QStringLiteral("ファイルが変更されています。保存しますか？");
    // "Overwrite the file?" It is asked by the Save command when the chosen name exists, and is
    // separate from the save question above.
    const QString kOverwrite = QStringLiteral("ファイルを上書きしますか？");
};

// With no file of that name there is nothing to confirm, so no answer is queued and the list of
// questions has to stay empty.
TEST_F(FileCommands, SaveToANewNameWritesWithoutAQuestion) {
    fill("s");
    click(form->controls().ButtonAdd);
    // Each dialog takes the next name from this queue; an empty name stands for a dialog the user
    // cancelled.
    fake.chosenFiles = {pathOf("book.txt")};
    click(form->controls().SaveBtn);
    EXPECT_TRUE(fake.questions.empty());
    ASSERT_EQ(fake.dialogs.size(), 1u);
    EXPECT_EQ(fake.dialogs[0].kind, qt::FileDialogKind::Save);
    EXPECT_EQ(fake.dialogs[0].startFolder, pathOf("").chopped(0));
    EXPECT_TRUE(fake.dialogs[0].startFolder.endsWith('/'));
    EXPECT_EQ(fake.dialogs[0].filter, "Text File(*.txt)|*.txt");
    EXPECT_EQ(fake.dialogs[0].fileName, "");
    // The expected bytes are made from the book in memory, so this compares the file with what the
    // form holds and not with a fixed sample.
    EXPECT_EQ(readBytes(folder / "book.txt"), records::recordFileBytes(form->PWtable()));
    EXPECT_TRUE(testing_support::anyFieldEdited(*form)) << "saving keeps the edited flags";
    EXPECT_EQ(std::filesystem::current_path(), folder.path());
}

struct OverwriteCase {
    const char* name;
    Answer answer;
    // Whether the file holds the book afterwards; if not, it must still hold its old bytes.
    bool written;
};

class Overwrite : public FileCommands, public ::testing::WithParamInterface<OverwriteCase> {};

// The file exists before Save is clicked, which brings up the overwrite question. No and Cancel
// have the same effect here: "old file" stays as it was.
TEST_P(Overwrite, AsksOnceAndWritesOnlyOnYes) {
    writeBytes(folder / "book.txt", "old file");
    fill("o");
    click(form->controls().ButtonAdd);
    fake.chosenFiles = {pathOf("book.txt")};
    // One answer for one question: the entry was stored and Save itself does not ask the save
    // question, so the overwrite question is the only one to come.
    fake.answers = {GetParam().answer};
    click(form->controls().SaveBtn);
    ASSERT_EQ(fake.questions.size(), 1u);
    EXPECT_EQ(fake.questions[0].text, kOverwrite);
    EXPECT_EQ(fake.questions[0].title, QStringLiteral("ファイルの上書き"));
    EXPECT_EQ(fake.questions[0].buttons, qt::Buttons::YesNoCancel);
    EXPECT_EQ(readBytes(folder / "book.txt"),
              GetParam().written ? records::recordFileBytes(form->PWtable()) : "old file");
}

INSTANTIATE_TEST_SUITE_P(Answers, Overwrite,
                         ::testing::Values(OverwriteCase{"Yes", Answer::Yes, true},
                                           OverwriteCase{"No", Answer::No, false},
                                           OverwriteCase{"Cancel", Answer::Cancel, false}),
                         testing_support::RowName());

// While the overwrite question is open, another user puts a link of theirs in the file's
// place, to a file of the saver's own: Yes saves nowhere, and the error names the link and
// its owner.
TEST_F(FileCommands, ALinkSwappedInWhileTheOverwriteQuestionIsOpenIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a link of another user's needs root to make";
    }
    writeBytes(folder / "book.txt", "old file");
    // The link will point here. If the save followed the link, this text would be replaced by the
    // book, which the check near the end would show.
    writeBytes(folder / "profile", "the user's own");
    fill("o");
    click(form->controls().ButtonAdd);
    // The fake's own handler is kept, because the replacement below still needs it to record the
    // question and give the queued answer.
    const auto ask = program->desktop().ask;
    // Swapping the file inside the handler places the change exactly between the program's first
    // look at the name and its write, with no dependence on timing.
    program->desktop().ask = [&](QWidget* parent, const qt::Question& q) {
        // The old file has to go first, since create_symlink fails on a name that exists.
        std::filesystem::remove(folder / "book.txt");
        std::filesystem::create_symlink(folder / "profile", folder / "book.txt");
        testing_support::giveTo(folder / "book.txt", testing_support::otherUser(),
                                testing_support::otherGroup(), 0);
        return ask(parent, q);
    };
    fake.chosenFiles = {pathOf("book.txt")};
    fake.answers = {Answer::Yes};
    click(form->controls().SaveBtn);
    ASSERT_EQ(fake.errors.size(), 1u);
    const std::string error = fake.errors[0].toStdString();
    EXPECT_NE(error.find("book.txt\" は、ほかのユーザー (" + testing_support::otherUserShown() +
                         ") が作ったシンボリックリンク"),
              std::string::npos)
        << error;
    EXPECT_EQ(readBytes(folder / "profile"), "the user's own");
    // The exact count also shows that the refused save left no additional file behind in the
    // folder.
    EXPECT_EQ(testing_support::entryCount(folder.path()), 3u) << "key.mkf, profile, the link";
}

// The first name is saved and the empty one cancels the second dialog, which by then has already
// been given a.txt as its proposal. New then drops the remembered name, so the third dialog starts
// with none.
TEST_F(FileCommands, SaveDialogOffersTheLastNameAndNewForgetsIt) {
    fake.chosenFiles = {pathOf("a.txt"), ""};
    click(form->controls().SaveBtn);
    click(form->controls().SaveBtn);
    ASSERT_EQ(fake.dialogs.size(), 2u);
    EXPECT_EQ(fake.dialogs[1].fileName, pathOf("a.txt"));
    EXPECT_EQ(fake.dialogs[1].startFolder, fake.dialogs[0].startFolder);
    // No answer is queued: the book was just saved and no field was typed into, so New has nothing
    // to ask about.
    click(form->controls().NewBtn);
    fake.chosenFiles = {""};
    click(form->controls().SaveBtn);
    EXPECT_EQ(fake.dialogs.back().fileName, "");
}

// Writing an existing file waits up to three seconds for another program's lock; the busy
// cursor shows that the program works, from after the overwrite question to the end of the
// write.
TEST_F(FileCommands, SaveShowsTheBusyCursorWhileItWaitsForAnotherProgramsLock) {
    writeBytes(folder / "book.txt", "old file");
    // The lock is held before Save is clicked, so the write has to wait until letGo() is called.
    testing_support::HeldByAnotherCopy writer(folder / "book.txt");
    fill("b");
    click(form->controls().ButtonAdd);
    // Starts as true so that the later check also fails if the question never comes and the
    // handler never runs.
    bool busyAtQuestion = true;
    const auto ask = program->desktop().ask;
    program->desktop().ask = [&](QWidget* parent, const qt::Question& q) {
        // A null override cursor means the normal cursor is showing, as it should while the user
        // is still deciding.
        busyAtQuestion = QGuiApplication::overrideCursor() != nullptr;
        return ask(parent, q);
    };
    fake.answers = {Answer::Yes};
    fake.chosenFiles = {pathOf("book.txt")};
    // The other program lets go of its lock once the busy cursor shows.
    EXPECT_TRUE(testing_support::busyWhile([&] { click(form->controls().SaveBtn); },
                                           [&] { writer.letGo(); }));
    EXPECT_FALSE(busyAtQuestion);
    EXPECT_TRUE(fake.errors.empty());
    EXPECT_EQ(readBytes(folder / "book.txt"), records::recordFileBytes(form->PWtable()));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the cursor came back";
}

// The Save button writes the book as stored; what is typed and not stored stays edited, and
// the next command still offers to save it.
TEST_F(FileCommands, SaveButtonWritesTheStoredBookAndKeepsTheOfferToSave) {
    form->controls().SB->setValue(3);
    fill("s");
    click(form->controls().ButtonAdd);
    // A copy of the slot's notes taken before more is typed; both the file and the slot are
    // compared with it after the save.
    const std::string stored = form->PWtable()[3].Memo;
    typeInto(form->controls().Memo, "追記");
    fake.chosenFiles = {pathOf("saved.txt")};
    click(form->controls().SaveBtn);
    // The file is read back into a separate book, so the form's own state cannot hide a
    // difference.
    book::RecordBook saved;
    records::readRecordFile(folder / "saved.txt", saved);
    EXPECT_EQ(saved[3].Memo, stored);
    EXPECT_EQ(form->PWtable()[3].Memo, stored);
    EXPECT_TRUE(form->controls().Memo->edited());
    // Cancel stops New before it empties the book; the point is only that the question comes
    // although a save has just succeeded.
    fake.answers = {Answer::Cancel};
    click(form->controls().NewBtn);
    EXPECT_EQ(fake.questions.size(), 1u) << "the next command still asks";
}

// Yes to the save question keeps what the window shows: fields typed into and not stored go
// into their slot, as 追加/更新 would put them, before the book is written.  The same however
// the question comes.
enum class Asker { CloseButton, CtrlQ, CloseBox, Open, New, SessionEnd };

// One way of reaching the save question; the test body is the same for each row.
struct AskerCase {
    const char* name;
    Asker asker;
};

// Runs one scenario for several routes to the save question, so that a route which skips the
// storing step or asks a second question fails under its own name.
class YesToTheSaveQuestion : public FileCommands, public ::testing::WithParamInterface<AskerCase> {
  protected:
    // Only triggers the question. The answers and file names must already be queued, because the
    // question and the dialogs are dealt with during this call.
    void askTheRowsWay() {
        switch (GetParam().asker) {
            case Asker::CloseButton:
                click(form->controls().CloseBtn);
                break;
            case Asker::CtrlQ:
                // The key goes to the notes field, the very field that holds the text not yet
                // stored.
                QTest::keyClick(form->controls().Memo, Qt::Key_Q, Qt::ControlModifier);
                break;
            case Asker::CloseBox:
                form->close();
                break;
            case Asker::Open:
                click(form->controls().OpenBtn);
                break;
            case Asker::New:
                click(form->controls().NewBtn);
                break;
            case Asker::SessionEnd:
                // No button or window event takes part here; the end of the session is reported
                // straight to the object that handles closing.
                form->closing().sessionEnding(true);
                break;
        }
    }
};

// Slot 3 first receives a stored entry, then the notes are typed into again, so window and slot
// differ when the question comes. After Yes, the file must hold the newer notes and not the stored
// ones.
TEST_P(YesToTheSaveQuestion, StoresTheTypedFieldsIntoTheirSlotBeforeSaving) {
    form->controls().SB->setValue(3);
    fill("y");
    click(form->controls().ButtonAdd);
    typeInto(form->controls().Memo, "追記");  // typed into the notes, not stored
    // Taken as bytes, since the slots and the file hold encoded bytes and not Qt strings.
    const std::string note = form->controls().Memo->bytes();
    fake.answers = {Answer::Yes};
    fake.chosenFiles = {pathOf("saved.txt")};
    // Open shows two dialogs after Yes, first to save and then to open, so it needs a second name.
    // The other ways show only the save dialog, and a name left over would fail the check that the
    // queue is empty.
    if (GetParam().asker == Asker::Open) {
        fake.chosenFiles.push_back("");  // then no file is opened
    }
    askTheRowsWay();
    ASSERT_EQ(fake.questions.size(), 1u) << "no other question than the save question";
    EXPECT_EQ(fake.questions[0].text, kSaveQuestion);
    EXPECT_TRUE(fake.chosenFiles.empty());
    EXPECT_TRUE(fake.errors.empty());
    book::RecordBook saved;
    records::readRecordFile(folder / "saved.txt", saved);
    // The new notes must have gone through slot 3, the one the selector was on.
    EXPECT_EQ(saved[3].Memo, note);
    EXPECT_EQ(saved[3].Name, "y\x96\xbc\x91\x4f");  // y名前 in CP932
    // New empties the book once it is saved, so its slot can be checked only in the file. With
    // Open the second dialog is cancelled, so the book is still there to compare.
    if (GetParam().asker != Asker::New) {
        EXPECT_EQ(form->PWtable()[3].Memo, note);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, YesToTheSaveQuestion,
                         ::testing::Values(AskerCase{"CloseButton", Asker::CloseButton},
                                           AskerCase{"CtrlQ", Asker::CtrlQ},
                                           AskerCase{"CloseBox", Asker::CloseBox},
                                           AskerCase{"Open", Asker::Open},
                                           AskerCase{"New", Asker::New},
                                           AskerCase{"SessionEnd", Asker::SessionEnd}),
                         testing_support::RowName());

TEST_F(FileCommands, CancelledSaveDialogWritesNothing) {
    fake.chosenFiles = {""};
    click(form->controls().SaveBtn);
    // The one entry is key.mkf, which is in the folder from the start; a second one would mean
    // that the cancelled save had created something.
    EXPECT_EQ(testing_support::entryCount(folder.path()), 1u);
}

// Opens the same file twice. The first time the selector is already at 1, so its value does not
// change and the fields still have to be refreshed. The second time it starts at 17 and has to be
// moved back to 1.
TEST_F(FileCommands, OpenRestoresAllSlotsAndShowsSlotOne) {
    book::RecordBook saved;
    // Slots count from 1 to 30, and each gets its own name, so entries put into the wrong slot
    // would show up in the comparison.
    for (int s = 1; s <= 30; ++s) {
        std::string name = "n";  // not "n" + ...: GCC 12 warns wrongly of overlap at -O3
        name += std::to_string(s);
        saved[s] = {name, "l", "p", "u", "m\nm2"};
    }
    records::writeRecordFile(saved, folder / "book.txt");
    form->controls().SB->setValue(1);
    fake.chosenFiles = {pathOf("book.txt")};
    click(form->controls().OpenBtn);
    EXPECT_EQ(form->PWtable(), saved);
    EXPECT_EQ(form->controls().SB->value(), 1);
    EXPECT_EQ(shown(), (QStringList{"n1", "l", "p", "u", "m\nm2"}));
    EXPECT_FALSE(testing_support::anyFieldEdited(*form));
    EXPECT_EQ(fake.dialogs[0].kind, qt::FileDialogKind::Open);

    // The opened book is unchanged and moving between slots edits nothing, so the second Open
    // needs no answer in the queue.
    form->controls().SB->setValue(17);
    fake.chosenFiles = {pathOf("book.txt")};
    click(form->controls().OpenBtn);
    EXPECT_EQ(form->controls().SB->value(), 1);
    EXPECT_EQ(form->controls().EditName->text(), "n1");
    EXPECT_EQ(fake.dialogs[1].fileName, pathOf("book.txt")) << "open remembers its own name";
}

TEST_F(FileCommands, OpenOfAMissingNameOrAFolderDoesNothing) {
    // A folder carrying a .txt name: it exists, but is not a file that can be opened as a book.
    std::filesystem::create_directory(folder / "dir.txt");
    fill("k");
    click(form->controls().ButtonAdd);
    const book::RecordBook before = form->PWtable();
    for (const char* name : {"missing.txt", "dir.txt"}) {
        // The stored entry is unsaved, and an Open that does nothing does not settle that, so each
        // round needs its own No to get past the save question.
        fake.answers = {Answer::No};
        fake.chosenFiles = {pathOf(name)};
        click(form->controls().OpenBtn);
    }
    EXPECT_EQ(form->PWtable(), before);
    EXPECT_EQ(form->controls().EditName->text(), QStringLiteral("k名前"));
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(FileCommands, FileVanishedAfterTheDialogCountsAsNotThere) {
    fill("f");
    writeBytes(folder / "book.txt", "a\r\n");
    fake.answers = {Answer::No};
    // Replaces the dialog itself: the file is there when Open is clicked and gone when the dialog
    // returns its name. An existence check made before the dialog would not notice.
    program->desktop().chooseFile = [&](QWidget*, const qt::FileDialogRequest&) {
        std::filesystem::remove(folder / "book.txt");
        return std::optional<qt::ChosenFile>({pathOf("book.txt"), 0});
    };
    click(form->controls().OpenBtn);
    EXPECT_TRUE(fake.errors.empty());
    EXPECT_EQ(form->controls().EditName->text(), QStringLiteral("f名前"));
}

TEST_F(FileCommands, FailedOpenShowsTheErrorAndLeavesTheFields) {
    fill("f");
    writeBytes(folder / "book.txt", "a\r\n");
    ::chmod((folder / "book.txt").c_str(), 0600);
    // Another copy of the program is writing the file: it holds the user's lock for it.
    const testing_support::HeldByAnotherCopy writer(folder / "book.txt");
    // The typed fields are not stored, so Open asks first; No lets it go on to the dialog and the
    // locked file.
    fake.answers = {Answer::No};
    fake.chosenFiles = {pathOf("book.txt")};
    click(form->controls().OpenBtn);
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_TRUE(fake.errors[0].contains("book.txt"));
    EXPECT_TRUE(fake.errors[0].contains(QStringLiteral("もう一つ起動しているこのプログラム")));
    EXPECT_EQ(form->controls().EditName->text(), QStringLiteral("f名前"));
    // The fields were never stored, so slot 1 was empty before. It has to stay empty, which shows
    // that nothing of the file's "a" was loaded.
    EXPECT_TRUE(form->PWtable()[1].empty());
}

// A script for Open while there are unsaved changes. The number of files is also the number of
// dialogs expected, so a row with none, such as Cancel, says that no dialog may appear.
struct SaveQuestionCase {
    const char* name;
    std::deque<Answer> answers;
    std::deque<QString> files;  // dialogs shown, in order
    // Whether Open gets as far as replacing the book.
    bool goesOn;
};

class OpenWithEditedFields : public FileCommands,
                             public ::testing::WithParamInterface<SaveQuestionCase> {};

TEST_P(OpenWithEditedFields, AsksToSaveFirst) {
    // The file to open holds an empty book, so that a finished Open can be told from a stopped one
    // by slot 1 alone.
    records::writeRecordFile(book::RecordBook{}, folder / "empty.txt");
    fill("e");
    click(form->controls().ButtonAdd);
    fake.answers = GetParam().answers;
    for (const auto& f : GetParam().files) {
        // An empty name has to stay empty to mean a cancelled dialog; through pathOf it would
        // become the path of the folder.
        fake.chosenFiles.push_back(f.isEmpty() ? f : pathOf(f.toStdString()));
    }
    click(form->controls().OpenBtn);
    EXPECT_EQ(fake.questions.at(0).text, kSaveQuestion);
    EXPECT_EQ(fake.questions.at(0).title, QStringLiteral("ファイルの保存"));
    EXPECT_EQ(fake.dialogs.size(), GetParam().files.size());
    EXPECT_TRUE(fake.chosenFiles.empty());
    // Slot 1 holds the stored entry until Open replaces the book. In the row YesThenSave,
    // saved.txt answers the save dialog and empty.txt the open dialog, and the slot ends up empty;
    // in the row Cancel, the entry is still there.
    EXPECT_EQ(form->PWtable()[1].empty(), GetParam().goesOn);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, OpenWithEditedFields,
    ::testing::Values(
        SaveQuestionCase{"YesThenSave", {Answer::Yes}, {"saved.txt", "empty.txt"}, true},
        // Yes and then no save: Open stops rather than replace the book.
        SaveQuestionCase{"YesThenCancelTheSaveDialog", {Answer::Yes}, {""}, false},
        SaveQuestionCase{"No", {Answer::No}, {"empty.txt"}, true},
        SaveQuestionCase{"Cancel", {Answer::Cancel}, {}, false}),
    testing_support::RowName());

TEST_F(FileCommands, NewEmptiesEverythingAndClearsTheFlags) {
    // Starting at slot 8 shows that New also moves the selector back to 1.
    form->controls().SB->setValue(8);
    fill("n");
    click(form->controls().ButtonAdd);
    fake.answers = {Answer::No};
    click(form->controls().NewBtn);
    EXPECT_EQ(form->PWtable(), book::RecordBook{});
    EXPECT_EQ(form->controls().SB->value(), 1);
    EXPECT_EQ(shown(), testing_support::kEmptyFields);
    EXPECT_FALSE(testing_support::anyFieldEdited(*form));
    // No answer is queued for this second click; the count must stay at the one question of the
    // first.
    click(form->controls().NewBtn);
    EXPECT_EQ(fake.questions.size(), 1u) << "no question once nothing is edited";
}

// Storing moves the text from the fields into the book, but not into a file, so New still has to
// ask; after Cancel the entry is still in its slot.
TEST_F(FileCommands, StoringKeepsTheOfferToSave) {
    fill("k");
    click(form->controls().ButtonAdd);
    fake.answers = {Answer::Cancel};
    click(form->controls().NewBtn);
    EXPECT_EQ(fake.questions.size(), 1u);
    EXPECT_FALSE(form->PWtable()[1].empty());
}

// A stored entry counts as unsaved even when no field is edited any more.
TEST_F(FileCommands, StoredEntryIsOfferedForSavingAfterMovingToAnEmptySlot) {
    typeInto(form->controls().EditName, "name");
    click(form->controls().ButtonAdd);
    // Slot 2 is empty, so the field changes from "name" to nothing and its edited flag is cleared.
    // Only the book itself can then tell that something is unsaved.
    form->controls().SB->setValue(2);
    ASSERT_FALSE(testing_support::anyFieldEdited(*form))
        << "moving put another text into the field";
    fake.answers = {Answer::Cancel};
    click(form->controls().CloseBtn);
    EXPECT_EQ(fake.questions.size(), 1u);
    EXPECT_TRUE(form->isVisible());
}

// The save question comes exactly when something would be lost.  After a save, nothing is:
// 終了, Open, New and the close box go on without a question.
struct AfterSaveCase {
    const char* name;
    // Runs one command as the user would. It is a plain function pointer, so the lambda in the
    // table can capture nothing and gets the fixture as its argument.
    void (*command)(FileCommands&);
    // Tells whether the command had its effect, judged by the state of the form and not by the
    // questions asked.
    bool (*wentOn)(FileCommands&);
};

class AfterSave : public FileCommands, public ::testing::WithParamInterface<AfterSaveCase> {
  protected:
    // Leaves fields, slot and file in agreement while the edited flags are still set. A program
    // that asked on the flags alone would therefore ask too often in the tests that use this.
    void saveTypedEntry() {
        fill("s");
        click(form->controls().ButtonAdd);
        fake.chosenFiles = {pathOf("saved.txt")};
        click(form->controls().SaveBtn);
        ASSERT_TRUE(fake.questions.empty());
        ASSERT_TRUE(testing_support::anyFieldEdited(*form)) << "saving keeps the edited flags";
    }
};

TEST_P(AfterSave, NothingIsAskedUntilAFieldDiffersFromItsSlot) {
    saveTypedEntry();
    // An empty book, so that Open's success shows as an empty slot 1, the same sign as for New.
    // The name queued below is used only by Open.
    records::writeRecordFile(book::RecordBook{}, folder / "other.txt");
    fake.chosenFiles = {pathOf("other.txt")};
    GetParam().command(*this);
    EXPECT_TRUE(fake.questions.empty());
    EXPECT_TRUE(GetParam().wentOn(*this));
}

// Typing into a field after the save asks again; typing and putting the text back as it was
// does not.
TEST_P(AfterSave, TypingAfterTheSaveAsksUnlessPutBack) {
    saveTypedEntry();
    // EditPW now differs from its slot by one character, although the book itself is still as
    // saved.
    typeInto(form->controls().EditPW, "x");
    fake.answers = {Answer::Cancel};
    GetParam().command(*this);
    ASSERT_EQ(fake.questions.size(), 1u);
    EXPECT_EQ(fake.questions[0].text, kSaveQuestion);
    EXPECT_FALSE(GetParam().wentOn(*this));
    // Backspace takes away the typed "x", so the text equals the slot again. The decision has to
    // come from comparing the texts, not from the fact that typing took place.
    form->controls().EditPW->setFocus();
    QTest::keyClick(form->controls().EditPW, Qt::Key_Backspace);
    // Drops the question of the first command, so that the check below counts only the second.
    fake.questions.clear();
    records::writeRecordFile(book::RecordBook{}, folder / "other.txt");
    fake.chosenFiles = {pathOf("other.txt")};
    GetParam().command(*this);
    EXPECT_TRUE(fake.questions.empty());
    EXPECT_TRUE(GetParam().wentOn(*this));
}

// Quit and CloseBox are judged by the window being hidden, Open and New by slot 1 being empty,
// since the saved entry was stored there.
INSTANTIATE_TEST_SUITE_P(
    Commands, AfterSave,
    ::testing::Values(
        AfterSaveCase{"Quit", [](FileCommands& f) { f.click(f.form->controls().CloseBtn); },
                      [](FileCommands& f) { return !f.form->isVisible(); }},
        AfterSaveCase{"CloseBox", [](FileCommands& f) { f.form->close(); },
                      [](FileCommands& f) { return !f.form->isVisible(); }},
        AfterSaveCase{"Open", [](FileCommands& f) { f.click(f.form->controls().OpenBtn); },
                      [](FileCommands& f) { return f.form->PWtable()[1].empty(); }},
        AfterSaveCase{"New", [](FileCommands& f) { f.click(f.form->controls().NewBtn); },
                      [](FileCommands& f) { return f.form->PWtable()[1].empty(); }}),
    testing_support::RowName());

// What leaves the book with changes no file has, and what settles them again.
struct SettleCase {
    const char* name;
    void (*before)(FileCommands&);  // run after a store, then the fields are left untouched
    bool asked;                     // whether New asks afterwards
};

class BookChangesUntil : public FileCommands, public ::testing::WithParamInterface<SettleCase> {};

// The entry is stored in slot 1 and the selector moved to 2, then the row's step runs, and New
// shows by asking or not asking whether the book still counts as unsaved.
TEST_P(BookChangesUntil, NewAsksOnlyWhileTheBookHoldsUnsavedChanges) {
    typeInto(form->controls().EditName, "name");
    click(form->controls().ButtonAdd);
    form->controls().SB->setValue(2);  // clears the edited flag: only the book's changes count
    GetParam().before(*this);
    ASSERT_FALSE(testing_support::anyFieldEdited(*form));
    // Some steps ask questions of their own, such as the overwrite question; without this they
    // would be counted as New's.
    fake.questions.clear();
    fake.answers = {Answer::Cancel};
    click(form->controls().NewBtn);
    EXPECT_EQ(fake.questions.size(), GetParam().asked ? 1u : 0u);
    // Where New asks nothing, the queued Cancel is left over; it is taken out so that no answer
    // remains.
    fake.answers.clear();
}

// A successful Save, Open or New brings the book back in line with a file or with an empty start.
// A save that was cancelled, declined or failed changes nothing, and Delete or Clear after a save
// makes the book differ from its file again.
INSTANTIATE_TEST_SUITE_P(
    Steps, BookChangesUntil,
    ::testing::Values(SettleCase{"Nothing", [](FileCommands&) {}, true},
                      SettleCase{"Save",
                                 [](FileCommands& f) {
                                     f.fake.chosenFiles = {f.pathOf("saved.txt")};
                                     f.click(f.form->controls().SaveBtn);
                                 },
                                 false},
                      SettleCase{"CancelledSave",
                                 [](FileCommands& f) {
                                     f.fake.chosenFiles = {""};
                                     f.click(f.form->controls().SaveBtn);
                                 },
                                 true},
                      SettleCase{"DeclinedOverwrite",
                                 [](FileCommands& f) {
                                     // The file must already exist, or Save would write without a
                                     // question and the No would not be used.
                                     writeBytes(f.folder / "old.txt", "old");
                                     f.fake.chosenFiles = {f.pathOf("old.txt")};
                                     f.fake.answers = {Answer::No};
                                     f.click(f.form->controls().SaveBtn);
                                 },
                                 true},
                      SettleCase{"FailedSave",
                                 [](FileCommands& f) {
                                     // A folder under the chosen name makes the write fail, which
                                     // has to be reported once and leave the book unsaved.
                                     std::filesystem::create_directory(f.folder / "dir.txt");
                                     f.fake.chosenFiles = {f.pathOf("dir.txt")};
                                     f.click(f.form->controls().SaveBtn);
                                     EXPECT_EQ(f.fake.errors.size(), 1u);
                                 },
                                 true},
                      SettleCase{"Open",
                                 [](FileCommands& f) {
                                     records::writeRecordFile(book::RecordBook{},
                                                              f.folder / "empty.txt");
                                     // This answers the save question that Open asks because of
                                     // the stored entry; the empty book it then loads has nothing
                                     // to save.
                                     f.fake.answers = {Answer::No};
                                     f.fake.chosenFiles = {f.pathOf("empty.txt")};
                                     f.click(f.form->controls().OpenBtn);
                                 },
                                 false},
                      SettleCase{"New",
                                 [](FileCommands& f) {
                                     f.fake.answers = {Answer::No};
                                     f.click(f.form->controls().NewBtn);
                                 },
                                 false},
                      SettleCase{"DeleteAfterSave",
                                 [](FileCommands& f) {
                                     f.fake.chosenFiles = {f.pathOf("saved.txt")};
                                     f.click(f.form->controls().SaveBtn);
                                     // The test has moved to slot 2, so the step goes back to 1,
                                     // where there is an entry to delete.
                                     f.form->controls().SB->setValue(1);
                                     f.fake.answers = {Answer::Ok};
                                     f.click(f.form->controls().ButtonDelete);
                                 },
                                 true},
                      SettleCase{"ClearAfterSave",
                                 [](FileCommands& f) {
                                     f.fake.chosenFiles = {f.pathOf("saved.txt")};
                                     f.click(f.form->controls().SaveBtn);
                                     f.fake.answers = {Answer::Ok, Answer::Ok};
                                     f.click(f.form->controls().ButtonClear);
                                 },
                                 true}),
    testing_support::RowName());

// Fields longer than a line edit holds by default (32,767 characters) survive Open, Store
// and Save byte for byte, and so does text of such length typed or pasted into them.
TEST_F(FileCommands, FieldsOfAnyLengthSurviveOpenStoreAndSave) {
    std::string doubleBytes;
    // 33,000 characters of two bytes each make 66,000 bytes, so this field passes 32,767 counted
    // either way.
    for (int i = 0; i < 33000; ++i) {
        doubleBytes += "\x82\xa0";  // あ
    }
    book::RecordBook book;
    // The second field, at 32,768, is just one past the default limit; the others lie well beyond
    // it.
    book[1] = {std::string(40000, 'n'), std::string(32768, 'l'), doubleBytes,
               std::string(60000, 'u'), std::string(33000, 'm')};
    records::writeRecordFile(book, folder / "long.txt");
    // Open takes the first name and Save the second.
    fake.chosenFiles = {pathOf("long.txt"), pathOf("stored.txt")};
    click(form->controls().OpenBtn);
    click(form->controls().ButtonAdd);  // the untouched slot
    click(form->controls().SaveBtn);
    for (int k = 1; k <= 5; ++k) {
        // Sizes are compared first, so that a shortened field is reported by number and length.
        EXPECT_EQ(form->PWtable()[1].field(k).size(), book[1].field(k).size()) << "field " << k;
    }
    // The comparison stands inside EXPECT_TRUE so that a failure does not print hundreds of
    // thousands of bytes.
    EXPECT_TRUE(form->PWtable() == book);
    EXPECT_TRUE(readBytes(folder / "stored.txt") == readBytes(folder / "long.txt"));

    QApplication::clipboard()->setText(QString(50000, u'p'));
    // The field still holds the 60,000 characters from the file; it is emptied so that the stored
    // length is that of the pasted text alone.
    form->controls().EditURL->clear();
    form->controls().EditURL->setFocus();
    form->controls().EditURL->paste();
    click(form->controls().ButtonAdd);
    EXPECT_EQ(form->PWtable()[1].URL.size(), 50000u);
}

// A field too long to lay out is shown by its beginning, read-only, while Open shows a busy
// cursor; its bytes go back whole into the slot and the file.
TEST_F(FileCommands, HugeFieldIsShownShortenedAndKeptWhole) {
    book::RecordBook book;
    // 3 << 20 is 3,145,728, so with "end" the field has 3,145,731 bytes. The different tail would
    // be missing if the slot were ever filled from the shortened text.
    book[1].Login = std::string(3 << 20, 'L') + "end";
    records::writeRecordFile(book, folder / "huge.txt");
    std::vector<Qt::CursorShape> cursors;
    // Notes the cursor shape at each change of the field's text, because by the time click()
    // returns the busy cursor is gone again.
    QObject::connect(form->controls().EditLogin, &QLineEdit::textChanged, [&] {
        const QCursor* c = QApplication::overrideCursor();
        cursors.push_back(c != nullptr ? c->shape() : Qt::ArrowCursor);
    });
    fake.chosenFiles = {pathOf("huge.txt"), pathOf("stored.txt")};
    click(form->controls().OpenBtn);
    // One element means that Open set the text exactly once, and did so under the busy cursor.
    EXPECT_EQ(cursors, std::vector<Qt::CursorShape>{Qt::WaitCursor});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor ends with Open";
    EXPECT_TRUE(form->controls().EditLogin->shortened());
    EXPECT_TRUE(form->controls().EditLogin->isReadOnly());
    // The first 1,024 characters and an ellipsis, which belongs to the display and must not get
    // into the stored bytes.
    EXPECT_EQ(form->controls().EditLogin->text(), QString(1024, u'L') + u'…');

    QApplication::clipboard()->setText("pasted");
    click(form->controls().PasteBtn01);  // no change reaches a shortened text
    form->controls().EditLogin->setFocus();
    QTest::keyClick(form->controls().EditLogin, Qt::Key_Backspace);
    EXPECT_FALSE(form->controls().EditLogin->edited());
    // Storing has to take the whole bytes kept behind the field and not the 1,025 characters it
    // shows; the comparisons below depend on this.
    click(form->controls().ButtonAdd);
    click(form->controls().SaveBtn);
    EXPECT_TRUE(form->PWtable() == book);
    EXPECT_TRUE(readBytes(folder / "stored.txt") == readBytes(folder / "huge.txt"));

    // Confirms the deletion. Once the slot is empty the field has to accept typing again, so the
    // read-only state must go together with the shortened text.
    fake.answers = {Answer::Ok};
    click(form->controls().ButtonDelete);
    EXPECT_FALSE(form->controls().EditLogin->isReadOnly());
    typeInto(form->controls().EditLogin, "typed");
    EXPECT_EQ(form->controls().EditLogin->text(), "typed");
}

// Yes alone does not allow closing; the save behind it has to finish. Here the empty name cancels
// the save dialog, so the typed fields would be lost if the window closed.
TEST_F(FileCommands, CloseWithYesThenCancelledSaveKeepsTheProgram) {
    fill("c");
    fake.answers = {Answer::Yes};
    fake.chosenFiles = {""};
    click(form->controls().CloseBtn);
    EXPECT_TRUE(form->isVisible()) << "nothing was saved, so nothing is thrown away";
}

// The text is only typed, not stored, and this is already enough for the question; Cancel then
// keeps the window open.
TEST_F(FileCommands, CloseCancelledGoesOn) {
    fill("c");
    fake.answers = {Answer::Cancel};
    click(form->controls().CloseBtn);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(FileCommands, FailedSaveShowsTheErrorAndKeepsTheProgramOpen) {
    // A folder in the place of the target makes the save fail after the dialog, unlike a cancelled
    // dialog, which reports no error.
    std::filesystem::create_directory(folder / "dir.txt");
    fill("c");
    fake.answers = {Answer::Yes};
    fake.chosenFiles = {pathOf("dir.txt")};
    click(form->controls().CloseBtn);
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_TRUE(fake.errors[0].contains("dir.txt"));
    EXPECT_TRUE(form->isVisible()) << "nothing is thrown away after a failed save";
}

}  // namespace
