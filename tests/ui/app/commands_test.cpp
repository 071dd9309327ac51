/*
 * Drives the main window's commands by keys, clicks and menu actions, and checks what reaches the
 * clipboard, the fields, the status bar and the fake desktop. The Commands fixture starts the
 * unlocked program, opens a book with known values in slot 1 and puts "before" on the clipboard,
 * so a test that still finds "before" knows that nothing was copied. LongFields builds on the same
 * start and runs one check over a table of ways to give a command.
 */
#include "core/records/record_file.h"
#include "support/program_fixture.h"

#include <gtest/gtest.h>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace {

using testing_support::PrintTo;  // rows print as their names
using testing_support::ProgramTest;

class Commands : public ProgramTest {
  protected:
    void SetUp() override {
        // The base must go first: it creates the program and form that openBook clicks through.
        ProgramTest::SetUp();
        book::RecordBook shown;
        // Slot 1 is the one the fields show after opening. Its notes are empty, so a test that
        // copies notes gives the memo its text first.
        shown[1] = {"name", "login-id", "pass", "https://a.example/", ""};
        openBook(shown);
        QApplication::clipboard()->setText("before");
    }
    static QString clipboardText() { return QApplication::clipboard()->text(); }
};

TEST_F(Commands, ShortcutsActForTheWholeWindowWhicheverFieldHasTheFocus) {
    struct Shortcut {
        Qt::Key key;
        const char* copied;  // nullptr: the web page opens
    };
    const Shortcut shortcuts[] = {
        {Qt::Key_C, "login-id"}, {Qt::Key_P, "pass"}, {Qt::Key_W, nullptr}};
    const QList<QWidget*> fields{form->controls().EditName, form->controls().EditLogin,
                                 form->controls().EditPW, form->controls().EditURL,
                                 form->controls().Memo};
    for (QWidget* field : fields) {
        for (const auto& s : shortcuts) {
            // Both are reset for each key, or the result of the turn before could pass for this
            // one's.
            QApplication::clipboard()->setText("before");
            fake.opened.clear();
            // Needed on each turn, because a copy command moves the focus to the field it copied
            // from.
            field->setFocus();
            QTest::keyClick(field, s.key, Qt::ControlModifier);
            if (s.copied) {
                EXPECT_EQ(clipboardText(), s.copied) << field->metaObject()->className();
            } else {
                EXPECT_EQ(fake.opened, QStringList{"https://a.example/"});
                EXPECT_EQ(clipboardText(), "before");
            }
        }
    }
}

