/*
 * Checks the password generator window: its defaults, how changed settings make new passwords, and
 * how a password is handed over or dropped. The window gets a callback that receives the password
 * and answers whether it was taken; the fixture's callback records each one in used and returns
 * take. That answer decides whether the window closes. expectShows compares the shown text,
 * length, characters and strength with given settings, using the same alphabet and strengthBits
 * functions of the password module. One test replaces the random source with one that throws.
 */
#include "ui/keywindows/generator_window.h"

#include "core/failure.h"
#include "support/program_fixture.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using password::GeneratorSettings;

class GeneratorWindowTest : public testing_support::ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // Built after the base SetUp, which provides the form handed over here. The callback reads
        // take when it is called, so a test can change the answer after the window is open.
        window = std::make_unique<keywindows::GeneratorWindow>(fake.desktop, form,
                                                               [this](const password::Secret& pw) {
                                                                   // Copies the characters into a string of its own, as
                                                                   // the window forgets its password on closing.
                                                                   used.emplace_back(pw.view());
                                                                   return take;
                                                               });
    }
    void TearDown() override {
        // Released before the base TearDown, while the form the window was given still exists.
        window.reset();
        ProgramTest::TearDown();
    }
    void open() { present(*window); }
    void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }
    QString strength(const GeneratorSettings& s) const {
        // Rounds down to whole bits, so the label never claims more strength than was computed.
        return QStringLiteral("強度: %1 ビット")
            .arg(static_cast<int>(std::floor(password::strengthBits(s))));
    }
    void expectShows(const GeneratorSettings& s) {
        const std::string pw = std::string(window->password().view());
        EXPECT_EQ(window->EditPassword->text().toStdString(), pw);
        EXPECT_EQ(pw.size(), static_cast<std::size_t>(s.length));
        // No position found means that each character is in the alphabet of these settings. It
        // doesn't demand a character from each chosen class.
        EXPECT_EQ(pw.find_first_not_of(password::alphabet(s)), std::string::npos) << pw;
        EXPECT_EQ(window->LabelStrength->text(), strength(s));
    }

    std::unique_ptr<keywindows::GeneratorWindow> window;
    bool take = true;
    std::vector<std::string> used;
};

TEST_F(GeneratorWindowTest, OpensWithAPasswordOfTheDefaults) {
    EXPECT_TRUE(window->password().empty());  // none is made before the window is shown
    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("パスワードの生成"));
    EXPECT_EQ(window->pos(), QPoint(362, 213));
    EXPECT_TRUE(window->isModal());
    EXPECT_EQ(window->settings(), GeneratorSettings{});
    // Empty braces stand for the default settings, whose length is 20.
    expectShows({});
    EXPECT_TRUE(window->EditPassword->isReadOnly());
    EXPECT_TRUE(window->ButtonUse->isDefault());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.get())->role(), QAccessible::Dialog);
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Looks at direct children that Tab can reach. Inner parts of a compound widget, such as
        // the line edit inside the spin box, have another parent and are passed over.
        if (w->focusPolicy() & Qt::TabFocus && w->parentWidget() == window.get()) {
            // An explicitly set accessible name comes first; otherwise the name the widget's
            // accessibility interface works out is used, for example from a check box's own text.
            // Either way a screen reader has something to say.
            const QString name =
                w->accessibleName().isEmpty()
                    ? static_cast<QAccessibleInterface*>(QAccessible::queryAccessibleInterface(w))
                          ->text(QAccessible::Name)
                    : w->accessibleName();
            EXPECT_FALSE(name.isEmpty()) << w->metaObject()->className();
        }
    }
}

// Enter presses the default button from the settings too: the password goes to the main
// window, and the window closes and forgets it.
TEST_F(GeneratorWindowTest, EnterUsesThePasswordAndCloses) {
    const struct {
        const char* name;
        std::function<QWidget*(keywindows::GeneratorWindow&)> focus;
    } rows[] = {
        {"default button", [](auto& w) { return w.ButtonUse; }},
        {"length", [](auto& w) { return w.SpinLength; }},
        {"a class", [](auto& w) { return w.CheckDigits; }},
    };
    for (const auto& row : rows) {
        used.clear();
        // The same window is shown again for each row, so this also tests that it works after
        // having been closed.
        open();
        row.focus(*window)->setFocus();
        // Copied before Enter, because closing empties the window's password and nothing would be
        // left to compare with.
        const std::string shown = std::string(window->password().view());
        key(Qt::Key_Return);
        // Comparing the whole list catches a second call to the callback as well as a wrong
        // password.
        ASSERT_EQ(used, std::vector<std::string>{shown}) << row.name;
        EXPECT_FALSE(window->isVisible()) << row.name;
        EXPECT_TRUE(window->password().empty()) << row.name;
        EXPECT_TRUE(window->EditPassword->text().isEmpty()) << row.name;
        // Activation passes back to the main window through events, which must be processed before
        // the active window is read.
        settle();
        EXPECT_EQ(QApplication::activeWindow(), form) << row.name;
    }
}

TEST_F(GeneratorWindowTest, PasswordRefusedByTheMainWindowStays) {
    open();
    // From here the callback refuses. It must still be called once, and the window then keeps both
    // its place and the same password so that the user loses nothing.
    take = false;
    const std::string shown = std::string(window->password().view());
    key(Qt::Key_Return);
    EXPECT_EQ(used.size(), 1u);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->password(), shown);
}

