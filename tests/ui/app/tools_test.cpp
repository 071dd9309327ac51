// The main window's tools: the slot number in the status bar, and the find window, the
// password generator and the import as the pop-up menu and the keys reach them, with the
// question before typing in the fields would be lost.
#include "core/book/open_book.h"
#include "qt/codepage.h"
#include "support/program_fixture.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace {

using testing_support::ProgramTest;

class Tools : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        book::RecordBook book;
        book[1] = {"first", "id1", "pw1", "", ""};
        book[7] = {*qt::encodeCp932(QStringLiteral("あかね銀行")), "akane", "pw7", "", ""};
        openBook(book);
        fake.questions.clear();
    }

    static QWidget* shownWindow(const char* name) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String(name) && w->isVisible()) {
                return w;
            }
        }
        return nullptr;
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, modifiers);
        settle();
    }
    QStringList titlesAsked() const {
        QStringList titles;
        for (const qt::Question& q : fake.questions) {
            titles << q.title;
        }
        return titles;
    }
};

TEST_F(Tools, TheStatusBarShowsTheSlotNumberWheneverItShowsNoMessage) {
    EXPECT_EQ(form->controls().LabelSlot->text(), "1 / 30");
    form->controls().SB->setValue(4);
    EXPECT_EQ(form->controls().LabelSlot->text(), "4 / 30");
    EXPECT_EQ(form->controls().SB->accessibleDescription(), "4 / 30") << "for screen readers";
    form->controls().StatusBar1->showMessage(QStringLiteral("お知らせ"));
    EXPECT_FALSE(form->controls().LabelSlot->isVisible()) << "the message covers it";
    form->controls().StatusBar1->clearMessage();
    EXPECT_TRUE(form->controls().LabelSlot->isVisible()) << "and then it is back";
}

// Ctrl+F finds slot 7 by its name written in katakana; Enter shows it once the typing in the
// fields may go, Cancel keeping both the typing and the find window.
TEST_F(Tools, FindShowsTheChosenSlotOnceTypingMayGo) {
    typeInto(form->controls().EditLogin, "x");
    press(Qt::Key_F, Qt::ControlModifier);
    QWidget* find = shownWindow("FindWindow");
    ASSERT_NE(find, nullptr);
    testing_support::typeText(QApplication::focusWidget(), QStringLiteral("アカネ"));

    fake.answers = {qt::Answer::Cancel};
    press(Qt::Key_Return);
    EXPECT_EQ(titlesAsked(), QStringList{book::kDiscardTitle});
    EXPECT_TRUE(find->isVisible());
    EXPECT_EQ(form->controls().SB->value(), 1);
    EXPECT_EQ(form->controls().EditLogin->text(), "id1x");

    fake.answers = {qt::Answer::Ok};
    press(Qt::Key_Return);
    EXPECT_FALSE(find->isVisible());
    EXPECT_EQ(form->controls().SB->value(), 7);
    EXPECT_EQ(form->controls().EditName->text(), QStringLiteral("あかね銀行"));
    EXPECT_EQ(form->controls().LabelSlot->text(), "7 / 30");
}