TEST_F(Commands, OnlyTheExactCombinationsCount) {
    form->controls().EditName->setFocus();
    // One added modifier must be enough to keep the command from acting: Ctrl+Shift+C copies
    // nothing and Ctrl+Alt+W opens nothing.
    QTest::keyClick(form->controls().EditName, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(form->controls().EditName, Qt::Key_W, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(clipboardText(), "before");
    EXPECT_TRUE(fake.opened.empty());
}

TEST_F(Commands, CtrlCWithASelectedNameCopiesTheWholeLoginId) {
    form->controls().EditName->setFocus();
    // Selects "am" of "name". A copy by the field itself would put "am" on the clipboard, so
    // "login-id" shows that the window's command took the key.
    form->controls().EditName->setSelection(1, 2);
    QTest::keyClick(form->controls().EditName, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboardText(), "login-id");
    EXPECT_EQ(QApplication::focusWidget(), form->controls().EditLogin);
    EXPECT_EQ(form->controls().EditLogin->selectedText(), "login-id");
}

TEST_F(Commands, CopiedTextIsMarkedAsASecret) {
    click(form->controls().PWCopyBtn);
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->text(), "pass");
    // Clipboard managers that honour this type keep text marked "secret" out of their history.
    EXPECT_EQ(mime->data("x-kde-passwordManagerHint"), "secret");
    EXPECT_EQ(QApplication::focusWidget(), form->controls().EditPW);
}

// A field's own copy keys, cut keys and drags: what leaves the field is marked secret too.
TEST_F(Commands, EveryCopyOutOfTheFieldsIsMarkedSecret) {
    struct Copy {
        const char* name;
        QWidget* field;
        QKeyCombination keys;
        QString copied;
        QString left;  // the field's text afterwards
    };
    // The opened record has empty notes, and copying or cutting an empty selection would leave
    // nothing to check.
    form->controls().Memo->setBytes("memo");
    // The rows share the fields and nothing is restored between them, so the order counts: the
    // memo is copied before the last row cuts it. The copies use Ctrl+Insert because Ctrl+C
    // belongs to the window's command for the login ID.
    const Copy copies[] = {
        {"CtrlInsertLogin", form->controls().EditLogin, Qt::CTRL | Qt::Key_Insert, "login-id",
         "login-id"},
        {"CtrlInsertPassword", form->controls().EditPW, Qt::CTRL | Qt::Key_Insert, "pass", "pass"},
        {"ShiftDeleteName", form->controls().EditName, Qt::SHIFT | Qt::Key_Delete, "name", ""},
        {"CtrlXUrl", form->controls().EditURL, Qt::CTRL | Qt::Key_X, "https://a.example/", ""},
        {"CtrlInsertMemo", form->controls().Memo, Qt::CTRL | Qt::Key_Insert, "memo", "memo"},
        {"ShiftDeleteMemo", form->controls().Memo, Qt::SHIFT | Qt::Key_Delete, "memo", ""},
    };
    for (const Copy& c : copies) {
        QApplication::clipboard()->setText("before");
        c.field->setFocus();
        QTest::keyClick(c.field, Qt::Key_A, Qt::ControlModifier);  // select all
        QTest::keyClick(c.field, c.keys.key(), c.keys.keyboardModifiers());
        const QMimeData* mime = QApplication::clipboard()->mimeData();
        ASSERT_NE(mime, nullptr) << c.name;
        EXPECT_EQ(mime->text(), c.copied) << c.name;
        EXPECT_EQ(mime->data("x-kde-passwordManagerHint"), "secret") << c.name;
        // The memo and the line edits name their text property differently, so it is looked up by
        // name through QWidget.
        EXPECT_EQ(
            c.field->property(c.field == form->controls().Memo ? "plainText" : "text").toString(),
            c.left)
            << c.name;
    }
}

// What a drag out of the notes carries; the single-line fields start no drags at all.
class DragProbe : public qt::CodePageMemo {
  public:
    using qt::CodePageMemo::CodePageMemo;
    // createMimeDataFromSelection is protected in the Qt class, hence the subclass. The caller
    // owns the object it returns, so the unique_ptr deletes it.
    std::unique_ptr<QMimeData> dragData() const {
        return std::unique_ptr<QMimeData>(createMimeDataFromSelection());
    }
};

TEST_F(Commands, DragsOutOfTheFieldsAreMarkedSecret) {
    DragProbe memo(form);
    memo.setBytes("secret note");
    // The drag data is made from the selection, so without this there would be no text to carry.
    memo.selectAll();
    const auto mime = memo.dragData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->text(), "secret note");
    EXPECT_EQ(mime->data("x-kde-passwordManagerHint"), "secret");
    for (auto* field : {form->controls().EditName, form->controls().EditLogin,
                        form->controls().EditPW, form->controls().EditURL}) {
        EXPECT_FALSE(field->dragEnabled());
    }
}

