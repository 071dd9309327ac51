/*
 * Runs the export and import commands from the click to the result. A test fills the slots in
 * table and queues the fake desktop's answers and file names, and the first use of commands()
 * opens the book from them; afterwards it reads the book, the files and what the fake recorded.
 * Password and selection windows are real modal windows, answered by ModalSteps, which must exist
 * before the command starts and go away after it returns. Commands expected to fail run inside
 * qt::runHandler, so that the failure ends up in the recorded error boxes.
 */
#include "ui/files/transfer_commands.h"

#include "core/records/record_file.h"
#include "core/transfer/kdbx.h"
#include "core/transfer/transfer.h"
#include "support/test_support.h"
#include "ui/files/import_choice_window.h"
#include "ui/keywindows/database_password_window.h"

#include <sys/stat.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

using files::ImportChoiceWindow;
using keywindows::DatabasePasswordWindow;

// Answers the modal windows a command opens, each with the next step, as the user would;
// fails the test for a window that comes unexpected (and cancels it) or one that never comes.
class ModalSteps {
  public:
    using Step = std::function<void(QWidget& window)>;

    // A timer of 0 ms fires on each pass of the event loop, also of the nested loop a modal window
    // runs. That is how a step gets its turn while the command itself is blocked waiting for the
    // window.
    explicit ModalSteps(std::vector<Step> steps) : steps_(std::move(steps)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(0);
    }
    // Checked at the end of the scope, so each test puts the steps and the command in a block of
    // their own; a step left over means a window that was never opened.
    ~ModalSteps() { EXPECT_EQ(next_, steps_.size()) << "windows that did not come"; }

  private:
    void poll() {
        QWidget* shown = QApplication::activeModalWidget();
        // Nothing to do until a window is up and visible. One already answered is passed by while
        // it is still closing, or the next step would be spent on it.
        if (shown == nullptr || shown == handled_.data() || !shown->isVisible()) {
            return;
        }
        handled_ = shown;
        if (next_ == steps_.size()) {
            ADD_FAILURE() << "an unexpected window: " << shown->windowTitle().toStdString();
            // Without this the command would go on waiting for an answer and the test would hang
            // instead of failing.
            qobject_cast<QDialog*>(shown)->reject();
            return;
        }
        // The index moves on before the step runs, so the count is right even when the step fails
        // an ASSERT and returns early.
        steps_[next_++](*shown);
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    // Becomes null when the window is destroyed, so a later window that happens to get the same
    // address still counts as a new one.
    QPointer<QWidget> handled_;
    QTimer timer_;
};

// 「データベースのパスワード」 given a password (twice for a new database) and OK.
ModalSteps::Step typePassword(const QString& password) {
    // The password is captured by value because the step runs later, from the timer, when the
    // argument is gone.
    return [password](QWidget& shown) {
        auto* window = qobject_cast<DatabasePasswordWindow*>(&shown);
        ASSERT_NE(window, nullptr) << shown.windowTitle().toStdString();
        window->EditPassword->setText(password);
        // The confirmation field exists only when a new password is being set; opening an existing
        // database leaves the pointer null.
        if (window->EditConfirm != nullptr) {
            window->EditConfirm->setText(password);
        }
        QTest::mouseClick(window->ButtonOk, Qt::LeftButton);
    };
}

// 「読み込む項目の選択」 looked at or changed by see, then 読み込む.
ModalSteps::Step choose(std::function<void(ImportChoiceWindow&)> see = {}) {
    return [see](QWidget& shown) {
        auto* window = qobject_cast<ImportChoiceWindow*>(&shown);
        ASSERT_NE(window, nullptr) << shown.windowTitle().toStdString();
        if (see) {
            see(*window);
        }
        // The click does nothing on a disabled button, and the window would then stay open with
        // its step spent. So see has to leave at least one entry checked and no more than there
        // are empty slots.
        QTest::mouseClick(window->ButtonImport, Qt::LeftButton);
    };
}

// Cancels a window of the class expected.
template <class Window>
ModalSteps::Step cancel() {
    return [](QWidget& shown) {
        auto* window = qobject_cast<Window*>(&shown);
        // A window of another class casts to null and fails the test with its title in the
        // message. Window needs a ButtonCancel member.
        ASSERT_NE(window, nullptr) << shown.windowTitle().toStdString();
        QTest::mouseClick(window->ButtonCancel, Qt::LeftButton);
    };
}

using book::PWcollection;
using qt::Answer;
using testing_support::readBytes;
using testing_support::writeBytes;

// Fixture for one book and its commands. The order of use is fixed: fill table, queue the fake's
// answers, call commands(), then look at book(), view(), statusMessages and the fake's lists.
class Transfer : public ::testing::Test {
  protected:
    testing_support::TempFolder folder;
    testing_support::FakeDesktop fake{folder.path()};
    // The slots the book opens with, set before the first command.
    book::RecordBook table;
    QStringList statusMessages;

