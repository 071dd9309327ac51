#include "core/records/record_file.h"
#include "support/program_fixture.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::PrintTo;  // rows print as their names

using qt::Answer;
using testing_support::writeBytes;

using MainWindow = testing_support::ProgramTest;
const QStringList& kEmpty = testing_support::kEmptyFields;

TEST_F(MainWindow, StartsOnAnEmptySlotOne) {
    EXPECT_EQ(form->windowTitle(), "ノルテカ version 0.1");
    EXPECT_EQ(form->pos(), QPoint(362, 211));
    EXPECT_EQ(form->size(), QSize(317, 310));
    EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "fixed border";
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(form->controls().SB->value(), 1);
    EXPECT_EQ(form->controls().SB->minimum(), 1);
    EXPECT_EQ(form->controls().SB->maximum(), 30);
    EXPECT_EQ(shown(), kEmpty);
    EXPECT_FALSE(testing_support::anyFieldEdited(*form));
    EXPECT_EQ(form->gate().mainKey(), "pw");
    EXPECT_TRUE(fake.errors.empty());
}

// The window's designed layout, row for row: left, top, width and height in client pixels
// (a parent's for the tool bar), where the design gives them; the hidden buttons' heights
// are left open.
TEST_F(MainWindow, ControlsStandAtTheirPlaces) {
    const auto& c = form->controls();
    struct Place {
        QWidget* w;
        int left, top;
        std::optional<int> width, height;
    };
    const Place places[] = {
        {c.CoolBar1, 0, 0, 317, 33},
        {c.ToolBar1, 0, 0, 309, 25},
        {c.Label1, 8, 64, 24, 20},
        {c.Label2, 8, 96, 56, 20},
        {c.Label3, 8, 128, 54, 20},
        {c.Label4, 8, 160, 22, 20},
        {c.Label5, 8, 192, 24, 20},
        {c.EditName, 72, 64, 153, 20},
        {c.EditLogin, 72, 96, 121, 20},
        {c.EditPW, 72, 128, 121, 20},
        {c.EditURL, 72, 160, 233, 20},
        {c.Memo, 72, 192, 233, 89},
        {c.LNCopyBtn, 200, 96, 25, 25},
        {c.PWCopyBtn, 200, 128, 25, 25},
        {c.ButtonAdd, 232, 64, 73, 25},
        {c.ButtonDelete, 232, 96, 75, 25},
        {c.ButtonClear, 232, 128, 75, 25},
        {c.SB, 72, 40, 233, 16},
        {c.StatusBar1, 0, 291, 317, 19},
        {c.KeyCreate, 16, 240, 1, 1},
        {c.PasteBtn01, 17, 224, 0, std::nullopt},
        {c.PasteBtn02, 9, 216, 0, std::nullopt},
        {c.Buttonkeyini, 33, 224, 0, std::nullopt},
    };
    for (const auto& p : places) {
        const QRect r = p.w->geometry();
        const std::string name =
            p.w->objectName().toStdString() + " " + p.w->metaObject()->className();
        EXPECT_EQ(r.topLeft(), QPoint(p.left, p.top)) << name;
        if (p.width) {
            EXPECT_EQ(r.width(), *p.width) << name;
        }
        if (p.height) {
            EXPECT_EQ(r.height(), *p.height) << name;
        }
    }
    // The tool bar's buttons, each 23 x 22.
    for (QWidget* b : {static_cast<QWidget*>(c.NewBtn), static_cast<QWidget*>(c.OpenBtn),
                       static_cast<QWidget*>(c.SaveBtn), static_cast<QWidget*>(c.CloseBtn),
                       static_cast<QWidget*>(c.ToolButton7), static_cast<QWidget*>(c.ToolButton9),
                       static_cast<QWidget*>(c.ToolButton10), static_cast<QWidget*>(c.GoHPBtn),
                       static_cast<QWidget*>(c.KeyChange), static_cast<QWidget*>(c.HelpBtn)}) {
        EXPECT_EQ(b->size(), QSize(23, 22)) << b->toolTip().toStdString();
    }
    EXPECT_EQ(c.ButtonAdd->text(), "追加/更新");
    EXPECT_EQ(c.NewBtn->toolTip(), "新規作成");
    EXPECT_EQ(c.HelpBtn->toolTip(), "Readme.txtの参照");
}

// True when the text holds kana, kanji or full-width forms.
bool hasJapanese(const QString& text) {
    // Works on UTF-16 units, so a character outside the basic plane arrives as two surrogates and
    // does not count, nor do half-width katakana, which start at FF61. "追加/更新" passes on its first
    // character; "URL" and an empty text do not.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x3040 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) ||
               (u >= 0xFF01 && u <= 0xFF60);
    });
}

