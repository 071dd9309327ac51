// The main window from the keyboard: the desktop's standard keys for the tool bar's commands,
// and the pop-up menu from Shift+F10 or the Menu key.
#include "support/program_fixture.h"

#include <gtest/gtest.h>
#include <QMenu>

#include <functional>

namespace {

using qt::Answer;
using qt::FileDialogKind;
using testing_support::ProgramTest;

// One key press for the tests: press() sends key and modifiers, while name is only the label that
// SCOPED_TRACE prints when a check fails.
struct Key {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// The order matters: the rows of StandardKeysRunTheToolBarCommandsFromEveryField pick these by
// index, so a key inserted in the middle would pair later keys with the wrong checks. Add new ones
// at the end.
const Key kCommandKeys[] = {
    {"Ctrl+N", Qt::Key_N, Qt::ControlModifier}, {"Ctrl+O", Qt::Key_O, Qt::ControlModifier},
    {"Ctrl+S", Qt::Key_S, Qt::ControlModifier}, {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier},
    {"F1", Qt::Key_F1, Qt::NoModifier},
};
// PasswordChangeIsReachableThroughTheMenu takes entry 0 from here.
const Key kMenuKeys[] = {
    {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier},
    {"Menu", Qt::Key_Menu, Qt::NoModifier},
};

class Keyboard : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // expectNothingHappened() compares EditName with this same text, so the two must change
        // together.
        form->controls().EditName->setBytes("name");
        form->controls().EditURL->setBytes("https://a.example/");
    }
    void TearDown() override {
        // A test may end with the menu still open, as MenuKeysOpenThePopupMenuAtTheFocusedControl
        // does, so it is closed while the form is still there.
        form->controls().PopupMenu1->hide();
        ProgramTest::TearDown();
    }
    void press(QWidget* w, const Key& k) {
        w->setFocus();
        // QTest delivers the key to w itself, not to whatever holds the focus, so a disabled field
        // can be a target too.
        QTest::keyClick(w, k.key, k.modifiers);
    }
    // Nothing at all happened: no question, dialog, error or opened target, no menu.
    void expectNothingHappened() {
        // The fake's lists are not cleared here, so a caller that presses several keys checks
        // everything recorded since the test began, not just the last press.
        EXPECT_TRUE(fake.questions.empty());
        EXPECT_TRUE(fake.dialogs.empty());
        EXPECT_TRUE(fake.opened.empty());
        EXPECT_TRUE(fake.errors.empty());
        EXPECT_FALSE(form->controls().PopupMenu1->isVisible());
        EXPECT_EQ(form->controls().EditName->text(), "name");
    }
};

TEST_F(Keyboard, StandardKeysRunTheToolBarCommandsFromEveryField) {
    struct Row {
        Key key;
        // Runs after the book is opened and before the key is pressed. It may be left empty, and
        // then the loop skips it.
        std::function<void()> prepare;
        std::function<void()> check;
    };
    const Row rows[] = {
        {kCommandKeys[0], {}, [this] { EXPECT_EQ(shown(), testing_support::kEmptyFields); }},
        {kCommandKeys[1], [this] { fake.chosenFiles = {""}; },
         [this] {
             ASSERT_EQ(fake.dialogs.size(), 1u);
             EXPECT_EQ(fake.dialogs[0].kind, FileDialogKind::Open);
         }},
        {kCommandKeys[2], [this] { fake.chosenFiles = {""}; },
         [this] {
             ASSERT_EQ(fake.dialogs.size(), 1u);
             EXPECT_EQ(fake.dialogs[0].kind, FileDialogKind::Save);
         }},
        // Quitting asks about unsaved edits first, like the tool button; Cancel stays.
        {kCommandKeys[3],
         [this] {
             // Typing over the opened book's "name" leaves an unsaved edit, which is what makes
             // quitting ask.
             form->controls().EditName->setBytes("typed");
             fake.answers = {Answer::Cancel};
         },
         [this] {
             ASSERT_EQ(fake.questions.size(), 1u);
             EXPECT_EQ(fake.questions[0].title, "ファイルの保存");
             EXPECT_TRUE(form->isVisible());
         }},
        {kCommandKeys[4],
         {},
         [this] {
             EXPECT_EQ(fake.opened,
                       QStringList{QString::fromStdString(fake.desktop.readme.string())});
         }},
    };
    const QList<QWidget*> fields{form->controls().EditName, form->controls().EditLogin,
                                 form->controls().EditPW,   form->controls().EditURL,
                                 form->controls().Memo,     form->controls().SB};
    // Six fields times five keys give 30 rounds.
    for (QWidget* field : fields) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.key.name) + " in " + field->metaObject()->className());
            book::RecordBook named;
            named[1].Name = "name";
            // Opened anew each round, because earlier rounds change the fields: Ctrl+N empties
            // them and Ctrl+Q leaves "typed" in the name.
            openBook(named);
            // Cleared only after openBook(), so that anything recorded while opening does not
            // count towards the row's check.
            fake.questions.clear();
            fake.dialogs.clear();
            fake.opened.clear();
            // Calling an empty std::function would throw std::bad_function_call.
            if (row.prepare) {
                row.prepare();
            }
            press(field, row.key);
            row.check();
            // An answer or file name still queued would mean that the command never asked for it,
            // and a later round could use it up by mistake.
            EXPECT_TRUE(fake.answers.empty());
            EXPECT_TRUE(fake.chosenFiles.empty());
        }
    }
}