    // The commands over the book opened with `table`, in the slot display of a main window
    // without the window; made on first use.
    files::TransferCommands& commands() {
        // Built late so that a test can still fill table in its body. The book comes first because
        // the commands are given it, and open_ is declared before commands_ so that it also
        // outlives them.
        if (!commands_) {
            open_.emplace(table);
            commands_.emplace(fake.desktop, nullptr, open_->book,
                              [this](const QString& m) { statusMessages << m; });
        }
        return *commands_;
    }
    // Valid only after commands() has been called once, as is view(): before that open_ is empty
    // and must not be dereferenced.
    const book::RecordBook& book() const { return open_->book.table(); }
    const testing_support::FakeSlotView& view() const { return open_->view; }

    QString pathOf(const std::string& name) const {
        return QString::fromStdString((folder / name).string());
    }
    // Slot 2 becomes n2, l, p, u, m, so a name tells which slot it came from.
    void fillSlots(std::initializer_list<int> used) {
        for (int s : used) {
            table[s] = {"n" + std::to_string(s), "l", "p", "u", "m"};
        }
    }

  private:
    std::optional<testing_support::FakeOpenBook> open_;
    std::optional<files::TransferCommands> commands_;
};

// A plain-text export warns after the name is chosen, when its type is known; No writes
// nothing.  A KeePass database, encrypted, is not warned of.
TEST_F(Transfer, PlainTextExportWarnsAfterTheNameAndWritesOnlyOnYes) {
    fillSlots({2});
    // The one answer goes to the plain-text warning: out.csv does not exist yet, so there is
    // nothing to ask about overwriting.
    fake.answers = {Answer::No};
    fake.chosenFiles = {pathOf("out.csv")};
    commands().ExportClick();
    ASSERT_EQ(fake.dialogs.size(), 1u);
    ASSERT_EQ(fake.questions.size(), 1u);
    EXPECT_EQ(fake.questions[0].title, QStringLiteral("書き出し"));
    EXPECT_EQ(fake.questions[0].buttons, qt::Buttons::YesNo);
    EXPECT_TRUE(fake.questions[0].text.contains(QStringLiteral("暗号化されずに")));
    EXPECT_FALSE(std::filesystem::exists(folder / "out.csv"));
    EXPECT_TRUE(statusMessages.isEmpty());
}

// 書き出す to a KeePass database: the name, the overwrite question, then the new password;
// the file opens with that password and gives back every entry.
TEST_F(Transfer, DatabaseExportAsksItsPasswordAfterTheOverwriteQuestion) {
    // Texts that a careless writer would damage: CP932 bytes, a quote and a comma in the password,
    // and a line break in the memo. Slot 8 has a password and nothing else.
    table[3] = {"\x8b\xe2\x8d\x73", "id", "p\"w,", "https://b/", "\x88\xea\n\x93\xf1"};
    table[8] = {"", "", "only", "", ""};
    writeBytes(folder / "old.kdbx", "old");
    ::chmod((folder / "old.kdbx").c_str(), 0644);
    fake.answers = {Answer::Yes};
    // Typed without an extension, so the chosen type supplies it: type 2, counted from 0, is the
    // KeePass entry of the filter. The name becomes old.kdbx, which exists, and that brings up the
    // overwrite question.
    fake.chosenFiles = {pathOf("old")};
    fake.chosenTypes = {2};
    {
        const ModalSteps steps({typePassword(QStringLiteral("秘密 pass"))});
        commands().ExportClick();
    }
    EXPECT_EQ(fake.dialogs[0].filter,
              "KeePass XML (*.xml)|*.xml|CSV (*.csv)|*.csv|KeePass データベース (*.kdbx)|*.kdbx");
    ASSERT_EQ(fake.questions.size(), 1u) << "no plain-text warning";
    EXPECT_EQ(fake.questions[0].text, QStringLiteral("ファイルを上書きしますか？"));
    const std::string bytes = readBytes(folder / "old.kdbx");
    ASSERT_TRUE(transfer::isKdbx(bytes));
    // Read back with the transfer functions and not through ImportClick, so a failure here points
    // at the export.
    const auto read = transfer::readKdbx(bytes, password::Secret(std::string_view("秘密 pass")));
    const auto entries = transfer::exportEntries(book());
    ASSERT_EQ(read.size(), entries.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        // Both sides are cast to the base they share, so just its texts are compared.
        EXPECT_EQ(static_cast<const PWcollection&>(read[i].entry),
                  static_cast<const PWcollection&>(entries[i]));
    }
    struct stat st {};
    ASSERT_EQ(::stat((folder / "old.kdbx").c_str(), &st), 0);
    // The old file was set to 0644 above; the export has to leave one that its owner alone can
    // read and write, not keep the wider mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(statusMessages, QStringList{QStringLiteral("「old.kdbx」に書き出しました。")});
}

TEST_F(Transfer, CancelAtTheDatabasePasswordWritesNothing) {
    fillSlots({1});
    // A new name and an encrypted type, so neither the overwrite question nor the plain-text
    // warning comes; the password window is the only stop before writing.
    fake.chosenFiles = {pathOf("new.kdbx")};
    {
        const ModalSteps steps({cancel<DatabasePasswordWindow>()});
        commands().ExportClick();
    }
    EXPECT_TRUE(fake.questions.empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "new.kdbx"));
    EXPECT_TRUE(statusMessages.isEmpty());
}

