/*
 * Types, pastes, cuts and undoes in two CP932 text fields, a single line and a memo, and checks
 * their text, their bytes and the flag for changes by the user. The EditedFlag tests run once for
 * each field class: SetUp shows a window with a focused field, then the test puts bytes in, sends
 * keys and reads the results. The later tests build their own window for what is particular to one
 * class, such as the line's byte limit and the memo's line breaks.
 */
#include "platform/fields.h"

#include "support/test_support.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <memory>

namespace {

using platform::CodePageLineEdit;
using platform::CodePageMemo;

// One character of four UTF-8 bytes that has no CP932 code, so a field has to refuse it.
const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80");

// Drives both kinds of field through the same steps.
template <class Field>
class EditedFlag : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        // The window is the parent and deletes the field, so the raw pointer needs no delete here.
        field = new Field(window_.get());
        window_->show();
        field->setFocus();
    }
    QString text() const {
        // The choice has to be made at compile time, as the branch for the other class would call
        // a getter this Field may lack.
        if constexpr (std::is_same_v<Field, CodePageMemo>) {
            return field->toPlainText();
        } else {
            return field->text();
        }
    }
    void moveToEnd() { QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier); }

    std::unique_ptr<QWidget> window_;
    Field* field = nullptr;
};

using FieldKinds = ::testing::Types<CodePageLineEdit, CodePageMemo>;
TYPED_TEST_SUITE(EditedFlag, FieldKinds);

TYPED_TEST(EditedFlag, TypingSetsItAndDeletingBackKeepsIt) {
    EXPECT_FALSE(this->field->edited());
    testing_support::typeText(this->field, "x");
    EXPECT_TRUE(this->field->edited());
    QTest::keyClick(this->field, Qt::Key_Backspace);
    EXPECT_EQ(this->text(), "");
    EXPECT_TRUE(this->field->edited());
    // The program putting the text the field already shows leaves the flag alone.
    this->field->setBytes("");
    EXPECT_TRUE(this->field->edited());
}

TYPED_TEST(EditedFlag, ProgramPuttingADifferentTextClearsIt) {
    testing_support::typeText(this->field, "abc");
    this->field->setBytes("\x8c\xae");
    EXPECT_FALSE(this->field->edited());
    EXPECT_EQ(this->text(), QStringLiteral("鍵"));
}

// Both codes decode to ∵, so encoding the shown text could give back only one of them. The field
// therefore has to take over the new bytes even when the text, and with it the flag, stays as it
// was.
TYPED_TEST(EditedFlag, ProgramPuttingTheSameTextKeepsItAndTakesTheNewBytes) {
    this->field->setBytes("\x81\xe6");  // ∵
    testing_support::typeText(this->field, "a");
    QTest::keyClick(this->field, Qt::Key_Backspace);
    ASSERT_TRUE(this->field->edited());
    this->field->setBytes("\x87\x9a");  // ∵ under NEC's code: same text
    EXPECT_TRUE(this->field->edited());
    EXPECT_EQ(this->field->bytes(), "\x87\x9a");
}

