/*
 * Drives the database password window with simulated keys, mouse clicks and pastes, in its two
 * modes: New, with a confirmation field, and Open, without one. Most tests show the window through
 * the fixture's open() and then work on its public widgets, reading the result with
 * takePassword(). The last test instead calls the blocking askDatabasePassword() and answers it
 * from a timer that fires while the call waits. Key presses go to whichever widget has the focus,
 * so the tests set or await the focus before they type.
 */
#include "ui/keywindows/database_password_window.h"

#include "support/test_support.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

using keywindows::DatabasePasswordMode;
using keywindows::DatabasePasswordWindow;

// Longer than the start-up password's six bytes, and with characters CP932 lacks.
const QString kPassword = QStringLiteral("日本語のパスワード ¥ 🔑 émoji, \"quotes\"");

class DatabasePassword : public ::testing::Test {
  protected:
    void SetUp() override {
        mainWindow.setFixedSize(317, 310);
        mainWindow.show();
    }
    // Can be called again within a test: the assignment replaces the previous window, so each
    // table row starts with empty fields. Events are processed once so that showing and focusing
    // have taken effect before keys are sent.
    void open(DatabasePasswordMode mode) {
        window = std::make_unique<DatabasePasswordWindow>(fake.desktop, &mainWindow, mode);
        window->present();
        QCoreApplication::processEvents();
    }
    // Sends the key to the focused widget rather than a named one, which also tests that the key
    // works from where the user would be. Some widget must have the focus.
    static void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }

    // Declaration order matters: fake is built from folder's path, and window, declared last, is
    // destroyed first, before the mainWindow and fake.desktop it was given.
    testing_support::TempFolder folder;
    testing_support::FakeDesktop fake{folder.path()};
    QWidget mainWindow;
    std::unique_ptr<DatabasePasswordWindow> window;
};

TEST_F(DatabasePassword, FieldsAreMaskedAndKeepInputMethodsOut) {
    for (const auto mode : {DatabasePasswordMode::New, DatabasePasswordMode::Open}) {
        open(mode);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("データベースのパスワード"));
        EXPECT_TRUE(window->isModal());
        EXPECT_EQ(QApplication::focusWidget(), window->EditPassword);
        EXPECT_TRUE(window->ButtonOk->isDefault());
        // EditConfirm is null in Open mode, so code that uses it must test the pointer first, as
        // the loop below does.
        EXPECT_EQ(window->EditConfirm != nullptr, mode == DatabasePasswordMode::New);
        for (QLineEdit* field : {window->EditPassword, window->EditConfirm}) {
            if (field == nullptr) {
                continue;
            }
            EXPECT_EQ(field->echoMode(), QLineEdit::Password);
            EXPECT_TRUE(field->inputMethodHints() & Qt::ImhHiddenText);
            EXPECT_TRUE(field->inputMethodHints() & Qt::ImhSensitiveData);
            EXPECT_TRUE(field->inputMethodHints() & Qt::ImhNoPredictiveText);
            EXPECT_EQ(field->maxLength(), 32767);  // QLineEdit's own: no limit of ours
        }
        EXPECT_EQ(window->EditPassword->accessibleName(), QStringLiteral("パスワード"));
        if (window->EditConfirm != nullptr) {
            EXPECT_EQ(window->EditConfirm->accessibleName(), QStringLiteral("確認"));
        }
        // Assistive technology learns from this role that a dialog has opened.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(window.get())->role(), QAccessible::Dialog);
    }
}

// OK stays disabled until both fields hold the same password, and Enter presses nothing
// until then.
TEST_F(DatabasePassword, NewPasswordNeedsTheSameTwice) {
    // The mismatch message depends on the second field having text: "a" with an empty confirmation
    // is merely unfinished and shows no status, while an empty first field with "a" below it is
    // already a mismatch. "abc" against "ab" shows that a matching beginning doesn't count as
    // equal.
    const struct {
        QString first;
        QString second;
        bool enabled;
        QString status;
    } cases[] = {
        {"", "", false, ""},
        {"a", "", false, ""},
        {"", "a", false, QStringLiteral("確認のパスワードが一致しません。")},
        {"abc", "abd", false, QStringLiteral("確認のパスワードが一致しません。")},
        {"abc", "ab", false, QStringLiteral("確認のパスワードが一致しません。")},
        {"abc", "abc", true, ""},
        {kPassword, kPassword, true, ""},
    };
    for (const auto& c : cases) {
        open(DatabasePasswordMode::New);
        testing_support::typeText(window->EditPassword, c.first);
        // typeText is given the confirmation field after the focus has moved there, so the Return
        // below is also sent from that field.
        window->EditConfirm->setFocus();
        testing_support::typeText(window->EditConfirm, c.second);
        EXPECT_EQ(window->ButtonOk->isEnabled(), c.enabled) << c.first.toStdString();
        EXPECT_EQ(window->LabelStatus->text(), c.status) << c.first.toStdString();
        key(Qt::Key_Return);
        // Enter closes the window just when OK is enabled; in the refused rows it must stay open
        // and takePassword() must give nothing.
        EXPECT_EQ(window->isVisible(), !c.enabled) << c.first.toStdString();
        const auto taken = window->takePassword();
        EXPECT_EQ(taken.has_value(), c.enabled) << c.first.toStdString();
        if (taken) {
            // toStdString gives UTF-8, so this compares the bytes of the password and not just its
            // characters.
            EXPECT_EQ(taken->view(), c.first.toStdString());
        }
    }
}