TEST_F(Commands, CopyingAnEmptyFieldLeavesTheClipboard) {
    // Both ways of copying the password are tried on the empty field, the button and Ctrl+P, and
    // neither may replace "before" with an empty text.
    form->controls().EditPW->setBytes("");
    click(form->controls().PWCopyBtn);
    QTest::keyClick(form->controls().EditName, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(clipboardText(), "before");
}

// The password and the notes leave the clipboard once their time is up, whichever way they
// were copied; the status bar says so.  The other fields' copies stay, also when a password
// copied before them runs out of time.
TEST_F(Commands, PasswordAndNotesLeaveTheClipboardLaterOtherCopiesStay) {
    struct Copy {
        const char* name;
        QWidget* field;
        std::function<void()> act;
        QString copied;
        QString told;  // the status bar's message, "" for none
        bool forgotten;
    };
    const auto& c = form->controls();
    // Builds the action of a row that works by keys. The closure captures by value because it runs
    // long after this call has returned. selectAll is false for Ctrl+P and Ctrl+C, which are
    // window commands and copy a whole field without a selection.
    const auto keys = [](QWidget* field, QKeyCombination k, bool selectAll = true) {
        return [=] {
            field->setFocus();
            if (selectAll) {
                QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            }
            QTest::keyClick(field, k.key(), k.keyboardModifiers());
        };
    };
    const QString password = "パスワードをコピーしました。30 秒後にクリップボードから消します。";
    const QString notes = "備考をコピーしました。30 秒後にクリップボードから消します。";
    c.Memo->setBytes("memo");
    // Each row gives the same copy by another route. The rows may come in any order, since the
    // fields get their texts back at the end of every turn.
    const Copy copies[] = {
        {"PWCopyBtn", c.PWCopyBtn, [&] { click(c.PWCopyBtn); }, "pass", password, true},
        {"CtrlP", c.EditName, keys(c.EditName, Qt::CTRL | Qt::Key_P, false), "pass", password,
         true},
        {"CopyPWPop", c.EditURL, [&] { c.CopyPWPop->trigger(); }, "pass", password, true},
        {"CtrlXPassword", c.EditPW, keys(c.EditPW, Qt::CTRL | Qt::Key_X), "pass", password, true},
        {"CtrlInsertPassword", c.EditPW, keys(c.EditPW, Qt::CTRL | Qt::Key_Insert), "pass",
         password, true},
        {"CtrlInsertMemo", c.Memo, keys(c.Memo, Qt::CTRL | Qt::Key_Insert), "memo", notes, true},
        {"ShiftDeleteMemo", c.Memo, keys(c.Memo, Qt::SHIFT | Qt::Key_Delete), "memo", notes, true},
        {"LNCopyBtn", c.LNCopyBtn, [&] { click(c.LNCopyBtn); }, "login-id", "", false},
        {"CtrlC", c.Memo, keys(c.Memo, Qt::CTRL | Qt::Key_C, false), "login-id", "", false},
        {"CtrlInsertLogin", c.EditLogin, keys(c.EditLogin, Qt::CTRL | Qt::Key_Insert), "login-id",
         "", false},
        {"CtrlXName", c.EditName, keys(c.EditName, Qt::CTRL | Qt::Key_X), "name", "", false},
    };
    // The real delay is checked before it is shortened, because the messages above promise 30
    // seconds.
    EXPECT_EQ(form->clipboard().delay(), std::chrono::seconds(30));
    form->clipboard().setDelay(std::chrono::milliseconds(1));
    for (const Copy& copy : copies) {
        // A password copied before, whose time runs out after this copy.
        click(c.PWCopyBtn);
        // Takes away the message of the password copy just made, so that an empty status bar
        // afterwards shows that the row's own copy said nothing.
        c.StatusBar1->clearMessage();
        copy.act();
        EXPECT_EQ(clipboardText(), copy.copied) << copy.name;
        EXPECT_EQ(QApplication::clipboard()->mimeData()->data("x-kde-passwordManagerHint"),
                  "secret")
            << copy.name;
        EXPECT_EQ(c.StatusBar1->currentMessage(), copy.told) << copy.name;
        // Runs the event loop until no copy is waiting to be cleared. For a row that stays, this
        // gives the earlier password's time the chance to run out, and the check after it shows
        // that the later text survived.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->clipboard().waiting(); })) << copy.name;
        EXPECT_EQ(clipboardText(), copy.forgotten ? "" : copy.copied) << copy.name;
        // The fields as they were.
        c.EditName->setBytes("name");
        c.EditPW->setBytes("pass");
        c.Memo->setBytes("memo");
    }
}

// The program's end takes a copied password off the clipboard, but not what came after it.
TEST_F(Commands, TheEndTakesTheCopiedPasswordOffTheClipboard) {
    for (const bool takenOver : {false, true}) {
        // The first turn uses the program that the fixture started. TearDown destroyed it at the
        // end of that turn, so the second turn needs a new one.
        if (!program) {
            SetUp();
        }
        click(form->controls().PWCopyBtn);
        ASSERT_EQ(clipboardText(), "pass");
        if (takenOver) {
            // Stands for a copy made after the password: the clipboard no longer holds what the
            // program put there, so the program's end must leave it.
            QApplication::clipboard()->setText("other");
        }
        // Called by hand because the clipboard has to be looked at after the program is gone. The
        // framework calls it once more after the test, when there is no program left to destroy.
        TearDown();
        EXPECT_EQ(clipboardText(), takenOver ? "other" : "") << takenOver;
    }
}

TEST_F(Commands, OtherEditShortcutsKeepTheirMeaningInTheFields) {
    form->controls().EditName->setFocus();
    form->controls().EditName->selectAll();
    QTest::keyClick(form->controls().EditName, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(form->controls().EditName->text(), "");
    EXPECT_EQ(clipboardText(), "name");
    // Undo must bring the cut text back into the field, while the clipboard keeps "name" for the
    // paste below.
    QTest::keyClick(form->controls().EditName, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form->controls().EditName->text(), "name");
    // Puts the caret at the end without selecting. A selection left by the undo would be replaced
    // by the paste, giving "name" instead of "namename".
    form->controls().EditName->end(false);
    QTest::keyClick(form->controls().EditName, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form->controls().EditName->text(), "namename");
}

TEST_F(Commands, HiddenPasteButtonsInsertAtTheCaretAndSetTheFlag) {
    struct Paste {
        qt::PushButton* button;
        qt::CodePageLineEdit* field;
    };
    for (const auto& p : {Paste{form->controls().PasteBtn01, form->controls().EditLogin},
                          Paste{form->controls().PasteBtn02, form->controls().EditPW}}) {
        p.field->setBytes("abcd");
        // Selects "bc" of "abcd". The paste replaces the selection, which leaves "a", the pasted
        // character and "d".
        p.field->setSelection(1, 2);
        QApplication::clipboard()->setText(QStringLiteral("鍵"));
        // The button itself has the focus when it is pressed, so the paste must go to the field it
        // belongs to and not to the focused widget.
        p.button->setFocus();
        QTest::keyClick(p.button, Qt::Key_Space);
        EXPECT_EQ(p.field->text(), QStringLiteral("a鍵d"));
        EXPECT_TRUE(p.field->edited());
        // Text CP932 cannot hold stays refused.
        p.field->setBytes("x");
        QApplication::clipboard()->setText(QString::fromUtf8("\xF0\x9F\x98\x80"));
        QTest::keyClick(p.button, Qt::Key_Return);
        EXPECT_EQ(p.field->text(), "x");
    }
}

TEST_F(Commands, HiddenButtonkeyiniDoesNothing) {
    // Leaves typed, unstored text in all five fields, so that a button which stored, cleared or
    // reloaded them would be noticed.
    fill("k");
    const QStringList fields = shown();
    // auto makes a copy of the table, so the comparison below is with its state before the keys.
    const auto book = form->PWtable();
    form->controls().Buttonkeyini->setFocus();
    QTest::keyClick(form->controls().Buttonkeyini, Qt::Key_Space);
    QTest::keyClick(form->controls().Buttonkeyini, Qt::Key_Return);
    EXPECT_EQ(shown(), fields);
    EXPECT_TRUE(form->PWtable() == book);
    EXPECT_TRUE(testing_support::anyFieldEdited(*form)) << "the typed fields stay edited";
    EXPECT_EQ(clipboardText(), "before");
    EXPECT_EQ(QApplication::focusWidget(), form->controls().Buttonkeyini);
    EXPECT_TRUE(fake.questions.empty());
    EXPECT_TRUE(fake.dialogs.empty());
    EXPECT_TRUE(fake.opened.empty());
    EXPECT_TRUE(fake.errors.empty());
    EXPECT_FALSE(form->controls().PopupMenu1->isVisible());
}

TEST_F(Commands, WebPageUsesTheUnsavedAddressAndHelpTheReadMe) {
    // Emptied first, because typing would otherwise add to the address already shown.
    form->controls().EditURL->clear();
    typeInto(form->controls().EditURL, "https://typed.example/");
    click(form->controls().GoHPBtn);
    EXPECT_EQ(fake.opened, (QStringList{"https://typed.example/"}));
    EXPECT_EQ(form->PWtable()[1].URL, "https://a.example/") << "the typed address is not stored";
    click(form->controls().HelpBtn);
    // The list was not cleared after the first click, so it holds both targets in the order they
    // were opened.
    EXPECT_EQ(fake.opened, (QStringList{"https://typed.example/",
                                        QString::fromStdString((folder / "Readme.txt").string())}));
}

// A field too long to lay out shows only its beginning, but every command that hands its text
// on hands on all of it: the copies, their keys and menu items, and the web page.
enum class LongField { Login, Password, Url };

// One way to give a command, and the field whose text that command must hand on.
struct LongFieldCase {
    const char* name;
    LongField field;
    // A plain function pointer, as the rows are built before any fixture exists: the lambdas can
    // capture nothing and get the form when the test runs.
    void (*press)(app::TForm1& form);
};

// Deriving from Commands gives every row its own started program with the clipboard set to
// "before".
class LongFields : public Commands, public ::testing::WithParamInterface<LongFieldCase> {};

TEST_P(LongFields, CommandsHandOnTheWholeText) {
    // 70003 characters. The "end" at the tail is what a shortened copy would lose.
    const std::string login = std::string(70000, 'L') + "end";
    const std::string password = std::string(70000, 'p') + "end";
    const std::string url = "https://a.example/" + std::string(70000, 'a');
    form->controls().EditLogin->setBytes(login);
    form->controls().EditPW->setBytes(password);
    form->controls().EditURL->setBytes(url);
    for (const auto* field :
         {form->controls().EditLogin, form->controls().EditPW, form->controls().EditURL}) {
        // The test means something only when the fields really show less than they hold, so it
        // stops here if they do not.
        ASSERT_TRUE(field->shortened());
    }
    GetParam().press(*form);
    if (GetParam().field == LongField::Url) {
        ASSERT_EQ(fake.opened.size(), 1u);
        EXPECT_EQ(fake.opened[0].size(), static_cast<qsizetype>(url.size()));
        // Sizes are compared first and the texts only as true or false, so that a failure does not
        // print some 70000 characters twice.
        EXPECT_TRUE(fake.opened[0] == QString::fromStdString(url));
        // The web page command copies nothing, so the clipboard checks below do not apply to it.
        return;
    }
    const std::string& whole = GetParam().field == LongField::Login ? login : password;
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->text().size(), static_cast<qsizetype>(whole.size()));
    EXPECT_TRUE(mime->text() == QString::fromStdString(whole));
    EXPECT_EQ(mime->data("x-kde-passwordManagerHint"), "secret");
}

// Presses Ctrl and the key in the name field, which is not one of the lengthened ones, so the
// command must fetch the text from another field than the focused one.
void pressCtrl(app::TForm1& form, Qt::Key key) {
    form.controls().EditName->setFocus();
    QTest::keyClick(form.controls().EditName, key, Qt::ControlModifier);
}

// Three fields by three ways, the button, the shortcut and the menu item, make nine rows.
INSTANTIATE_TEST_SUITE_P(
    Ways, LongFields,
    ::testing::Values(
        LongFieldCase{
            "LNCopyBtn", LongField::Login,
            [](app::TForm1& f) { QTest::mouseClick(f.controls().LNCopyBtn, Qt::LeftButton); }},
        LongFieldCase{"CtrlC", LongField::Login, [](app::TForm1& f) { pressCtrl(f, Qt::Key_C); }},
        LongFieldCase{"CopyLoginPop", LongField::Login,
                      [](app::TForm1& f) { f.controls().CopyLoginPop->trigger(); }},
        LongFieldCase{
            "PWCopyBtn", LongField::Password,
            [](app::TForm1& f) { QTest::mouseClick(f.controls().PWCopyBtn, Qt::LeftButton); }},
        LongFieldCase{"CtrlP", LongField::Password,
                      [](app::TForm1& f) { pressCtrl(f, Qt::Key_P); }},
        LongFieldCase{"CopyPWPop", LongField::Password,
                      [](app::TForm1& f) { f.controls().CopyPWPop->trigger(); }},
        LongFieldCase{
            "GoHPBtn", LongField::Url,
            [](app::TForm1& f) { QTest::mouseClick(f.controls().GoHPBtn, Qt::LeftButton); }},
        LongFieldCase{"CtrlW", LongField::Url, [](app::TForm1& f) { pressCtrl(f, Qt::Key_W); }},
        LongFieldCase{"WebPop", LongField::Url,
                      [](app::TForm1& f) { f.controls().WebPop->trigger(); }}),
    testing_support::RowName());

// Only web addresses reach the browser; a record file from someone else cannot make the
// web page command open a file or start a program.
TEST_F(Commands, WebPageOpensOnlyWebAddresses) {
    // The address put into the field and the exact text that must reach the desktop.
    struct Address {
        const char* typed;
        const char* opened;  // nullptr: nothing is handed on
    };
    const Address addresses[] = {
        {"https://a.example/login?x=1", "https://a.example/login?x=1"},
        {"HTTP://Example.COM", "HTTP://Example.COM"},
        {"ftp://ftp.example.jp/pub/", "ftp://ftp.example.jp/pub/"},
        {"mailto:someone@example.jp", "mailto:someone@example.jp"},
        {"  https://a.example/  ", "https://a.example/"},
        {"www.example.co.jp/login", "https://www.example.co.jp/login"},
        {"example.com", "https://example.com"},
        {"www.example.com:8080/a", "https://www.example.com:8080/a"},
        {"localhost:631", "https://localhost:631"},
        {"192.168.0.1/admin", "https://192.168.0.1/admin"},
        {"日本語.jp/トップ", "https://日本語.jp/トップ"},
        {"file:///home/user/x.desktop", nullptr},
        {"FILE:/etc/passwd", nullptr},
        {"/usr/bin/xterm", nullptr},
        {"./x.desktop", nullptr},
        {"~/bin/run", nullptr},
        {"-e", nullptr},
        {"javascript:alert(1)", nullptr},
        {"data:text/html,<p>x</p>", nullptr},
        {"smb://server/share", nullptr},
        {"C:\\Windows\\notepad.exe", nullptr},
        {"http://", nullptr},
        {"https:/a.example", nullptr},
        {"mailto:", nullptr},
        {"user@example.com", nullptr},
        {"word", nullptr},
        {"1.2.3", nullptr},
        {"", nullptr},
        {"   ", nullptr},
    };
    for (const Address& a : addresses) {
        fake.opened.clear();
        // Cleared for each row, so that a message found afterwards belongs to this address.
        form->controls().StatusBar1->clearMessage();
        form->controls().EditURL->setText(QString::fromUtf8(a.typed));
        click(form->controls().GoHPBtn);
        if (a.opened != nullptr) {
            EXPECT_EQ(fake.opened, QStringList{QString::fromUtf8(a.opened)}) << a.typed;
            // A refusal shows in the status bar, so an address that is handed on must leave the
            // bar empty.
            EXPECT_EQ(form->controls().StatusBar1->currentMessage(), "") << a.typed;
        } else {
            EXPECT_TRUE(fake.opened.isEmpty()) << a.typed;
            EXPECT_FALSE(form->controls().StatusBar1->currentMessage().isEmpty()) << a.typed;
        }
    }
    EXPECT_TRUE(fake.errors.empty()) << "no message box of its own";
    EXPECT_TRUE(fake.questions.empty());
}

TEST_F(Commands, HelpOpensTheProgramFoldersReadMeWhereverTheDialogsWent) {
    const QString readMe = QString::fromStdString((folder / "Readme.txt").string());
    // A record file chosen elsewhere moves the current directory to its folder, which has a
    // read-me of its own.
    testing_support::TempFolder elsewhere;
    // A decoy: a command that looked for the read-me in the current directory would open this one
    // after the move.
    testing_support::writeBytes(elsewhere / "Readme.txt", "not ours");
    records::writeRecordFile(book::RecordBook{}, elsewhere / "book.txt");
    // One answer for the single file dialog that the Open command brings up; a second dialog would
    // find the queue empty and fail the test.
    fake.chosenFiles = {QString::fromStdString((elsewhere / "book.txt").string())};
    // Help is asked for once before the directory changes and once after, and both must give the
    // same path.
    click(form->controls().HelpBtn);
    click(form->controls().OpenBtn);
    // If opening the file had not moved the current directory, the second click would prove
    // nothing, so the test stops here.
    ASSERT_EQ(std::filesystem::current_path(), elsewhere.path());
    click(form->controls().HelpBtn);
    EXPECT_EQ(fake.opened, (QStringList{readMe, readMe}));
}

TEST_F(Commands, PopupMenuOpensOnRightButtonReleaseOverTheFields) {
    EXPECT_FALSE(form->controls().PopupMenu1->isVisible());
    QTest::mousePress(form->controls().EditLogin, Qt::RightButton);
    EXPECT_FALSE(form->controls().PopupMenu1->isVisible()) << "not on press";
    QTest::mouseRelease(form->controls().EditLogin, Qt::RightButton);
    EXPECT_TRUE(form->controls().PopupMenu1->isVisible());
    // Closed again so that the next check sees the menu come up anew.
    form->controls().PopupMenu1->hide();
    // This click goes to the window itself instead of to one of its fields.
    QTest::mouseClick(form, Qt::RightButton, {}, QPoint(20, 260));
    EXPECT_TRUE(form->controls().PopupMenu1->isVisible());
    form->controls().PopupMenu1->hide();

    QStringList captions;
    for (QAction* a : form->controls().PopupMenu1->actions()) {
        // An item without a shortcut leaves a blank at the end of its caption, and a separator
        // shows as "-"; the expected list is written the same way.
        captions << (a->isSeparator() ? QStringLiteral("-")
                                      : a->text() + " " + a->shortcut().toString());
    }
    EXPECT_EQ(captions,
              (QStringList{"ログインＩＤをコピー(&C) Ctrl+C", "パスワードをコピー(&P) Ctrl+P", "-",
                           "ウェブページへ移動(&W) Ctrl+W", "パスワードの変更(&M) ", "-",
                           "バージョン情報(&V) ", "-", "検索(&F)… Ctrl+F",
                           "空きスロットへ移動(&E) Ctrl+E", "パスワードの生成(&G)… Ctrl+G",
                           "書き出す(&X)… ", "読み込む(&I)… "}));
    // The menu is hidden by now, but its actions still work when triggered directly.
    form->controls().CopyLoginPop->trigger();
    EXPECT_EQ(clipboardText(), "login-id");
}

TEST_F(Commands, AboutBoxIsModalAndOnlyOkOrTheCloseBoxClosesIt) {
    auto& about = program->AboutBox();
    EXPECT_EQ(about.windowTitle(), "バージョン情報");
    EXPECT_EQ(about.pos(), QPoint(250, 168));
    EXPECT_EQ(about.size(), QSize(335, 196));
    EXPECT_TRUE(about.BitBtn1->isDefault());
    // Both start with the answer that fails the test, so the checks below also fail if the timer's
    // steps never ran.
    bool wasModal = false;
    bool escClosed = true;
    // Queued before the box opens, because trigger() below does not return while the modal box is
    // up. The box's own event loop then runs these steps.
    QTimer::singleShot(0, [&] {
        wasModal = QApplication::activeModalWidget() == &about;
        QTest::keyClick(&about, Qt::Key_Escape);
        escClosed = !about.isVisible();
        // The label opens the home page and must leave the box open for the Return that follows.
        QTest::mouseClick(about.Label5, Qt::LeftButton);
        // Return presses the default button, BitBtn1, which closes the box and lets trigger()
        // return.
        QTest::keyClick(&about, Qt::Key_Return);
    });
    form->controls().V1->trigger();
    EXPECT_TRUE(wasModal);
    EXPECT_FALSE(escClosed);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(fake.opened, QStringList{app::kHomePage});
}

}  // namespace
