/*
 * Drives the main window's copy, paste, web page, help, popup menu and about box commands with key
 * and mouse events, then checks what they leave behind. The fixture fills the fields with distinct
 * texts, so the clipboard's content tells which field was copied. Opened addresses and files are
 * recorded in the fixture's fake, which also supplies the file dialog's answer; the clipboard is
 * the application's own.
 */
#include "files/record_file.h"
#include "support/program_fixture.h"

#include <gtest/gtest.h>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTimer>

namespace {

using testing_support::ProgramTest;

class Commands : public ProgramTest {
  protected:
    void SetUp() override {
        // The base set-up has to come first, since form is used right after it.
        ProgramTest::SetUp();
        form->EditName->setBytes("name");
        form->EditLogin->setBytes("login-id");
        form->EditPW->setBytes("pass");
        form->EditURL->setBytes("https://a.example/");
        // A known text no field holds, so a command that must not copy can be told from one that
        // did.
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
    const QList<QWidget*> fields{form->EditName, form->EditLogin, form->EditPW, form->EditURL,
                                 form->Memo};
    for (QWidget* field : fields) {
        for (const auto& s : shortcuts) {
            // Both records are reset in each round: otherwise the text from Ctrl+P would still be
            // there when Ctrl+W is checked for leaving the clipboard alone.
            QApplication::clipboard()->setText("before");
            fake.opened.clear();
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
    form->EditName->setFocus();
    QTest::keyClick(form->EditName, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(form->EditName, Qt::Key_W, Qt::ControlModifier | Qt::AltModifier);
    // Taken as plain Ctrl+C or Ctrl+W, the keys would have left "login-id" here or an address in
    // fake.opened.
    EXPECT_EQ(clipboardText(), "before");
    EXPECT_TRUE(fake.opened.empty());
}

TEST_F(Commands, CtrlCWithASelectedNameCopiesTheWholeLoginId) {
    form->EditName->setFocus();
    // Selects "am" of "name". The field's own copy would put that on the clipboard; the window's
    // shortcut has to win and copy the login field instead, moving the focus there.
    form->EditName->setSelection(1, 2);
    QTest::keyClick(form->EditName, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboardText(), "login-id");
    EXPECT_EQ(QApplication::focusWidget(), form->EditLogin);
    EXPECT_EQ(form->EditLogin->selectedText(), "login-id");
}

TEST_F(Commands, CopiedTextIsMarkedAsASecret) {
    click(form->PWCopyBtn);
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    // Stops the test here, as the next lines dereference the pointer.
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->text(), "pass");
    // The hint by which KDE's clipboard manager recognises a password and keeps it out of its
    // history.
    EXPECT_EQ(mime->data("x-kde-passwordManagerHint"), "secret");
    EXPECT_EQ(QApplication::focusWidget(), form->EditPW);
}

TEST_F(Commands, CopyingAnEmptyFieldLeavesTheClipboard) {
    form->EditPW->setBytes("");
    click(form->PWCopyBtn);
    // The same empty field by way of the shortcut, sent to another field, so both routes to the
    // copy are covered.
    QTest::keyClick(form->EditName, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(clipboardText(), "before");
}

TEST_F(Commands, OtherEditShortcutsKeepTheirMeaningInTheFields) {
    form->EditName->setFocus();
    form->EditName->selectAll();
    QTest::keyClick(form->EditName, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(form->EditName->text(), "");
    EXPECT_EQ(clipboardText(), "name");
    QTest::keyClick(form->EditName, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form->EditName->text(), "name");
    // Moves the caret to the end and drops any selection, so that the paste appends to "name"
    // instead of replacing part of it.
    form->EditName->end(false);
    QTest::keyClick(form->EditName, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form->EditName->text(), "namename");
}

TEST_F(Commands, HiddenPasteButtonsInsertAtTheCaretAndSetTheFlag) {
    struct Paste {
        platform::PushButton* button;
        platform::CodePageLineEdit* field;
    };
    for (const auto& p :
         {Paste{form->PasteBtn01, form->EditLogin}, Paste{form->PasteBtn02, form->EditPW}}) {
        p.field->setBytes("abcd");
        // Selects "bc" of "abcd", so the paste replaces those two characters and gives "a鍵d". The
        // selection has to survive the focus moving to the button.
        p.field->setSelection(1, 2);
        QApplication::clipboard()->setText(QStringLiteral("鍵"));
        p.button->setFocus();
        QTest::keyClick(p.button, Qt::Key_Space);
        EXPECT_EQ(p.field->text(), QStringLiteral("a鍵d"));
        EXPECT_TRUE(p.field->edited());
        // Text CP932 cannot hold stays refused.
        p.field->setBytes("x");
        QApplication::clipboard()->setText(QString::fromUtf8("\xF0\x9F\x98\x80"));
        // Return has to press the button just as Space did above; the refused paste leaves "x" as
        // it was.
        QTest::keyClick(p.button, Qt::Key_Return);
        EXPECT_EQ(p.field->text(), "x");
    }
    form->Buttonkeyini->setFocus();
    QTest::keyClick(form->Buttonkeyini, Qt::Key_Space);  // does nothing
}

TEST_F(Commands, WebPageUsesTheUnsavedAddressAndHelpTheReadMe) {
    form->EditURL->clear();
    typeInto(form->EditURL, "https://typed.example/");
    click(form->GoHPBtn);
    EXPECT_EQ(fake.opened, (QStringList{"https://typed.example/"}));
    // Slot 1 is still empty, so the address opened came from the field and not from the table.
    EXPECT_TRUE(form->PWtable[1].URL.empty());
}

TEST_F(Commands, HelpOpensTheProgramFoldersReadMeWhereverTheDialogsWent) {
    const QString readMe = QString::fromStdString((folder / "Readme.txt").string());
    // A record file chosen elsewhere moves the current directory to its folder, which has a
    // read-me of its own.
    testing_support::TempFolder elsewhere;
    // A decoy: a read-me looked up relative to the current directory would be this one.
    testing_support::writeBytes(elsewhere / "Readme.txt", "not ours");
    files::writeRecordFile(book::PWtable{}, elsewhere / "book.txt");
    fake.chosenFiles = {QString::fromStdString((elsewhere / "book.txt").string())};
    click(form->HelpBtn);
    click(form->OpenBtn);
    // Without this move the second Help click would prove nothing, so the test stops if the
    // directory did not change.
    ASSERT_EQ(std::filesystem::current_path(), elsewhere.path());
    click(form->HelpBtn);
    EXPECT_EQ(fake.opened, (QStringList{readMe, readMe}));
}

TEST_F(Commands, PopupMenuOpensOnRightButtonReleaseOverTheFields) {
    EXPECT_FALSE(form->PopupMenu1->isVisible());
    QTest::mousePress(form->EditLogin, Qt::RightButton);
    EXPECT_FALSE(form->PopupMenu1->isVisible()) << "not on press";
    QTest::mouseRelease(form->EditLogin, Qt::RightButton);
    EXPECT_TRUE(form->PopupMenu1->isVisible());
    form->PopupMenu1->hide();
    // The right click also opens the menu when it goes to the window itself instead of a field.
    QTest::mouseClick(form, Qt::RightButton, {}, QPoint(20, 260));
    EXPECT_TRUE(form->PopupMenu1->isVisible());
    form->PopupMenu1->hide();

    QStringList captions;
    for (QAction* a : form->PopupMenu1->actions()) {
        // An action without a shortcut ends in a bare space, as in "バージョン情報(&V) " below; a
        // separator becomes "-".
        captions << (a->isSeparator() ? QStringLiteral("-")
                                      : a->text() + " " + a->shortcut().toString());
    }
    EXPECT_EQ(captions,
              (QStringList{"ログインＩＤをコピー(&C) Ctrl+C", "パスワードをコピー(&P) Ctrl+P", "-",
                           "ウェブページへ移動(&W) Ctrl+W", "パスワードの変更(&M) ", "-",
                           "バージョン情報(&V) "}));
    form->CopyLoginPop->trigger();
    EXPECT_EQ(clipboardText(), "login-id");
}

TEST_F(Commands, AboutBoxIsModalAndOnlyOkOrTheCloseBoxClosesIt) {
    auto& about = program->AboutBox();
    EXPECT_EQ(about.windowTitle(), "バージョン情報");
    EXPECT_EQ(about.pos(), QPoint(250, 168));
    EXPECT_EQ(about.size(), QSize(335, 196));
    EXPECT_TRUE(about.BitBtn1->isDefault());
    // Both flags start at the value that fails, so the test cannot pass if the timer's function
    // never runs.
    bool wasModal = false;
    bool escClosed = true;
    // Queued before the box opens, because trigger returns only once the modal box is closed: the
    // function runs inside the box's own event loop. That also keeps the locals it captures by
    // reference alive.
    QTimer::singleShot(0, [&] {
        wasModal = QApplication::activeModalWidget() == &about;
        QTest::keyClick(&about, Qt::Key_Escape);
        escClosed = !about.isVisible();
        // Clicking this label opens the home page and has to leave the box open, so that Return
        // can then close it through the default button.
        QTest::mouseClick(about.Label5, Qt::LeftButton);
        QTest::keyClick(&about, Qt::Key_Return);
    });
    form->V1->trigger();
    EXPECT_TRUE(wasModal);
    EXPECT_FALSE(escClosed);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(fake.opened, QStringList{app::kHomePage});
}

}  // namespace