// What a screen reader hears as the control's name.
QString spokenName(QWidget* w) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
    return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
}

TEST_F(MainWindow, EveryControlHasAJapaneseAccessibleName) {
    // The fields are named by their labels, the buttons by what they do.
    const std::vector<std::pair<QWidget*, QString>> names{
        {form->controls().EditName, "名前"},
        {form->controls().EditLogin, "ログイン ID"},
        {form->controls().EditPW, "パスワード"},
        {form->controls().EditURL, "URL"},  // its label; a screen reader spells it out
        {form->controls().Memo, "備考"},
        {form->controls().LNCopyBtn, "ログインＩＤをコピー"},
        {form->controls().PWCopyBtn, "パスワードをコピー"},
        {form->controls().ButtonAdd, "追加/更新"},
        {form->controls().ButtonDelete, "削除"},
        {form->controls().ButtonClear, "クリア"},
        {form->controls().SB, "記録の番号"},
        {form->controls().NewBtn, "新規作成"},
        {form->controls().OpenBtn, "ファイルを開く"},
        {form->controls().SaveBtn, "保存"},
        {form->controls().CloseBtn, "終了"},
        {form->controls().ToolButton7, "追加/更新"},
        {form->controls().ToolButton9, "削除"},
        {form->controls().ToolButton10, "クリア"},
        {form->controls().GoHPBtn, "ウェブページへ移動"},
        {form->controls().KeyChange, "パスワードの変更"},
        {form->controls().HelpBtn, "Readme.txtの参照"},
        {form->controls().ToolBar1, "ツールバー"},
        {form->controls().StatusBar1, "ステータスバー"},
        {form->controls().KeyCreate, "起動用パスワードの画面を開く"},
        {form->controls().PasteBtn01, "ログインＩＤに貼り付け"},
        {form->controls().PasteBtn02, "パスワードに貼り付け"},
        {form->controls().Buttonkeyini, "未使用"},
    };
    for (const auto& [w, name] : names) {
        EXPECT_EQ(spokenName(w), name)
            << w->objectName().toStdString() << " " << w->metaObject()->className();
        EXPECT_TRUE(hasJapanese(spokenName(w)) || w == form->controls().EditURL)
            << name.toStdString();
    }
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (w->focusPolicy() == Qt::NoFocus && !qobject_cast<QAbstractButton*>(w)) {
            continue;  // labels, frames and the tool bar itself
        }
        if (!w->isVisibleTo(form) || w->width() <= 1 || w->parentWidget()->inherits("QLineEdit") ||
            w->parentWidget()->inherits("QAbstractScrollArea")) {
            continue;  // the hidden buttons and the widgets' own inner parts
        }
        const QString name =
            w->accessibleName().isEmpty() ? w->property("text").toString() : w->accessibleName();
        EXPECT_FALSE(name.isEmpty()) << w->metaObject()->className();
        // Every control a user reaches is one of those named above.
        EXPECT_TRUE(std::any_of(names.cbegin(), names.cend(),
                                [w](const auto& named) { return named.first == w; }))
            << w->metaObject()->className() << " " << name.toStdString();
    }
    EXPECT_EQ(form->controls().EditLogin->accessibleName(), "ログイン ID");
    EXPECT_EQ(form->controls().NewBtn->accessibleName(), "新規作成");
}

