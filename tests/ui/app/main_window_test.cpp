#include "core/files/record_file.h"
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
    EXPECT_EQ(form->SB->value(), 1);
    EXPECT_EQ(form->SB->minimum(), 1);
    EXPECT_EQ(form->SB->maximum(), 30);
    EXPECT_EQ(shown(), kEmpty);
    EXPECT_FALSE(testing_support::anyFieldEdited(*form));
    EXPECT_EQ(form->MainKey, "pw");
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(MainWindow, ControlsStandAtTheirPlaces) {
    struct Place {
        QWidget* w;
        QRect r;
    };
    const Place places[] = {
        {form->CoolBar1, {0, 0, 317, 33}},       {form->EditName, {72, 64, 153, 20}},
        {form->EditLogin, {72, 96, 121, 20}},    {form->EditPW, {72, 128, 121, 20}},
        {form->EditURL, {72, 160, 233, 20}},     {form->Memo, {72, 192, 233, 89}},
        {form->LNCopyBtn, {200, 96, 25, 25}},    {form->PWCopyBtn, {200, 128, 25, 25}},
        {form->ButtonAdd, {232, 64, 73, 25}},    {form->ButtonDelete, {232, 96, 75, 25}},
        {form->ButtonClear, {232, 128, 75, 25}}, {form->SB, {72, 40, 233, 16}},
        {form->StatusBar1, {0, 291, 317, 19}},   {form->KeyCreate, {16, 240, 1, 1}},
        {form->Label1, {8, 64, 24, 20}},         {form->Label5, {8, 192, 24, 20}},
    };
    for (const auto& p : places) {
        EXPECT_EQ(p.w->geometry(), p.r) << p.w->metaObject()->className();
    }
    EXPECT_EQ(form->PasteBtn01->width(), 0);
    EXPECT_EQ(form->ButtonAdd->text(), "追加/更新");
    EXPECT_EQ(form->NewBtn->toolTip(), "新規作成");
    EXPECT_EQ(form->HelpBtn->toolTip(), "Readme.txtの参照");
    EXPECT_EQ(form->NewBtn->size(), QSize(23, 22));
}

// True when the text holds kana, kanji or full-width forms.
bool hasJapanese(const QString& text) {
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
        {form->EditName, "名前"},
        {form->EditLogin, "ログイン ID"},
        {form->EditPW, "パスワード"},
        {form->EditURL, "URL"},  // its label; a screen reader spells it out
        {form->Memo, "備考"},
        {form->LNCopyBtn, "ログインＩＤをコピー"},
        {form->PWCopyBtn, "パスワードをコピー"},
        {form->ButtonAdd, "追加/更新"},
        {form->ButtonDelete, "削除"},
        {form->ButtonClear, "クリア"},
        {form->SB, "記録の番号"},
        {form->NewBtn, "新規作成"},
        {form->OpenBtn, "ファイルを開く"},
        {form->SaveBtn, "保存"},
        {form->CloseBtn, "終了"},
        {form->ToolButton7, "追加/更新"},
        {form->ToolButton9, "削除"},
        {form->ToolButton10, "クリア"},
        {form->GoHPBtn, "ウェブページへ移動"},
        {form->KeyChange, "パスワードの変更"},
        {form->HelpBtn, "Readme.txtの参照"},
        {form->ToolBar1, "ツールバー"},
        {form->StatusBar1, "ステータスバー"},
        {form->KeyCreate, "起動用パスワードの画面を開く"},
        {form->PasteBtn01, "ログインＩＤに貼り付け"},
        {form->PasteBtn02, "パスワードに貼り付け"},
        {form->Buttonkeyini, "未使用"},
    };
    for (const auto& [w, name] : names) {
        EXPECT_EQ(spokenName(w), name)
            << w->objectName().toStdString() << " " << w->metaObject()->className();
        EXPECT_TRUE(hasJapanese(spokenName(w)) || w == form->EditURL) << name.toStdString();
    }
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (w->focusPolicy() == Qt::NoFocus && !qobject_cast<QAbstractButton*>(w)) {
            continue;  // labels, frames and the tool bar itself
        }
        if (!w->isVisibleTo(form) || w->width() <= 1 || w->parentWidget()->inherits("QLineEdit") ||
            w->parentWidget()->inherits("QAbstractScrollArea") ||
            w->inherits("QToolBarExtension")) {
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
    EXPECT_EQ(form->EditLogin->accessibleName(), "ログイン ID");
    EXPECT_EQ(form->NewBtn->accessibleName(), "新規作成");
}

