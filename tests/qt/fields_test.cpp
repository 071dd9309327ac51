/*
 * Checks how a single-line field and a memo, both holding text as CP932 bytes, turn user input and
 * program-set bytes into text, bytes and an edited flag. The typed tests run the same steps on
 * both kinds: setBytes() puts a state in place, then key, clipboard or input method events act on
 * it, and text(), bytes() and edited() are compared. The later tests cover what is particular to
 * one kind: the single-line field's byte limit and first-line paste, and the memo's line breaks,
 * clipboard formats and shortened view of long notes.
 */
#include "qt/fields.h"

#include "qt/codepage.h"

#include "support/test_support.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using qt::CodePageLineEdit;
using qt::CodePageMemo;
using qt::kNoByteLimit;

// A character CP932 has no code for, offered by typing, paste and commit alike to see that it is
// turned away.
const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80");

// Drives both kinds of field through the same steps.
template <class Field>
class EditedFlag : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        field = new Field(window_.get());
        window_->show();
        field->setFocus();
    }
    // The two kinds name their getter differently. With if constexpr the branch not taken is never
    // instantiated, so neither kind needs the other's method.
    QString text() const {
        if constexpr (std::is_same_v<Field, CodePageMemo>) {
            return field->toPlainText();
        } else {
            return field->text();
        }
    }
    // End alone would stop at the end of the memo's current line; with Ctrl it goes to the end of
    // the whole text.
    void moveToEnd() { QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier); }

    std::unique_ptr<QWidget> window_;
    // Owned by window_, its parent, which deletes it; it must not be deleted here as well.
    Field* field = nullptr;
};

using FieldKinds = ::testing::Types<CodePageLineEdit, CodePageMemo>;
// The fixture is a dependent base class in a typed test, which is why its members are reached
// through this->.
TYPED_TEST_SUITE(EditedFlag, FieldKinds);

// The flag tells that the user changed something, not that the text differs: after x and Backspace
// the field is as empty as at the start, yet the flag stays.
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