TYPED_TEST(EditedFlag, CutPasteAndUndoSetIt) {
    this->field->setBytes("abc");
    QTest::keyClick(this->field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(this->field, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(this->field->edited()) << "cut";
    // The cut left the field empty, so "abc" is a different text and clears the flag for the paste
    // step.
    this->field->setBytes("abc");
    ASSERT_FALSE(this->field->edited());
    QApplication::clipboard()->setText("Z");
    this->moveToEnd();
    QTest::keyClick(this->field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(this->text(), "abcZ");
    EXPECT_TRUE(this->field->edited()) << "paste";
    // Cleared by hand so that the flag checked below can come only from the undo, not from the
    // paste before it.
    this->field->setEdited(false);
    QTest::keyClick(this->field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(this->text(), "abc");
    EXPECT_TRUE(this->field->edited()) << "undo";
}

// A refused paste adds nothing at all: "x" would fit CP932 but is dropped along with the emoji.
// The control character 0x1A is refused in the same way, and none of the attempts sets the flag.
TYPED_TEST(EditedFlag, TextCp932CannotHoldIsRefusedTypedOrPasted) {
    this->field->setBytes("ab");
    this->moveToEnd();
    testing_support::typeText(this->field, kEmoji);
    QApplication::clipboard()->setText("x" + kEmoji);
    QTest::keyClick(this->field, Qt::Key_V, Qt::ControlModifier);
    QApplication::clipboard()->setText(
        QStringLiteral("a\x1a"
                       "b"));
    QTest::keyClick(this->field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(this->text(), "ab");
    EXPECT_EQ(this->field->bytes(), "ab");
    EXPECT_FALSE(this->field->edited());
}

TYPED_TEST(EditedFlag, UntouchedFieldGivesBackItsBytes) {
    // 0x80, 0xA0 and 0xFF are not CP932 characters, and 0x879A is one of several codes for ∵, so
    // these bytes come back only if the field remembers or escapes what it was given.
    const std::string bytes("\x80x\xa0\x87\x9a\xff", 6);
    this->field->setBytes(bytes);
    EXPECT_EQ(this->field->bytes(), bytes);
}

TEST(Fields, ByteLimitCountsCp932Bytes) {
    QWidget window;
    CodePageLineEdit field(&window, 6);
    window.show();
    // 鍵 takes two bytes: three fill the limit of six and the fourth is refused. Below, "abcde"
    // leaves one byte free, too little for another 鍵.
    testing_support::typeText(&field, QStringLiteral("鍵鍵鍵鍵"));
    EXPECT_EQ(field.text(), QStringLiteral("鍵鍵鍵"));
    field.clear();
    testing_support::typeText(&field, QStringLiteral("abcdefg"));
    EXPECT_EQ(field.text(), "abcdef");
    field.clear();
    testing_support::typeText(&field, QStringLiteral("abcde鍵"));
    EXPECT_EQ(field.text(), "abcde");
    field.clear();
    QApplication::clipboard()->setText(QStringLiteral("ｱｲｳｴｵｶｷ"));  // half-width: one byte each
    field.paste();
    EXPECT_EQ(field.text(), "");  // the whole paste is refused, not cut
    QApplication::clipboard()->setText(QStringLiteral("ｱｲｳｴｵｶ"));
    field.paste();
    EXPECT_EQ(field.text(), QStringLiteral("ｱｲｳｴｵｶ"));
}

TEST(Fields, MemoLineBreaksAreLfBytesAndNoCrEverReachesThem) {
    QWidget window;
    CodePageMemo memo(&window);
    window.show();
    memo.setFocus();
    testing_support::typeText(&memo, "a");
    QTest::keyClick(&memo, Qt::Key_Return);
    testing_support::typeText(&memo, "b");
    EXPECT_EQ(memo.bytes(), "a\nb");
    // CR LF and a lone CR both become one LF, so the paste adds "c\nd\ne" right behind the "b"
    // typed before.
    QApplication::clipboard()->setText(QStringLiteral("c\r\nd\re"));
    memo.paste();
    EXPECT_EQ(memo.bytes(), "a\nbc\nd\ne");

    CodePageLineEdit line(&window);
    QApplication::clipboard()->setText(QStringLiteral("x\r\ny"));
    line.paste();
    EXPECT_EQ(line.bytes().find('\r'), std::string::npos);
}

TEST(Fields, MemoTakesLfBytesBackAsLines) {
    QWidget window;
    CodePageMemo memo(&window);
    memo.setBytes("one\ntwo");
    // Two blocks show that the LF became a real line of the document and not a character inside
    // one line.
    EXPECT_EQ(memo.document()->blockCount(), 2);
    EXPECT_EQ(memo.bytes(), "one\ntwo");
}

}  // namespace