// One row of the export table: the name as typed and the type chosen go in, the file name and
// format that must result come out.
struct TypeCase {
    const char* name;
    std::string typed;
    int type;  // chosen in the dialog
    std::string written;
    transfer::Format format;
};

class ExportType : public Transfer, public ::testing::WithParamInterface<TypeCase> {};

// An extension in the typed name wins over the type chosen in the dialog, which decides only when
// the name has none. So out.csv with type 0, the XML one, still gives CSV.
TEST_P(ExportType, FollowsTheNameThenTheChosenType) {
    fillSlots({1, 5});
    // A settled table does not count as modified; the memo set after it makes it so, and the
    // export must leave that mark alone. The memo by itself also makes slot 9 an entry, giving
    // three with slots 1 and 5.
    table.settle();
    table[9].Memo = "unsaved";
    fake.answers = {Answer::Yes};
    fake.chosenFiles = {pathOf(GetParam().typed)};
    fake.chosenTypes = {GetParam().type};
    commands().ExportClick();
    ASSERT_EQ(fake.dialogs.size(), 1u);
    EXPECT_EQ(fake.dialogs[0].kind, qt::FileDialogKind::Save);
    EXPECT_EQ(fake.dialogs[0].filter,
              "KeePass XML (*.xml)|*.xml|CSV (*.csv)|*.csv|KeePass データベース (*.kdbx)|*.kdbx");
    EXPECT_EQ(fake.dialogs[0].title, QStringLiteral("書き出し先の選択"));
    EXPECT_EQ(fake.dialogs[0].startFolder, fake.documentsFolder) << "not the program folder";
    const auto file = folder / GetParam().written;
    const auto entries = transfer::exportEntries(book());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(transfer::readEntries(readBytes(file)), entries);
    // Compared as two truth values, so the XML start has to be there for XML and has to be missing
    // for CSV.
    EXPECT_EQ(readBytes(file).starts_with("<?xml"),
              GetParam().format == transfer::Format::KeePassXml);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(book().modified()) << "an export saves nothing";
    EXPECT_TRUE(fake.errors.empty() && fake.told.empty());
    EXPECT_EQ(
        statusMessages,
        QStringList{QStringLiteral("「%1」に書き出しました。").arg(GetParam().written.c_str())});
}