// Ctrl+E shows the first empty slot, slot 2 here, as the selector would: no question when the
// fields show what their slot holds, the discard question when they hold typing (Cancel
// keeps it and the slot).
TEST_F(Tools, CtrlEGoesToTheFirstEmptySlotOnceTypingMayGo) {
    press(Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(fake.questions.empty());
    EXPECT_EQ(form->controls().SB->value(), 2);
    EXPECT_EQ(form->controls().LabelSlot->text(), "2 / 30");
    EXPECT_EQ(form->controls().EditName->text(), "");

    form->controls().SB->setValue(7);
    typeInto(form->controls().Memo, "note");
    fake.answers = {qt::Answer::Cancel};
    press(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(titlesAsked(), QStringList{book::kDiscardTitle});
    EXPECT_EQ(form->controls().SB->value(), 7);
    EXPECT_EQ(form->controls().Memo->toPlainText(), "note");

    fake.questions.clear();
    fake.answers = {qt::Answer::Ok};
    press(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(titlesAsked(), QStringList{book::kDiscardTitle});
    EXPECT_EQ(form->controls().SB->value(), 2);
    EXPECT_EQ(form->controls().Memo->toPlainText(), "");

    // The pop-up menu's E, which no other item of the menu takes.
    form->controls().SB->setValue(7);
    press(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(form->controls().PopupMenu1->isVisible());
    QTest::keyClick(form->controls().PopupMenu1, Qt::Key_E);
    settle();
    EXPECT_FALSE(form->controls().PopupMenu1->isVisible());
    EXPECT_EQ(form->controls().SB->value(), 2);
}

// On the first empty slot itself the command stays: what is typed there is not asked about
// and not lost, whichever way the command comes (key or pop-up menu).
TEST_F(Tools, OnTheFirstEmptySlotTheCommandStays) {
    form->controls().SB->setValue(2);
    typeInto(form->controls().EditName, QStringLiteral("新しい"));
    press(Qt::Key_E, Qt::ControlModifier);
    form->controls().EmptyPop->trigger();
    settle();
    EXPECT_TRUE(fake.questions.empty());
    EXPECT_EQ(form->controls().SB->value(), 2);
    EXPECT_EQ(form->controls().EditName->text(), QStringLiteral("新しい"));
}

// A book with no empty slot: the status bar says so, and the slot and its typing stay.
TEST_F(Tools, WithNoEmptySlotTheStatusBarSaysSo) {
    book::RecordBook full;
    for (int slot = book::kFirstSlot; slot <= book::kLastSlot; ++slot) {
        full[slot].Name = "entry " + std::to_string(slot);
    }
    openBook(full);
    form->controls().SB->setValue(5);
    typeInto(form->controls().EditLogin, "x");
    press(Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(fake.questions.empty());
    EXPECT_EQ(form->controls().SB->value(), 5);
    EXPECT_EQ(form->controls().EditLogin->text(), "x");
    EXPECT_EQ(form->controls().StatusBar1->currentMessage(),
              QStringLiteral("空きスロットはありません。"));
}

// Ctrl+G and Enter put the password shown into the password field, which then differs from
// its slot: quitting asks the save question.
TEST_F(Tools, AGeneratedPasswordIsTypingThatTheSaveQuestionGuards) {
    press(Qt::Key_G, Qt::ControlModifier);
    auto* generator = static_cast<keywindows::GeneratorWindow*>(shownWindow("GeneratorWindow"));
    ASSERT_NE(generator, nullptr);
    const std::string made(generator->password().view());
    EXPECT_EQ(made.size(), 20u);
    press(Qt::Key_Return);
    EXPECT_FALSE(generator->isVisible());
    EXPECT_EQ(form->controls().EditPW->bytes(), made);
    EXPECT_TRUE(fake.questions.empty()) << "the field held what its slot holds";

    fake.answers = {qt::Answer::Cancel};
    QTest::keyClick(form->controls().EditName, Qt::Key_Q, Qt::ControlModifier);
    settle();
    EXPECT_EQ(titlesAsked(), QStringList{"ファイルの保存"});
    EXPECT_TRUE(form->isVisible());
}

TEST_F(Tools, AGeneratedPasswordReplacesATypedOneOnlyAfterTheQuestion) {
    typeInto(form->controls().EditPW, "mine");
    press(Qt::Key_G, Qt::ControlModifier);
    QWidget* generator = shownWindow("GeneratorWindow");
    ASSERT_NE(generator, nullptr);
    fake.answers = {qt::Answer::Cancel};
    press(Qt::Key_Return);
    EXPECT_EQ(titlesAsked(), QStringList{book::kDiscardTitle});
    EXPECT_EQ(form->controls().EditPW->text(), "pw1mine");
    EXPECT_TRUE(generator->isVisible()) << "the password stays on offer";
}

// Import shows the first slot it fills: typing in the fields goes only after the question.
TEST_F(Tools, ImportAsksBeforeTypingInTheFieldsGoes) {
    typeInto(form->controls().Memo, "note");
    fake.answers = {qt::Answer::Cancel};
    form->controls().ImportPop->trigger();
    settle();
    EXPECT_EQ(titlesAsked(), QStringList{book::kDiscardTitle});
    EXPECT_TRUE(fake.dialogs.empty()) << "no file dialog after Cancel";
    EXPECT_EQ(form->controls().Memo->toPlainText(), "note");
}

}  // namespace