// The password field stays visible, but tells input methods that it holds a password, as
// the password windows' fields do: they compose nothing there, and neither learn nor predict
// its text.
TEST_F(MainWindow, PasswordFieldKeepsItsTextFromInputMethods) {
    const auto hints = Qt::InputMethodHints(form->EditPW->inputMethodQuery(Qt::ImHints).toInt());
    EXPECT_TRUE(hints.testFlag(Qt::ImhHiddenText));
    EXPECT_TRUE(hints.testFlag(Qt::ImhSensitiveData));
    EXPECT_TRUE(hints.testFlag(Qt::ImhNoPredictiveText));
    form->EditPW->setBytes("pass");
    EXPECT_EQ(form->EditPW->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(form->EditPW->displayText(), "pass");
}

TEST_F(MainWindow, ReadsTheKeyFileAtCreation) {
    writeBytes(folder / "key.mkf", "secret\r\nmore");
    app::Program second(fake.desktop);
    EXPECT_EQ(second.Form1().MainKey, "secret");
    EXPECT_EQ(second.FormPass().entryKey(), "secret");
}

TEST_F(MainWindow, StoredSlotComesBackAndUnstoredEditsAreDropped) {
    form->SB->setValue(3);
    fill("a");
    click(form->ButtonAdd);
    EXPECT_TRUE(fake.questions.empty());
    EXPECT_EQ(form->PWtable[3].Name, "a\x96\xbc\x91\x4f");  // a名前 in CP932
    EXPECT_EQ(form->PWtable[3].Memo, "a\x83\x81\x83\x82");
    EXPECT_TRUE(testing_support::anyFieldEdited(*form)) << "storing keeps the flags";

    typeInto(form->EditName, "changed");
    form->SB->setFocus();
    QTest::keyClick(form->SB, Qt::Key_Right);
    EXPECT_EQ(form->SB->value(), 4);
    EXPECT_EQ(shown(), kEmpty);
    QTest::keyClick(form->SB, Qt::Key_Left);
    EXPECT_EQ(shown(), (QStringList{"a名前", "aid", "apw", "https://a.example/", "aメモ"}));
}

TEST_F(MainWindow, ToolButtonsDoWhatThePushButtonsDo) {
    fill("t");
    click(form->ToolButton7);
    EXPECT_EQ(form->PWtable[1].Login, "tid");
    fake.answers = {Answer::Ok};
    click(form->ToolButton9);
    EXPECT_TRUE(form->PWtable[1].empty());
    EXPECT_EQ(shown(), kEmpty);
    form->SB->setValue(9);
    fill("u");
    click(form->ButtonAdd);
    fake.answers = {Answer::Ok, Answer::Ok};
    click(form->ToolButton10);
    EXPECT_EQ(form->PWtable, book::RecordBook{});
    EXPECT_EQ(form->SB->value(), 1);
    ASSERT_EQ(fake.questions.size(), 3u);
    EXPECT_EQ(fake.questions[0].title, QStringLiteral("データの削除"));
    EXPECT_EQ(fake.questions[0].buttons, qt::Buttons::OkCancel);
    EXPECT_EQ(fake.questions[2].text, QStringLiteral("本当によろしいですか？"));
}

struct AnswerCase {
    const char* name;
    std::deque<Answer> answers;
    bool emptied;
};

class DeleteAnswers : public MainWindow, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(DeleteAnswers, DeleteButtonEmptiesTheSlotOnlyOnOk) {
    form->SB->setValue(5);
    fill("d");
    click(form->ButtonAdd);
    fake.answers = GetParam().answers;
    click(form->ButtonDelete);
    EXPECT_EQ(form->PWtable[5].empty(), GetParam().emptied);
    EXPECT_EQ(form->EditName->text().isEmpty(), GetParam().emptied);
    EXPECT_EQ(form->SB->value(), 5);
}

INSTANTIATE_TEST_SUITE_P(Answers, DeleteAnswers,
                         ::testing::Values(AnswerCase{"Ok", {Answer::Ok}, true},
                                           AnswerCase{"Cancel", {Answer::Cancel}, false}),
                         testing_support::RowName());

class ClearAnswers : public MainWindow, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ClearAnswers, ClearButtonEmptiesEverythingOnlyOnTwoOks) {
    form->SB->setValue(30);
    fill("c");
    click(form->ButtonAdd);
    fake.answers = GetParam().answers;
    click(form->ButtonClear);
    EXPECT_EQ(form->PWtable[30].empty(), GetParam().emptied);
    EXPECT_EQ(form->SB->value(), GetParam().emptied ? 1 : 30);
    EXPECT_EQ(shown() == kEmpty, GetParam().emptied);
    EXPECT_TRUE(fake.answers.empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, ClearAnswers,
                         ::testing::Values(AnswerCase{"OkOk", {Answer::Ok, Answer::Ok}, true},
                                           AnswerCase{
                                               "OkCancel", {Answer::Ok, Answer::Cancel}, false},
                                           AnswerCase{"Cancel", {Answer::Cancel}, false}),
                         testing_support::RowName());

TEST_F(MainWindow, SelectorMovesOneSlotAtATimeAndStaysWithinThirty) {
    QSignalSpy changes(form->SB, &QScrollBar::valueChanged);
    form->SB->setFocus();
    struct Step {
        Qt::Key key;
        int expected;
    };
    const Step steps[] = {{Qt::Key_Left, 1},    {Qt::Key_Right, 2},  {Qt::Key_PageDown, 3},
                          {Qt::Key_End, 30},    {Qt::Key_Right, 30}, {Qt::Key_PageDown, 30},
                          {Qt::Key_PageUp, 29}, {Qt::Key_Home, 1},   {Qt::Key_PageUp, 1}};
    for (const auto& s : steps) {
        QTest::keyClick(form->SB, s.key);
        EXPECT_EQ(form->SB->value(), s.expected) << s.key;
    }
    EXPECT_EQ(changes.count(), 5) << "a change event only for a real change";
    form->SB->setValue(INT_MIN);
    EXPECT_EQ(form->SB->value(), 1);
    form->SB->setValue(31);
    EXPECT_EQ(form->SB->value(), 30);
}

TEST_F(MainWindow, SelectorArrowsAndTrackMoveOneSlot) {
    // The arrow buttons sit at the ends; the track lies between them.
    const int y = form->SB->height() / 2;
    QTest::mouseClick(form->SB, Qt::LeftButton, {}, QPoint(form->SB->width() - 4, y));
    EXPECT_EQ(form->SB->value(), 2);
    QTest::mouseClick(form->SB, Qt::LeftButton, {}, QPoint(form->SB->width() - 40, y));
    EXPECT_EQ(form->SB->value(), 3);
    QTest::mouseClick(form->SB, Qt::LeftButton, {}, QPoint(4, y));
    EXPECT_EQ(form->SB->value(), 2);
}

TEST_F(MainWindow, DraggingTheThumbPassesEverySlot) {
    QSignalSpy changes(form->SB, &QScrollBar::valueChanged);
    QStyleOptionSlider option;
    option.initFrom(form->SB);
    option.orientation = Qt::Horizontal;
    option.minimum = form->SB->minimum();
    option.maximum = form->SB->maximum();
    option.sliderPosition = option.sliderValue = form->SB->value();
    option.pageStep = form->SB->pageStep();
    const QRect thumb = form->SB->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                          QStyle::SC_ScrollBarSlider, form->SB);
    QTest::mousePress(form->SB, Qt::LeftButton, {}, thumb.center());
    QTest::mouseMove(form->SB, thumb.center() + QPoint(60, 0));  // one jump of several slots
    const int reached = form->SB->value();
    QTest::mouseRelease(form->SB, Qt::LeftButton, {}, thumb.center() + QPoint(60, 0));
    ASSERT_GT(reached, 5);
    EXPECT_EQ(form->SB->value(), reached);
    ASSERT_EQ(changes.count(), reached - 1);
    for (int i = 0; i < changes.count(); ++i) {
        EXPECT_EQ(changes[i][0].toInt(), i + 2);
    }
}