// The password may be pasted, into both fields.
TEST_F(DatabasePassword, PastingIsAllowed) {
    open(DatabasePasswordMode::New);
    QApplication::clipboard()->setText(kPassword);
    QTest::keyClick(window->EditPassword, Qt::Key_V, Qt::ControlModifier);
    window->EditConfirm->setFocus();
    QTest::keyClick(window->EditConfirm, Qt::Key_V, Qt::ControlModifier);
    // The clipboard is shared by the whole process, so the password is removed before other tests
    // run. The checks that follow then rest on what the fields themselves hold.
    QApplication::clipboard()->clear();
    EXPECT_TRUE(window->ButtonOk->isEnabled());
    QTest::mouseClick(window->ButtonOk, Qt::LeftButton);
    EXPECT_EQ(window->takePassword()->view(), kPassword.toStdString());
}

// Taking the password or cancelling empties the fields, and overwrites the characters where
// the field kept them.
TEST_F(DatabasePassword, FieldsAreWipedWhenTheWindowCloses) {
    // Four ways to close the window. Just the OK row yields a password, but all four must leave
    // the fields wiped.
    const struct {
        const char* name;
        std::function<void(DatabasePasswordWindow&)> close;
        bool taken;
    } cases[] = {
        {"OK", [](DatabasePasswordWindow& w) { QTest::mouseClick(w.ButtonOk, Qt::LeftButton); },
         true},
        {"Cancel",
         [](DatabasePasswordWindow& w) { QTest::mouseClick(w.ButtonCancel, Qt::LeftButton); },
         false},
        {"Esc", [](DatabasePasswordWindow&) { key(Qt::Key_Escape); }, false},
        {"close box", [](DatabasePasswordWindow& w) { w.close(); }, false},
    };
    for (const auto& c : cases) {
        open(DatabasePasswordMode::New);
        testing_support::typeText(window->EditPassword, kPassword);
        window->EditConfirm->setFocus();
        testing_support::typeText(window->EditConfirm, kPassword);
        // The fields' texts as they keep them: these share their buffers.
        const QString kept[] = {window->EditPassword->text(), window->EditConfirm->text()};
        c.close(*window);
        EXPECT_FALSE(window->isVisible()) << c.name;
        // Asked before the buffers are examined, so the wipe may come either at closing or when
        // the password is taken.
        EXPECT_EQ(window->takePassword().has_value(), c.taken) << c.name;
        for (const QString& text : kept) {
            // QString copies share one buffer until one of them is written to through the usual
            // calls. A field that was simply cleared would leave the old text in these copies;
            // seeing NULs here, at the full original length, shows that the shared characters
            // themselves were overwritten.
            EXPECT_EQ(text, QString(kPassword.size(), QChar(u'\0'))) << c.name;
        }
        // Overwriting alone would leave a field full of NULs, so the fields must be empty as well.
        EXPECT_TRUE(window->EditPassword->text().isEmpty()) << c.name;
        EXPECT_TRUE(window->EditConfirm->text().isEmpty()) << c.name;
    }
}

// The function waits for the answer: the UTF-8 bytes on OK, nothing on Cancel; asked again
// after a wrong password, it says so.
TEST_F(DatabasePassword, AskGivesThePasswordOrNothing) {
    const struct {
        const char* name;
        DatabasePasswordMode mode;
        bool afterWrong;
        bool cancel;
    } cases[] = {
        {"new", DatabasePasswordMode::New, false, false},
        {"new, cancelled", DatabasePasswordMode::New, false, true},
        {"open", DatabasePasswordMode::Open, false, false},
        {"open again", DatabasePasswordMode::Open, true, false},
        {"open, cancelled", DatabasePasswordMode::Open, true, true},
    };
    for (const auto& c : cases) {
        bool answered = false;
        // Has to be set up before askDatabasePassword, which doesn't return until the window is
        // answered. The zero timer fires once that call runs its event loop, and the captured
        // locals outlive it because the call is still waiting.
        QTimer::singleShot(0, [&] {
            auto* shown = qobject_cast<DatabasePasswordWindow*>(QApplication::activeModalWidget());
            ASSERT_NE(shown, nullptr) << c.name;
            // Focus can arrive later than the window itself, so events are processed until the
            // password field has it; the keys below depend on that.
            EXPECT_TRUE(QTest::qWaitFor([&] {
                return QApplication::focusWidget() == shown->EditPassword;
            })) << c.name;
            EXPECT_EQ(shown->LabelStatus->text(),
                      c.afterWrong ? keywindows::kWrongDatabasePassword : QString())
                << c.name;
            EXPECT_TRUE(shown->EditPassword->text().isEmpty());
            testing_support::typeText(shown->EditPassword, kPassword);
            if (shown->EditConfirm != nullptr) {
                // Tab, not setFocus, so the tab order from the password to its confirmation is
                // tested too.
                key(Qt::Key_Tab);
                testing_support::typeText(shown->EditConfirm, kPassword);
            }
            key(c.cancel ? Qt::Key_Escape : Qt::Key_Return);
            // Set last, so a lambda that stopped early at the null check leaves it false.
            answered = true;
        });
        const auto password =
            keywindows::askDatabasePassword(&mainWindow, fake.desktop, c.mode, c.afterWrong);
        EXPECT_TRUE(answered) << c.name;
        EXPECT_EQ(password.has_value(), !c.cancel) << c.name;
        if (password) {
            // Even the mode that follows a wrong password returns the typed text unchanged, as
            // UTF-8 bytes.
            EXPECT_EQ(password->view(), kPassword.toUtf8().toStdString()) << c.name;
        }
    }
}

}  // namespace