// The first two rows leave the choice to the type; the last two type an extension that contradicts
// it.
INSTANTIATE_TEST_SUITE_P(
    Names, ExportType,
    ::testing::Values(TypeCase{"XmlChosen", "out", 0, "out.xml", transfer::Format::KeePassXml},
                      TypeCase{"CsvChosen", "out", 1, "out.csv", transfer::Format::Csv},
                      TypeCase{"CsvTyped", "out.csv", 0, "out.csv", transfer::Format::Csv},
                      TypeCase{"XmlTyped", "out.xml", 1, "out.xml", transfer::Format::KeePassXml}),
    testing_support::RowName());

TEST_F(Transfer, ExportAsksBeforeOverwritingAndKeepsTheOldFileOnNo) {
    fillSlots({1});
    writeBytes(folder / "old.csv", "old");
    // Used in order: Yes to the plain-text warning, then No to overwriting old.csv.
    fake.answers = {Answer::Yes, Answer::No};
    fake.chosenFiles = {pathOf("old.csv")};
    commands().ExportClick();
    ASSERT_EQ(fake.questions.size(), 2u);
    EXPECT_EQ(fake.questions[1].text, QStringLiteral("ファイルを上書きしますか？"));
    EXPECT_EQ(fake.questions[1].title, QStringLiteral("ファイルの上書き"));
    EXPECT_EQ(readBytes(folder / "old.csv"), "old");
    EXPECT_TRUE(statusMessages.isEmpty()) << "nothing was written";
}

// A slot that the export cannot write ends it in the error box, as a file it cannot write
// would, before the warning and the dialog.
TEST_F(Transfer, ExportOfBytesThatAreNoCp932TextSaysWhyInTheErrorBox) {
    // Slot 1 could be written; the one bad slot is enough to stop the whole export, and the
    // message names slot and field.
    fillSlots({1});
    table[9].URL = "\x81";  // the first byte of a two-byte character, alone
    // The failure passes out of ExportClick, and runHandler turns it into the error box recorded
    // in fake.errors.
    qt::runHandler(fake.desktop, nullptr, [&] { commands().ExportClick(); });
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_TRUE(fake.errors[0].contains(QStringLiteral("スロット 9 の「URL」")))
        << fake.errors[0].toStdString();
    EXPECT_TRUE(fake.told.empty()) << "one box, the error box";
    EXPECT_TRUE(fake.questions.empty() && fake.dialogs.empty());
}