TEST_F(MainWindow, TabOrderRunsThroughThirteenStopsIncludingTheHiddenButtons) {
    const QList<QWidget*> expected{
        form->EditName,   form->EditLogin,    form->EditPW,       form->EditURL, form->Memo,
        form->ButtonAdd,  form->ButtonDelete, form->ButtonClear,  form->SB,      form->KeyCreate,
        form->PasteBtn01, form->PasteBtn02,   form->Buttonkeyini, form->EditName};
    form->EditName->setFocus();
    ASSERT_EQ(QApplication::activeWindow(), form);
    ASSERT_EQ(QApplication::focusWidget(), form->EditName);
    for (qsizetype i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected[i]) << "stop " << i + 1;
    }
}

TEST_F(MainWindow, EnterPressesOnlyTheFocusedButtonAndEscPressesNothing) {
    fill("e");
    form->EditName->setFocus();
    QTest::keyClick(form->EditName, Qt::Key_Return);
    QTest::keyClick(form->EditName, Qt::Key_Escape);
    EXPECT_TRUE(form->PWtable[1].empty());
    EXPECT_TRUE(fake.questions.empty());
    form->ButtonAdd->setFocus();
    QTest::keyClick(form->ButtonAdd, Qt::Key_Return);
    EXPECT_EQ(form->PWtable[1].Login, "eid");
}