// The password field stays visible, but tells input methods that it holds a password, as
// the password windows' fields do: they compose nothing there, and neither learn nor predict
// its text.
TEST_F(MainWindow, PasswordFieldKeepsItsTextFromInputMethods) {
    const auto hints =
        Qt::InputMethodHints(form->controls().EditPW->inputMethodQuery(Qt::ImHints).toInt());
    EXPECT_TRUE(hints.testFlag(Qt::ImhHiddenText));
    EXPECT_TRUE(hints.testFlag(Qt::ImhSensitiveData));
    EXPECT_TRUE(hints.testFlag(Qt::ImhNoPredictiveText));
    form->controls().EditPW->setBytes("pass");
    EXPECT_EQ(form->controls().EditPW->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(form->controls().EditPW->displayText(), "pass");
}

// The main window reads the key file when it is created, the entry window when it is made.
TEST_F(MainWindow, EachWindowReadsTheKeyFileWhenItIsMade) {
    writeBytes(folder / "key.mkf", "secret\r\nmore");
    app::Program second(fake.desktop);
    EXPECT_EQ(second.Form1().gate().mainKey(), "secret");
    writeBytes(folder / "key.mkf", "other\r\n");
    EXPECT_EQ(second.FormPass().entryKey(), "other");
    EXPECT_EQ(second.Form1().gate().mainKey(), "secret");
}

TEST_F(MainWindow, StoredSlotComesBackAndUnstoredEditsAreDropped) {
    form->controls().SB->setValue(3);
    fill("a");
    click(form->controls().ButtonAdd);
    EXPECT_TRUE(fake.questions.empty());
    EXPECT_EQ(form->PWtable()[3].Name, "a\x96\xbc\x91\x4f");  // a名前 in CP932
    EXPECT_EQ(form->PWtable()[3].Memo, "a\x83\x81\x83\x82");
    EXPECT_TRUE(testing_support::anyFieldEdited(*form)) << "storing keeps the flags";

    typeInto(form->controls().EditName, "changed");
    form->controls().SB->setFocus();
    QTest::keyClick(form->controls().SB, Qt::Key_Right);
    EXPECT_EQ(form->controls().SB->value(), 4);
    EXPECT_EQ(shown(), kEmpty);
    QTest::keyClick(form->controls().SB, Qt::Key_Left);
    EXPECT_EQ(shown(), (QStringList{"a名前", "aid", "apw", "https://a.example/", "aメモ"}));
}

TEST_F(MainWindow, ToolButtonsDoWhatThePushButtonsDo) {
    fill("t");
    click(form->controls().ToolButton7);
    EXPECT_EQ(form->PWtable()[1].Login, "tid");
    fake.answers = {Answer::Ok};
    click(form->controls().ToolButton9);
    EXPECT_TRUE(form->PWtable()[1].empty());
    EXPECT_EQ(shown(), kEmpty);
    form->controls().SB->setValue(9);
    fill("u");
    click(form->controls().ButtonAdd);
    fake.answers = {Answer::Ok, Answer::Ok};
    click(form->controls().ToolButton10);
    EXPECT_EQ(form->PWtable(), book::RecordBook{});
    EXPECT_EQ(form->controls().SB->value(), 1);
    ASSERT_EQ(fake.questions.size(), 3u);
    EXPECT_EQ(fake.questions[0].title, QStringLiteral("データの削除"));
    EXPECT_EQ(fake.questions[0].buttons, qt::Buttons::OkCancel);
    EXPECT_EQ(fake.questions[2].text, QStringLiteral("本当によろしいですか？"));
}

// The push buttons run the slot editor's commands (whose answers the slot editor's own tests
// go through): Delete on OK empties the slot and its fields, and the selector stays.
TEST_F(MainWindow, DeleteButtonEmptiesTheSlotOnOk) {
    form->controls().SB->setValue(5);
    fill("d");
    click(form->controls().ButtonAdd);
    fake.answers = {Answer::Ok};
    click(form->controls().ButtonDelete);
    EXPECT_TRUE(form->PWtable()[5].empty());
    EXPECT_TRUE(form->controls().EditName->text().isEmpty());
    EXPECT_EQ(form->controls().SB->value(), 5);
}

// Clear on two OKs empties every slot and the fields, and the selector goes back to slot 1.
TEST_F(MainWindow, ClearButtonEmptiesEverythingOnTwoOks) {
    form->controls().SB->setValue(30);
    fill("c");
    click(form->controls().ButtonAdd);
    fake.answers = {Answer::Ok, Answer::Ok};
    click(form->controls().ButtonClear);
    EXPECT_TRUE(form->PWtable()[30].empty());
    EXPECT_EQ(form->controls().SB->value(), 1);
    EXPECT_EQ(shown(), kEmpty);
    EXPECT_TRUE(fake.answers.empty());
}

TEST_F(MainWindow, SelectorMovesOneSlotAtATimeAndStaysWithinThirty) {
    QSignalSpy changes(form->controls().SB, &QScrollBar::valueChanged);
    form->controls().SB->setFocus();
    struct Step {
        Qt::Key key;
        int expected;
    };
    const Step steps[] = {{Qt::Key_Left, 1},    {Qt::Key_Right, 2},  {Qt::Key_PageDown, 3},
                          {Qt::Key_End, 30},    {Qt::Key_Right, 30}, {Qt::Key_PageDown, 30},
                          {Qt::Key_PageUp, 29}, {Qt::Key_Home, 1},   {Qt::Key_PageUp, 1}};
    for (const auto& s : steps) {
        QTest::keyClick(form->controls().SB, s.key);
        EXPECT_EQ(form->controls().SB->value(), s.expected) << s.key;
    }
    EXPECT_EQ(changes.count(), 5) << "a change event only for a real change";
    form->controls().SB->setValue(INT_MIN);
    EXPECT_EQ(form->controls().SB->value(), 1);
    form->controls().SB->setValue(31);
    EXPECT_EQ(form->controls().SB->value(), 30);
}

TEST_F(MainWindow, SelectorArrowsAndTrackMoveOneSlot) {
    // The arrow buttons sit at the ends; the track lies between them.
    const int y = form->controls().SB->height() / 2;
    QTest::mouseClick(form->controls().SB, Qt::LeftButton, {},
                      QPoint(form->controls().SB->width() - 4, y));
    EXPECT_EQ(form->controls().SB->value(), 2);
    QTest::mouseClick(form->controls().SB, Qt::LeftButton, {},
                      QPoint(form->controls().SB->width() - 40, y));
    EXPECT_EQ(form->controls().SB->value(), 3);
    QTest::mouseClick(form->controls().SB, Qt::LeftButton, {}, QPoint(4, y));
    EXPECT_EQ(form->controls().SB->value(), 2);
}

TEST_F(MainWindow, DraggingTheThumbPassesEverySlot) {
    QSignalSpy changes(form->controls().SB, &QScrollBar::valueChanged);
    QStyleOptionSlider option;
    option.initFrom(form->controls().SB);
    option.orientation = Qt::Horizontal;
    option.minimum = form->controls().SB->minimum();
    option.maximum = form->controls().SB->maximum();
    option.sliderPosition = option.sliderValue = form->controls().SB->value();
    option.pageStep = form->controls().SB->pageStep();
    const QRect thumb = form->controls().SB->style()->subControlRect(
        QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, form->controls().SB);
    QTest::mousePress(form->controls().SB, Qt::LeftButton, {}, thumb.center());
    QTest::mouseMove(form->controls().SB,
                     thumb.center() + QPoint(60, 0));  // one jump of several slots
    const int reached = form->controls().SB->value();
    QTest::mouseRelease(form->controls().SB, Qt::LeftButton, {}, thumb.center() + QPoint(60, 0));
    ASSERT_GT(reached, 5);
    EXPECT_EQ(form->controls().SB->value(), reached);
    ASSERT_EQ(changes.count(), reached - 1);
    for (int i = 0; i < changes.count(); ++i) {
        EXPECT_EQ(changes[i][0].toInt(), i + 2);
    }
}

TEST_F(MainWindow, TabOrderRunsThroughThirteenStopsIncludingTheHiddenButtons) {
    const QList<QWidget*> expected{
        form->controls().EditName,     form->controls().EditLogin,   form->controls().EditPW,
        form->controls().EditURL,      form->controls().Memo,        form->controls().ButtonAdd,
        form->controls().ButtonDelete, form->controls().ButtonClear, form->controls().SB,
        form->controls().KeyCreate,    form->controls().PasteBtn01,  form->controls().PasteBtn02,
        form->controls().Buttonkeyini, form->controls().EditName};
    form->controls().EditName->setFocus();
    ASSERT_EQ(QApplication::activeWindow(), form);
    ASSERT_EQ(QApplication::focusWidget(), form->controls().EditName);
    for (qsizetype i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected[i]) << "stop " << i + 1;
    }
}