TEST_F(Transfer, ImportFillsTheEmptySlotsAndShowsTheFirst) {
    // Slots 3, 5 and up are empty, so the two entries of the file go to 3 and 5, stepping over
    // slot 4. Settling the table means that modified() at the end can come only from the import.
    fillSlots({1, 2, 4});
    table.settle();
    // The quoted fields test the parsing: the comma in the password and the line break in the note
    // must not start a new field or a new entry.
    writeBytes(folder / "chrome.csv",
               "name,url,username,password,note\n"
               "銀行,https://bank.example/,太郎,\"p,w\",\"一\n二\"\n"
               "メール,https://mail.example/,taro,pw2,\n");
    fake.chosenFiles = {pathOf("chrome.csv")};
    {
        const ModalSteps steps({choose()});
        commands().ImportClick();
    }
    ASSERT_EQ(fake.dialogs.size(), 1u);
    EXPECT_EQ(fake.dialogs[0].kind, qt::FileDialogKind::Open);
    EXPECT_EQ(fake.dialogs[0].title, QStringLiteral("読み込むファイルの選択"));
    EXPECT_EQ(fake.dialogs[0].startFolder, fake.documentsFolder) << "not the program folder";
    ASSERT_EQ(fake.told.size(), 1u);
    EXPECT_EQ(fake.told[0].title, QStringLiteral("読み込み"));
    EXPECT_EQ(fake.told[0].text, QStringLiteral("2 件の項目をスロット 3、5 に読み込みました。"));
    EXPECT_FALSE(fake.told[0].warning);
    // 銀行, 太郎, 一 LF 二 in CP932.
    const PWcollection bank{"\x8b\xe2\x8d\x73", "\x91\xbe\x98\x59", "p,w", "https://bank.example/",
                            "\x88\xea\n\x93\xf1"};
    EXPECT_EQ(book()[3], bank);
    EXPECT_EQ(book()[5].PW, "pw2");
    // The view moves to slot 3, the first one filled, and not to the last.
    EXPECT_EQ(view().pos, 3);
    EXPECT_EQ(view().shown, bank);
    EXPECT_TRUE(book().modified());
}

TEST_F(Transfer, ImportShowsTheFirstSlotWhereTheSelectorStands) {
    // The book is empty, so the entry lands in slot 1, where the view already stands. The position
    // does not change, yet the slot shown has to be refreshed.
    writeBytes(folder / "one.csv", "name,url,username,password,note\nx,,,,\n");
    fake.chosenFiles = {pathOf("one.csv")};
    {
        const ModalSteps steps({choose()});
        commands().ImportClick();
    }
    EXPECT_EQ(view().pos, 1);
    EXPECT_EQ(view().shown.Name, "x");
}

// One refused file: its bytes, a part of the message expected, and whether the refusal comes
// before or after the selection window.
struct ImportRefusal {
    const char* name;
    std::string bytes;
    const char* says;
    bool listed = false;  // refused after its entries were chosen
};

class Refused : public Transfer, public ::testing::WithParamInterface<ImportRefusal> {};

// A refused file ends the import as every failure ends a handler, in the error box, as a file
// that cannot be read does (ImportOfAFifoOrADeviceSaysItIsNoRegularFile).
TEST_P(Refused, ImportsNothingAndSaysWhy) {
    // Slots 1 to 28 are used, leaving two. That is room enough for the files that get as far as
    // the selection, so their refusal is not about space.
    fillSlots({1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
               15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28});
    table.settle();
    const book::RecordBook before = table;
    writeBytes(folder / "in.csv", GetParam().bytes);
    fake.chosenFiles = {pathOf("in.csv")};
    {
        // With listed false there are no steps, and a window that opened anyway would fail the
        // test as unexpected.
        const ModalSteps steps(GetParam().listed ? std::vector<ModalSteps::Step>{choose()}
                                                 : std::vector<ModalSteps::Step>{});
        qt::runHandler(fake.desktop, nullptr, [&] { commands().ImportClick(); });
    }
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_TRUE(fake.errors[0].contains(QString::fromUtf8(GetParam().says)))
        << fake.errors[0].toStdString();
    EXPECT_TRUE(fake.told.empty()) << "one box, the error box";
    // All or nothing: of the file with one good and one bad entry, the good one must not come in
    // either.
    EXPECT_EQ(book(), before);
    EXPECT_FALSE(book().modified());
    EXPECT_EQ(view().pos, 1);
}