// Every way of closing asks the save question of 終了 when something is unsaved.
enum class Way { CloseButton, CloseBox, SessionEnd };

struct CloseCase {
    const char* name;
    Way way;
    bool edited;                  // fields typed into and stored before closing
    std::deque<Answer> answers;   // to the save question, then to any overwrite question
    std::deque<QString> dialogs;  // names chosen in the save dialog; "" cancels it
    bool ends;
};

class Closing : public MainWindow, public ::testing::WithParamInterface<CloseCase> {
  protected:
    // Closes the program the row's way; true when it may end.
    bool closeByTheWay() {
        switch (GetParam().way) {
            case Way::CloseButton:
                click(form->CloseBtn);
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
        click(form->ButtonAdd);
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
                  files::recordFileBytes(form->PWtable));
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

std::string closeCaseName(const ::testing::TestParamInfo<CloseCase>& row) {
    const char* way = row.param.way == Way::CloseButton ? "CloseButton"
                      : row.param.way == Way::CloseBox  ? "CloseBox"
                                                        : "SessionEnd";
    return std::string(way) + "_" + row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Ways, Closing, ::testing::ValuesIn(kCloseCases), closeCaseName);

TEST_F(MainWindow, SessionEndThatAllowsNoQuestionIsNotDeclined) {
    fill("s");
    EXPECT_TRUE(form->closing().sessionEnding(false));
    EXPECT_TRUE(fake.questions.empty());
}

TEST_F(MainWindow, AfterTheSessionEndWasAllowedItsCloseAsksNoMore) {
    fill("s");
    fake.answers = {Answer::No};
    ASSERT_TRUE(form->closing().sessionEnding(true));
    EXPECT_TRUE(form->close()) << "the session's close request follows the answer";
    EXPECT_EQ(fake.questions.size(), 1u);
}

TEST_F(MainWindow, WorkAfterAnAllowedSessionEndIsAskedAboutAgain) {
    fill("s");
    fake.answers = {Answer::No};
    ASSERT_TRUE(form->closing().sessionEnding(true));
    // Another program declined the end of the session; the user goes on typing.
    typeInto(form->EditName, "more");
    fake.answers = {Answer::Cancel};
    EXPECT_FALSE(form->close());
    EXPECT_EQ(fake.questions.size(), 2u);
}

TEST_F(MainWindow, MinimizingHidesTheOtherWindowsAndRestoringBringsThemBack) {
    program->FormKey().show();
    form->setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(program->FormKey().isVisible());
    form->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(program->FormKey().isVisible());
}

}  // namespace