TEST_F(MainWindow, EnterPressesOnlyTheFocusedButtonAndEscPressesNothing) {
    fill("e");
    form->controls().EditName->setFocus();
    QTest::keyClick(form->controls().EditName, Qt::Key_Return);
    QTest::keyClick(form->controls().EditName, Qt::Key_Escape);
    EXPECT_TRUE(form->PWtable()[1].empty());
    EXPECT_TRUE(fake.questions.empty());
    form->controls().ButtonAdd->setFocus();
    QTest::keyClick(form->controls().ButtonAdd, Qt::Key_Return);
    EXPECT_EQ(form->PWtable()[1].Login, "eid");
}

// Every way of closing asks the save question of 終了 when something is unsaved.
enum class Way { CloseButton, CloseBox, SessionEnd };

struct CloseCase {
    const char* name;
    Way way;
    bool edited;                  // fields typed into and stored before closing
    std::deque<Answer> answers;   // to the save question, then to any overwrite question
    // A name here merely marks that a file is chosen; the test turns it into a path in its own
    // folder.
    std::deque<QString> dialogs;  // names chosen in the save dialog; "" cancels it
    bool ends;
};

class Closing : public MainWindow, public ::testing::WithParamInterface<CloseCase> {
  protected:
    // Closes the program the row's way; true when it may end.
    bool closeByTheWay() {
        switch (GetParam().way) {
            case Way::CloseButton:
                click(form->controls().CloseBtn);
                return !form->isVisible();
            case Way::CloseBox:
                return form->close();
            case Way::SessionEnd:
                return form->closing().sessionEnding(true);
        }
        return false;
    }
};