// Rows marked listed can be read but hold a text that a slot cannot take, which shows only once
// entries are chosen. The others fail while the file is read, before any window. The XML row also
// goes under the name in.csv, so the content decides the format.
INSTANTIATE_TEST_SUITE_P(
    Files, Refused,
    ::testing::Values(
        // The most a file may hold, whatever the room in the book: not the room's message.
        ImportRefusal{"TooMany",
                      [] {
                          std::string csv = "name,url,username,password,note\n";
                          // The bound is inclusive, so this makes 10,001 entries, one more than
                          // allowed.
                          for (int i = 0; i <= 10'000; ++i) {
                              csv += "e" + std::to_string(i) + ",,,,\n";
                          }
                          return csv;
                      }(),
                      "項目が 10000 件より多くあります。1 つのファイルから読み込めるのは 10000 "
                      "件までです。"},
        ImportRefusal{"NotCp932", "name,url,username,password,note\na,,,,\n絵😀,,,,\n",
                      "2 件目の項目「絵😀」の「名前」にある文字「😀」", true},
        ImportRefusal{"OtherHeader", "a,b,c\n", "name,url,username,password,note"},
        ImportRefusal{"NulInAPassword",
                      "<KeePassFile><Root><Group><Entry><String><Key>Title</Key><Value>A</Value>"
                      "</String><String><Key>Password</Key><Value>pass&#0;word</Value></String>"
                      "</Entry></Group></Root></KeePassFile>",
                      "1 件目の項目「A」の「パスワード」に制御文字 (U+0000)", true},
        ImportRefusal{"ShiftJis", "name,url,username,password,note\n\x8b\xe2,,,,\n", "UTF-8"}),
    testing_support::RowName());

// 読み込む on a FIFO or a device says what a save to it says, in the error box, and does not
// wait for a writer that never comes.
TEST_F(Transfer, ImportOfAFifoOrADeviceSaysItIsNoRegularFile) {
    const auto fifo = folder / "pipe.csv";
    // Nobody opens the other end. An ordinary open for reading would block here until a writer
    // came, and the test would never finish.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const QString& chosen : {pathOf("pipe.csv"), QStringLiteral("/dev/zero")}) {
        // Both files go through the same fake, so the box of the first is cleared for the count
        // below to hold for each.
        fake.errors.clear();
        fake.chosenFiles = {chosen};
        qt::runHandler(fake.desktop, nullptr, [&] { commands().ImportClick(); });
        ASSERT_EQ(fake.errors.size(), 1u) << chosen.toStdString();
        EXPECT_TRUE(fake.errors[0].contains(u'"' + chosen + u'"')) << fake.errors[0].toStdString();
        EXPECT_TRUE(fake.errors[0].contains(QStringLiteral("通常のファイルではありません")))
            << fake.errors[0].toStdString();
        EXPECT_TRUE(fake.told.empty());
        EXPECT_FALSE(book().modified());
    }
}

TEST_F(Transfer, ExportedBookImportsBackIntoTheSameTexts) {
    table[3] = {"\x8b\xe2\x8d\x73", "id", "p\"w,", "https://b/", "\x88\xea\n\x93\xf1"};
    table[8] = {"", "", "only", "", ""};
    // Each round exports the same book and imports the file into a fresh one, so the rounds do not
    // affect each other.
    for (const char* name : {"back.xml", "back.csv", "back.kdbx"}) {
        const bool database = std::string_view(name).ends_with(".kdbx");
        // Used by the XML and CSV exports for their plain-text warning. The database export asks
        // nothing, which is why what remains is cleared before the import.
        fake.answers = {Answer::Yes};
        fake.chosenFiles = {pathOf(name)};
        {
            const ModalSteps steps(database ? std::vector{typePassword(QStringLiteral("pw"))}
                                            : std::vector<ModalSteps::Step>{});
            commands().ExportClick();
        }
        fake.answers.clear();
        testing_support::FakeOpenBook other;
        files::TransferCommands otherCommands(fake.desktop, nullptr, other.book,
                                              [](const QString&) {});
        fake.chosenFiles = {pathOf(name)};
        {
            // An import always meets the selection window; for a database the password comes
            // before it.
            const ModalSteps steps(database
                                       ? std::vector{typePassword(QStringLiteral("pw")), choose()}
                                       : std::vector{choose()});
            otherCommands.ImportClick();
        }
        const book::RecordBook& empty = other.book.table();
        // Positions are not kept: slots 3 and 8 move to the first empty ones, 1 and 2.
        EXPECT_EQ(empty[1], book()[3]) << name;
        // The name is made from the slot's number in the exporting book, 8, and not from slot 2
        // where it lands.
        EXPECT_EQ(empty[2],
                  (PWcollection{"\x83\x58\x83\x8d\x83\x62\x83\x67 8", "", "only", "", ""}))
            << name << ": the nameless slot is named after its number";
    }
}