TEST_F(Keyboard, OnlyTheExactCombinationsCount) {
    // Near misses: each shares its key with a real combination but differs in the modifiers, such
    // as F10 without Shift.
    const Key others[] = {
        {"Ctrl+Shift+S", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier},
        {"Ctrl+Alt+N", Qt::Key_N, Qt::ControlModifier | Qt::AltModifier},
        {"Shift+F1", Qt::Key_F1, Qt::ShiftModifier},
        {"Ctrl+F10", Qt::Key_F10, Qt::ControlModifier},
        {"F10", Qt::Key_F10, Qt::NoModifier},
    };
    for (const auto& k : others) {
        SCOPED_TRACE(k.name);
        press(form->controls().ButtonAdd, k);
        expectNothingHappened();
    }
}

TEST_F(Keyboard, MenuKeysOpenThePopupMenuAtTheFocusedControl) {
    for (const auto& k : kMenuKeys) {
        for (QWidget* control : std::initializer_list<QWidget*>{form->controls().EditURL,
                                                                form->controls().ButtonAdd}) {
            SCOPED_TRACE(std::string(k.name) + " on " + control->metaObject()->className());
            press(control, k);
            ASSERT_TRUE(form->controls().PopupMenu1->isVisible());
            // At the control: over its columns and reaching its rows (the menu stays on the
            // screen, so it may open above the control or end at the screen's right edge).
            const QRect at(control->mapToGlobal(QPoint(0, 0)), control->size());
            const QRect menu = form->controls().PopupMenu1->geometry();
            // The two column ranges must overlap. With a control at columns 100 to 199, a menu at
            // 150 to 300 passes, but one starting at 200 fails.
            EXPECT_TRUE(menu.left() <= at.right() && menu.right() >= at.left()) << menu.left();
            // The same test for rows, with 2 pixels to spare: under a control whose last row is
            // 69, a menu may start at 71 but not at 72.
            EXPECT_TRUE(menu.top() <= at.bottom() + 2 && menu.bottom() >= at.top() - 2)
                << menu.top() << ".." << menu.bottom();
            // Closed so that the next round's visibility check proves that its own key opened the
            // menu.
            form->controls().PopupMenu1->hide();
        }
    }
    // The keyboard's own menu request (as a platform sends it) does the same.
    form->controls().EditLogin->setFocus();
    // Both points name the same spot, first within the field and then on the screen.
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(5, 5),
                              form->controls().EditLogin->mapToGlobal(QPoint(5, 5)));
    // sendEvent() returns after the event is handled and does not take ownership, so the event can
    // live on the stack and the menu can be checked at once.
    QApplication::sendEvent(form->controls().EditLogin, &request);
    EXPECT_TRUE(form->controls().PopupMenu1->isVisible());
}

TEST_F(Keyboard, PasswordChangeIsReachableThroughTheMenu) {
    press(form->controls().EditName, kMenuKeys[0]);
    ASSERT_TRUE(form->controls().PopupMenu1->isVisible());
    // Sent to the menu, not the field, so M selects a menu item instead of being typed into the
    // name.
    QTest::keyClick(form->controls().PopupMenu1, Qt::Key_M);
    settle();
    EXPECT_FALSE(form->controls().PopupMenu1->isVisible());
    EXPECT_TRUE(program->KeyChanger().isVisible());
}

TEST_F(Keyboard, KeysDoNothingInThePasswordWindows) {
    auto& changer = program->KeyChanger();
    form->KeyChangeClick();
    settle();
    for (const auto& k : kCommandKeys) {
        SCOPED_TRACE(k.name);
        // The focus is in the password window, yet the checks look at the main window's name and
        // menu, which must stay untouched.
        press(changer.Editkc, k);
        expectNothingHappened();
    }
    for (const auto& k : kMenuKeys) {
        SCOPED_TRACE(k.name);
        press(changer.Editkc, k);
        expectNothingHappened();
    }
}

// Locked behind the entry window: the main window takes no keys at all.
class LockedKeyboard : public Keyboard {
  protected:
    // Keyboard::SetUp() still runs, so the fields are filled behind the lock and
    // expectNothingHappened() finds its "name".
    bool startUnlocked() const override { return false; }
};

TEST_F(LockedKeyboard, KeysDoNothingWhileTheMainWindowIsLocked) {
    // Without the lock the presses below would prove nothing, so the test stops here if the form
    // is enabled.
    ASSERT_FALSE(form->isEnabled());
    // Tries a field of the locked window itself, then the password field of the entry window in
    // front of it.
    for (QWidget* target : std::initializer_list<QWidget*>{form->controls().EditName,
                                                           program->FormPass().EditPassIn}) {
        for (const auto& k : kCommandKeys) {
            SCOPED_TRACE(k.name);
            press(target, k);
            expectNothingHappened();
        }
        for (const auto& k : kMenuKeys) {
            SCOPED_TRACE(k.name);
            press(target, k);
            expectNothingHappened();
        }
    }
}

}  // namespace