TEST_F(GeneratorWindowTest, EscClosesWithoutAChange) {
    open();
    key(Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(used.empty());
    EXPECT_TRUE(window->password().empty());
    open();
    QTest::mouseClick(window->ButtonCancel, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(used.empty());
}

// Each change of the settings makes a new password with them; the settings stay for the next
// showing, which makes a fresh password.
TEST_F(GeneratorWindowTest, SettingsMakeTheirPasswordAndLast) {
    open();
    window->SpinLength->setFocus();
    key(Qt::Key_Down);
    // One step down from the default 20. The braces set just the length and leave the other
    // settings at their defaults.
    expectShows({19});
    window->SpinLength->setValue(8);
    key(Qt::Key_Down);  // 8 is the shortest
    // Down at 8 must not step to 7; the same is tested at the other end, where Up at 64 stays at
    // 64.
    EXPECT_EQ(window->SpinLength->value(), 8);
    window->SpinLength->setValue(64);
    key(Qt::Key_Up);  // 64 the longest
    expectShows({64});
    window->SpinLength->setValue(12);
    window->CheckSymbols->setFocus();
    key(Qt::Key_Space);
    // The order is length, upper case, lower case, digits, symbols. Space has just cleared the
    // symbols box, so the last one is false.
    const GeneratorSettings chosen{12, true, true, true, false};
    EXPECT_EQ(window->settings(), chosen);
    expectShows(chosen);

    const std::string before = std::string(window->password().view());
    QTest::mouseClick(window->ButtonNew, Qt::LeftButton);
    expectShows(chosen);
    // Two random passwords of 12 characters could in principle be equal, but the chance is too
    // small to matter.
    EXPECT_NE(window->password(), before);

    // Closing drops the password but not the settings, so the next showing must start from length
    // 12 without symbols and not from the defaults.
    key(Qt::Key_Escape);
    open();
    EXPECT_EQ(window->settings(), chosen);
    expectShows(chosen);
}

// The look-alikes start in; the check box leaves them out of every password made
// while it is checked, and the strength counts what remains.
TEST_F(GeneratorWindowTest, LookAlikesCanBeLeftOut) {
    open();
    EXPECT_FALSE(window->CheckLookAlikes->isChecked());
    EXPECT_EQ(window->CheckLookAlikes->text(), QStringLiteral("紛らわしい文字を除く(&X)"));
    window->CheckLookAlikes->setFocus();
    key(Qt::Key_Space);
    ASSERT_TRUE(window->CheckLookAlikes->isChecked());
    // The sixth value leaves the look-alikes out; the others repeat the defaults, which shows that
    // the box changes nothing else.
    const GeneratorSettings without{20, true, true, true, true, true};
    EXPECT_EQ(window->settings(), without);
    EXPECT_EQ(window->LabelStrength->text(), strength(without));
    // Makes the check above meaningful: if both strengths rounded down to the same number, a label
    // that ignored the box would pass.
    EXPECT_NE(strength(without), strength({}));
    // A single password may lack look-alikes by pure chance, so a hundred are made, with a click
    // on ButtonNew after each check.
    for (int k = 0; k < 100; ++k) {
        expectShows(without);
        ASSERT_EQ(window->password().view().find_first_of(password::kLookAlikes), std::string::npos)
            << window->password().view();
        QTest::mouseClick(window->ButtonNew, Qt::LeftButton);
    }
    window->CheckLookAlikes->setChecked(false);
    expectShows({});
}

TEST_F(GeneratorWindowTest, NoClassChosenMakesNoPassword) {
    open();
    // Each box cleared changes the settings; with the fourth gone no characters remain to choose
    // from, and the old password must disappear and not stay on show.
    for (QCheckBox* box :
         {window->CheckUpper, window->CheckLower, window->CheckDigits, window->CheckSymbols}) {
        box->setChecked(false);
    }
    EXPECT_TRUE(window->password().empty());
    EXPECT_TRUE(window->EditPassword->text().isEmpty());
    EXPECT_FALSE(window->ButtonUse->isEnabled());
    EXPECT_EQ(window->LabelStrength->text(), QStringLiteral("文字の種類を一つ以上選んでください"));
    // With ButtonUse disabled, Enter must neither call the callback nor close the window.
    key(Qt::Key_Return);
    EXPECT_TRUE(used.empty());
    EXPECT_TRUE(window->isVisible());
    // One class is enough to make a password again. The length is still 20 and the other three
    // boxes stay clear.
    window->CheckDigits->setChecked(true);
    expectShows({20, false, false, true, false});
    EXPECT_TRUE(window->ButtonUse->isEnabled());
}

// A random generator that fails is an error shown in the error box; the window goes on.
TEST_F(GeneratorWindowTest, FailingRandomBytesAreShown) {
    // Replaces the fixture's window with one whose fourth argument supplies the random bytes, here
    // by throwing. Making the first password on showing is what sets it off.
    window = std::make_unique<keywindows::GeneratorWindow>(
        fake.desktop, form, [](const password::Secret&) { return true; },
        [](std::span<unsigned char>) { throw core::Failure("乱数なし"); });
    window->present();
    settle();
    // Exactly one message, carrying the failure's own text; the exception must not escape from
    // present() or the event loop.
    EXPECT_EQ(fake.errors, QStringList{QStringLiteral("乱数なし")});
    EXPECT_TRUE(window->password().empty());
    window->hide();
}

}  // namespace