// A KeePass database is known by its signature, whatever its name; a wrong password asks
// again, saying so, and the right one opens it.
TEST_F(Transfer, DatabaseImportAsksAgainAfterAWrongPassword) {
    const std::vector<transfer::Utf8Entry> entries = {{{"銀行", "太郎", "pw", "", ""}}};
    const transfer::KdbxOptions fast{transfer::KdbxCipher::ChaCha20, {1 << 20, 2, 1}};
    // Saved as db.bin, so the extension gives no hint and only the content can tell that it is a
    // database.
    writeBytes(folder / "db.bin",
               transfer::kdbxBytes(entries, password::Secret(std::string_view("right")), fast));
    fake.chosenFiles = {pathOf("db.bin")};
    bool saidWrong = false;
    {
        // The steps follow the windows in order: wrong password, password again, selection. The
        // second password window has to be a new object, because ModalSteps answers the same one
        // just once.
        const ModalSteps steps({typePassword(QStringLiteral("wrong")),
                                [&](QWidget& shown) {
                                    auto* window = qobject_cast<DatabasePasswordWindow*>(&shown);
                                    ASSERT_NE(window, nullptr);
                                    EXPECT_EQ(window->EditConfirm, nullptr) << "asked once";
                                    saidWrong = window->LabelStatus->isVisible() &&
                                                window->LabelStatus->text() ==
                                                    keywindows::kWrongDatabasePassword;
                                    typePassword(QStringLiteral("right"))(shown);
                                },
                                choose()});
        commands().ImportClick();
    }
    // Set inside the step and checked out here, so the test also fails when the step returned
    // early.
    EXPECT_TRUE(saidWrong);
    EXPECT_EQ(book()[1], (PWcollection{"\x8b\xe2\x8d\x73", "\x91\xbe\x98\x59", "pw", "", ""}));
    ASSERT_EQ(fake.told.size(), 1u);
    EXPECT_EQ(fake.told[0].text, QStringLiteral("1 件の項目をスロット 1 に読み込みました。"));
}

// Cancel at the password or in the selection ends the import: nothing comes in.
TEST_F(Transfer, CancelAtThePasswordOrTheSelectionImportsNothing) {
    const std::vector<transfer::Utf8Entry> entries = {{{"a", "", "", "", ""}}};
    const transfer::KdbxOptions fast{transfer::KdbxCipher::Aes256, {1 << 20, 2, 1}};
    writeBytes(folder / "db.kdbx",
               transfer::kdbxBytes(entries, password::Secret(std::string_view("pw")), fast));
    writeBytes(folder / "a.csv", "name,url,username,password,note\na,,,,\n");
    // Each case lists exactly the windows that should appear, ending with the one cancelled;
    // ModalSteps fails on one more or one fewer.
    const std::vector<std::pair<const char*, std::vector<ModalSteps::Step>>> cases = {
        {"db.kdbx", {cancel<DatabasePasswordWindow>()}},
        {"db.kdbx", {typePassword(QStringLiteral("pw")), cancel<ImportChoiceWindow>()}},
        {"a.csv", {cancel<ImportChoiceWindow>()}},
    };
    for (const auto& [name, answers] : cases) {
        fake.chosenFiles = {pathOf(name)};
        {
            const ModalSteps steps(answers);
            qt::runHandler(fake.desktop, nullptr, [&] { commands().ImportClick(); });
        }
        // Cancelling is no failure: runHandler would have put an error in a box, and there is
        // none, nor any message of success.
        EXPECT_TRUE(fake.told.empty() && fake.errors.empty()) << name;
        // All cases use the same book, so it has to be still empty after each one.
        EXPECT_EQ(book(), book::RecordBook()) << name;
    }
}