// Two codes decode to the same ∵. The flag goes by the text, so it survives the second setBytes(),
// but the bytes must still be replaced: skipping the whole call for an equal text would leave 81
// E6 in place.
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
    // The cut left the field empty, so "abc" is a different text again and clears the flag; the
    // paste then has to set it by itself.
    this->field->setBytes("abc");
    ASSERT_FALSE(this->field->edited());
    QApplication::clipboard()->setText("Z");
    this->moveToEnd();
    QTest::keyClick(this->field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(this->text(), "abcZ");
    EXPECT_TRUE(this->field->edited()) << "paste";
    // Cleared by hand, because the flag left by the paste would otherwise hide an undo that fails
    // to set it.
    this->field->setEdited(false);
    QTest::keyClick(this->field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(this->text(), "abc");
    EXPECT_TRUE(this->field->edited()) << "undo";
}

// Refusal is all or nothing: of "x" and the emoji not even the x gets in, and a refused input
// leaves the flag clear.
TYPED_TEST(EditedFlag, TextCp932CannotHoldIsRefusedTypedOrPasted) {
    this->field->setBytes("ab");
    this->moveToEnd();
    testing_support::typeText(this->field, kEmoji);
    QApplication::clipboard()->setText("x" + kEmoji);
    QTest::keyClick(this->field, Qt::Key_V, Qt::ControlModifier);
    // The literal is in two pieces because a b right after \x1a would be read as a third hex
    // digit.
    QApplication::clipboard()->setText(
        QStringLiteral("a\x1a"
                       "b"));
    QTest::keyClick(this->field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(this->text(), "ab");
    EXPECT_EQ(this->field->bytes(), "ab");
    EXPECT_FALSE(this->field->edited());
}

// One step of an input method: what it composes now, and what it commits.
struct ImStep {
    // Replaces the previous step's preedit; an empty one ends the composition, and an empty commit
    // enters nothing.
    QString preedit;
    QString commit;
};

TYPED_TEST(EditedFlag, OnlyACommittedCompositionSetsIt) {
    const QString a = QStringLiteral("あ");
    struct Case {
        const char* name;
        std::vector<ImStep> steps;
        QString text;
        bool edited;
    };
    // In the last row 日 is committed while あ is still being composed. The closing empty event
    // drops あ, so "ab日" remains and counts as edited because of the commit alone.
    const Case cases[] = {
        {"composing and cancelling", {{"n", ""}, {"に", ""}, {"にほ", ""}, {"", ""}}, "ab", false},
        {"a commit CP932 cannot hold", {{"x", ""}, {"", kEmoji}}, "ab", false},
        {"a commit of 0x1A", {{"x", ""}, {"", QStringLiteral("\x1a")}}, "ab", false},
        {"a composed commit",
         {{"に", ""}, {"日本", ""}, {"", QStringLiteral("日本")}},
         "ab日本",
         true},
        {"a commit while composing goes on", {{"に", ""}, {a, QStringLiteral("日")}}, "ab日", true},
    };
    for (const auto& c : cases) {
        // Putting "ab" over an "ab" already shown would keep the previous row's flag. Going
        // through the empty text makes the second call a real change, which clears it.
        this->field->setBytes("");
        this->field->setBytes("ab");
        this->moveToEnd();
        for (const auto& step : c.steps) {
            QInputMethodEvent event(step.preedit, {});
            event.setCommitString(step.commit);
            QCoreApplication::sendEvent(this->field, &event);
        }
        QInputMethodEvent end;  // the input method lets go of the field
        QCoreApplication::sendEvent(this->field, &end);
        EXPECT_EQ(this->text(), c.text) << c.name;
        EXPECT_EQ(this->field->edited(), c.edited) << c.name;
    }
}

// 87 9A shares its text with 81 E6, so encoding the text anew could give back only one of the two.
// An untouched field therefore has to return the bytes it was given.
TYPED_TEST(EditedFlag, UntouchedFieldGivesBackItsBytes) {
    const std::string bytes("\x80x\xa0\x87\x9a\xff", 6);
    this->field->setBytes(bytes);
    EXPECT_EQ(this->field->bytes(), bytes);
}

TEST(Fields, KeptFromInputMethodsAFieldKeepsItsLook) {
    for (auto echo : {QLineEdit::Normal, QLineEdit::Password}) {
        CodePageLineEdit field(nullptr);
        // Set before keepFromInputMethods(), since QLineEdit itself adjusts ImhHiddenText when the
        // echo mode changes.
        field.setEchoMode(echo);
        field.keepFromInputMethods();
        field.setText("pw");
        const auto hints = Qt::InputMethodHints(field.inputMethodQuery(Qt::ImHints).toInt());
        EXPECT_TRUE(hints.testFlags(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                    Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase))
            << int(hints);
        EXPECT_EQ(field.echoMode(), echo);
        // Normal echo displays the text itself and Password a mask, so the hints must not have
        // switched one look to the other.
        EXPECT_EQ(field.displayText() == "pw", echo == QLineEdit::Normal);
    }
}

// Six bytes hold three double-byte characters, so the fourth is refused though it is only the
// fourth character. After "abcde" one byte is free, and 鍵, needing two, is refused whole.
TEST(Fields, ByteLimitCountsCp932Bytes) {
    QWidget window;
    CodePageLineEdit field(&window, 6);
    window.show();
    testing_support::typeText(&field, QStringLiteral("鍵鍵鍵鍵"));
    EXPECT_EQ(field.text(), QStringLiteral("鍵鍵鍵"));
    field.clear();
    testing_support::typeText(&field, QStringLiteral("abcdefg"));
    EXPECT_EQ(field.text(), "abcdef");
    field.clear();
    testing_support::typeText(&field, QStringLiteral("abcde鍵"));
    EXPECT_EQ(field.text(), "abcde");
}

// A paste into a single-line field: what the field held (a bar marks the caret, brackets
// the selection), the clipboard's text, and what the field holds afterwards.
TEST(Fields, PasteKeepsTheFirstLineAndTheBytesThatFit) {
    struct Case {
        const char* name;
        std::size_t maxBytes;
        QString before;
        QString clipboard;
        QString after;
    };
    // The order shows in the rows: the first line is cut out, then checked against CP932, then
    // trimmed to the free bytes. So an emoji on the second line does no harm, while one on the
    // first refuses the paste. "a|b" has four of six bytes free and takes "xyz1"; replacing "[cd]"
    // frees two and takes "wx".
    const Case cases[] = {
        {"six bytes of eight", 6, "|", "abcdefgh", "abcdef"},
        {"half-width kana, one byte each", 6, "|", "ｱｲｳｴｵｶｷ", "ｱｲｳｴｵｶ"},
        {"no half of a double-byte character", 6, "|", "abcde鍵", "abcde"},
        {"three double-byte characters", 6, "|", "鍵鍵鍵鍵", "鍵鍵鍵"},
        {"what fits after the text", 6, "abcd|", "xyz", "abcdxy"},
        {"what fits in the middle", 6, "a|b", "xyz12345", "axyz1b"},
        {"over a selection", 6, "ab[cd]ef", "wxyz", "abwxef"},
        {"nothing fits", 6, "abcdef|", "x", "abcdef"},
        {"a password from a terminal", kNoByteLimit, "|", "secret\n", "secret"},
        {"up to the first line break", kNoByteLimit, "|", "one\r\ntwo\nthree", "one"},
        {"a lone CR ends the line", kNoByteLimit, "|", "x\ry", "x"},
        {"the caret's side of a repeated text", kNoByteLimit, "a|b", "b\nb", "abb"},
        {"a first line break pastes nothing", kNoByteLimit, "ab|", "\nabc", "ab"},
        {"a line break and a byte limit", 6, "|", "12345678\n9", "123456"},
        {"the first line CP932 cannot hold", kNoByteLimit, "|", "x" + kEmoji + "\ny", ""},
        {"a second line CP932 cannot hold", kNoByteLimit, "|", "x\ny" + kEmoji, "x"},
    };
    for (const auto& c : cases) {
        QWidget window;
        CodePageLineEdit field(&window, c.maxBytes);
        window.show();
        QString shown = c.before;
        // Looked up before the marks are removed. No other mark stands before [ or |, so its index
        // is also the position in the bare text.
        const qsizetype selected = shown.indexOf(u'[');
        const qsizetype caret = shown.indexOf(u'|');
        shown.remove(u'[').remove(u']').remove(u'|');
        // toStdString() gives UTF-8, which equals CP932 here because the starting texts are plain
        // ASCII.
        field.setBytes(shown.toStdString());
        if (selected >= 0) {
            // The length leaves out the bracket: in "ab[cd]ef" they stand at 2 and 5, and 5 - 2 -
            // 1 selects two characters.
            field.setSelection(int(selected), int(c.before.indexOf(u']') - selected - 1));
        } else {
            field.setCursorPosition(int(caret));
        }
        QApplication::clipboard()->setText(c.clipboard);
        field.paste();
        EXPECT_EQ(field.text(), c.after) << c.name;
        // A paste that inserts nothing must not count as an edit.
        EXPECT_EQ(field.edited(), c.after != shown) << c.name;
    }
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
    QApplication::clipboard()->setText(QStringLiteral("c\r\nd\re"));
    memo.paste();
    // CR LF becomes one break, not two, and a lone CR becomes a break as well.
    EXPECT_EQ(memo.bytes(), "a\nbc\nd\ne");

    CodePageLineEdit line(&window);
    QApplication::clipboard()->setText(QStringLiteral("x\r\ny"));
    line.paste();
    EXPECT_EQ(line.bytes().find('\r'), std::string::npos);
}

TEST(Fields, MemoCopiesPlainTextWithLfBreaksMarkedSecret) {
    QWidget window;
    CodePageMemo memo(&window);
    window.show();
    memo.setBytes("one\ntwo");
    memo.selectAll();
    memo.copy();
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    // Listed before anything has been read: what other programs are offered.
    EXPECT_EQ(mime->formats(), (QStringList{"text/plain", "x-kde-passwordManagerHint"}));
    // Qt's text cursor gives a selection's line breaks as U+2029; other programs must get LF
    // instead.
    EXPECT_EQ(mime->text(), "one\ntwo");
}

TEST(Fields, MemoTakesLfBytesBackAsLines) {
    QWidget window;
    CodePageMemo memo(&window);
    memo.setBytes("one\ntwo");
    // One block per line shows that the LF became a real line break rather than a character inside
    // a single block.
    EXPECT_EQ(memo.document()->blockCount(), 2);
    EXPECT_EQ(memo.bytes(), "one\ntwo");
}

// Notes the program puts into the memo: too long to lay out in a moment, they show their
// first 1,024 bytes and "…", take no edit and give their bytes back whole.
struct LongNotes {
    const char* name;
    std::string bytes;
    bool shortened;
};

// The total is exactly `bytes`, breaks included, while lineLength leaves the break out: lines(10,
// 3) gives "aaa", "aaa" and "aa" joined by two LFs.
std::string lines(std::size_t bytes, std::size_t lineLength) {
    std::string text(bytes, 'a');
    for (std::size_t at = lineLength; at < bytes; at += lineLength + 1) {
        text[at] = '\n';
    }
    return text;
}

// `count` times 鍵, two bytes each.
std::string kanji(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += "\x8c\xae";
    }
    return text;
}

class MemoWithLongNotes : public ::testing::TestWithParam<LongNotes> {};

TEST_P(MemoWithLongNotes, ShowsTheBeginningReadOnlyAndKeepsEveryByte) {
    const LongNotes& row = GetParam();
    QWidget window;
    CodePageMemo memo(&window);
    window.show();
    memo.setFocus();
    memo.setBytes(row.bytes);
    EXPECT_EQ(memo.shortened(), row.shortened);
    EXPECT_EQ(memo.isReadOnly(), row.shortened);
    EXPECT_EQ(memo.bytes(), row.bytes);
    if (row.shortened) {
        // The cut is counted in bytes, so 1,024 bytes of 鍵 show 512 characters. The "…" is only
        // shown and never becomes part of bytes().
        EXPECT_EQ(memo.toPlainText(), qt::decodeCp932(std::string_view(row.bytes).substr(0, 1024)) +
                                          QStringLiteral("…"));
        // Tries a real edit at the end of the shown text; if it went through, the shortened view
        // could replace the whole notes.
        QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
        testing_support::typeText(&memo, "x");
        QTest::keyClick(&memo, Qt::Key_Backspace);
        EXPECT_FALSE(memo.edited());
        EXPECT_EQ(memo.bytes(), row.bytes);
    } else {
        EXPECT_EQ(memo.toPlainText(), qt::decodeCp932(row.bytes));
    }
    // Short notes afterwards can be edited again.
    memo.setBytes("short");
    EXPECT_FALSE(memo.isReadOnly());
    EXPECT_FALSE(memo.shortened());
    testing_support::typeText(&memo, "x");
    EXPECT_TRUE(memo.edited());
}

// The rows sit on both sides of two limits. A line of 8,192 bytes is shown whole even with other
// lines around it, and one byte more shortens the notes; likewise 65,536 bytes in all against
// 65,537, with lines of 80 so that only the total decides.
INSTANTIATE_TEST_SUITE_P(
    Notes, MemoWithLongNotes,
    ::testing::Values(LongNotes{"OneLineOf1MiB", std::string(1 << 20, 'a'), true},
                      LongNotes{"OneLineOf1MiBInDoubleByteCharacters", kanji(1 << 19), true},
                      LongNotes{"ALineJustOver8KiB", "x\n" + std::string((8 << 10) + 1, 'a'), true},
                      LongNotes{"ALineOf8KiB", "x\n" + std::string(8 << 10, 'a') + "\ny", false},
                      LongNotes{"ShortLinesOver64KiB", lines((64 << 10) + 1, 80), true},
                      LongNotes{"ShortLinesOf64KiB", lines(64 << 10, 80), false}),
    testing_support::RowName());

}  // namespace