TEST_P(Closing, AsksTheSaveQuestionAndEndsOnlyWhenNothingIsLost) {
    const auto& row = GetParam();
    if (row.edited) {
        fill("q");
        click(form->controls().ButtonAdd);
    }
    program->FormKey().show();
    fake.answers = row.answers;
    for (const auto& name : row.dialogs) {
        fake.chosenFiles.push_back(name.isEmpty() ? name
                                                  : QString::fromStdString((folder / "b.txt")));
    }
    EXPECT_EQ(closeByTheWay(), row.ends);
    EXPECT_EQ(fake.questions.empty(), !row.edited);
    if (!fake.questions.empty()) {
        EXPECT_EQ(fake.questions[0].text,
                  QStringLiteral("ファイルが変更されています。保存しますか？"));
        EXPECT_EQ(fake.questions[0].buttons, qt::Buttons::YesNoCancel);
    }
    EXPECT_TRUE(fake.answers.empty());
    EXPECT_TRUE(fake.chosenFiles.empty());
    const bool saved = std::filesystem::exists(folder / "b.txt");
    EXPECT_EQ(saved, !row.dialogs.empty() && !row.dialogs[0].isEmpty());
    if (saved) {
        EXPECT_EQ(testing_support::readBytes(folder / "b.txt"),
                  records::recordFileBytes(form->PWtable()));
    }
    if (row.way != Way::SessionEnd) {
        EXPECT_EQ(program->FormKey().isVisible(), !row.ends) << "closing hides every window";
    }
}

const std::vector<CloseCase> kCloseCases = [] {
    std::vector<CloseCase> rows;
    for (const Way way : {Way::CloseButton, Way::CloseBox, Way::SessionEnd}) {
        rows.push_back({"Untouched", way, false, {}, {}, true});
        rows.push_back({"YesSaves", way, true, {Answer::Yes}, {"b.txt"}, true});
        rows.push_back(
            {"YesThenCancelledDialogKeepsRunning", way, true, {Answer::Yes}, {""}, false});
        rows.push_back({"No", way, true, {Answer::No}, {}, true});
        rows.push_back({"CancelKeepsRunning", way, true, {Answer::Cancel}, {}, false});
    }
    return rows;
}();

// The row names repeat for each way and test names must be unique, so the way goes in front, as in
// CloseBox_No.
std::string closeCaseName(const ::testing::TestParamInfo<CloseCase>& row) {
    const char* way = row.param.way == Way::CloseButton ? "CloseButton"
                      : row.param.way == Way::CloseBox  ? "CloseBox"
                                                        : "SessionEnd";
    return std::string(way) + "_" + row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Ways, Closing, ::testing::ValuesIn(kCloseCases), closeCaseName);

TEST_F(MainWindow, SessionEndThatAllowsNoQuestionIsNotDeclined) {
    fill("s");
    // With no question allowed, the session may end even though fields are edited.
    EXPECT_TRUE(form->closing().sessionEnding(false));
    EXPECT_TRUE(fake.questions.empty());
}

TEST_F(MainWindow, AfterTheSessionEndWasAllowedItsCloseAsksNoMore) {
    fill("s");
    fake.answers = {Answer::No};
    // No is taken once; nothing is queued for the close() that follows, so it must rely on the
    // permission given here.
    ASSERT_TRUE(form->closing().sessionEnding(true));
    EXPECT_TRUE(form->close()) << "the session's close request follows the answer";
    EXPECT_EQ(fake.questions.size(), 1u);
}

TEST_F(MainWindow, WorkAfterAnAllowedSessionEndIsAskedAboutAgain) {
    fill("s");
    fake.answers = {Answer::No};
    ASSERT_TRUE(form->closing().sessionEnding(true));
    // Another program declined the end of the session; the user goes on typing.
    typeInto(form->controls().EditName, "more");
    fake.answers = {Answer::Cancel};
    EXPECT_FALSE(form->close());
    EXPECT_EQ(fake.questions.size(), 2u);
}

TEST_F(MainWindow, MinimizingHidesTheOtherWindowsAndRestoringBringsThemBack) {
    // Shown first because restoring has to bring back a window that was open before.
    program->FormKey().show();
    form->setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(program->FormKey().isVisible());
    form->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(program->FormKey().isVisible());
}

}  // namespace