// The window lists every entry of the file: the recycle bin's and the ones the book holds
// start unchecked; of a file of 200 entries, the few picked fill the empty slots.
TEST_F(Transfer, TheEntriesChosenAreTheOnesImported) {
    // Equal in its texts to the second row of the file, which is what makes that row start
    // unchecked.
    table[1] = {"held", "me", "secret", "", ""};
    table.settle();
    writeBytes(folder / "keepassxc.csv",
               "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\"\n"
               "\"Root/Mail\",\"new\",\"u\",\"p\",\"\",\"\"\n"
               "\"Root\",\"held\",\"me\",\"secret\",\"\",\"\"\n"
               "\"Root/ゴミ箱\",\"thrown\",\"\",\"x\",\"\",\"\"\n");
    fake.chosenFiles = {pathOf("keepassxc.csv")};
    std::vector<bool> checks;
    {
        const ModalSteps steps({choose([&](ImportChoiceWindow& window) {
            for (std::size_t row = 0; row < 3; ++row) {
                checks.push_back(window.model().checked(row));
            }
            // Only the new entry is checked, and one of the 30 slots is taken, leaving 29.
            EXPECT_EQ(window.LabelCount->text(), QStringLiteral("選択 1 件 / 空きスロット 29 個"));
        })});
        commands().ImportClick();
    }
    EXPECT_EQ(checks, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(book()[2].Name, "new");
    EXPECT_TRUE(book()[3].empty());

    // Goes on with the same book, where slots 1 and 2 are now used and 28 are empty.
    std::string csv = "name,url,username,password,note\n";
    for (int i = 1; i <= 200; ++i) {
        csv += "e" + std::to_string(i) + ",,,,\n";
    }
    writeBytes(folder / "many.csv", csv);
    fake.chosenFiles = {pathOf("many.csv")};
    fake.told.clear();
    bool full = true;
    {
        const ModalSteps steps({choose([&](ImportChoiceWindow& window) {
            EXPECT_EQ(window.model().rowCount(), 200);
            // Read before anything is changed: all 200 entries start checked, more than the room,
            // so the button has to be disabled and the variable false.
            full = window.ButtonImport->isEnabled();
            window.model().setAllChecked(false);
            // Rows count from 0 and names from 1, so 4, 99 and 199 are e5, e100 and e200. The
            // checks are cleared first, leaving just these three.
            window.model().setChecked({4, 99, 199}, true);
        })});
        commands().ImportClick();
    }
    EXPECT_FALSE(full) << "200 checked do not fit in 28 empty slots";
    // The chosen entries fill the empty slots in file order, without gaps for the ones left out.
    EXPECT_EQ(book()[3].Name, "e5");
    EXPECT_EQ(book()[4].Name, "e100");
    EXPECT_EQ(book()[5].Name, "e200");
    EXPECT_TRUE(book()[6].empty());
    ASSERT_EQ(fake.told.size(), 1u);
    // Three slots in a row are given as a range, while the separate slots 3 and 5 in the earlier
    // test are listed one by one.
    EXPECT_EQ(fake.told[0].text, QStringLiteral("3 件の項目をスロット 3〜5 に読み込みました。"));
}

}  // namespace
