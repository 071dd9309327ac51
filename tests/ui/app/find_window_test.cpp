#include "ui/app/find_window.h"

#include "qt/codepage.h"
#include "support/program_fixture.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QTest>

#include <vector>

namespace {

std::string cp932(const char* utf8) {
    return *qt::encodeCp932(QString::fromUtf8(utf8));
}

book::RecordBook sampleBook() {
    book::RecordBook b;
    b[2] = {cp932("ＡＢＣ銀行"), "taro", "pw", "https://abc.example/", ""};
    b[5] = {cp932("ｶﾞｽ会社"), "hanako@mail.example", "pw", "", ""};
    b[9] = {cp932("メール"), "Taro", "", "https://mail.example/", ""};
    b[12] = {"", "", "", "", "abc"};  // notes only: listed, but the notes are not searched
    b[30] = {"", "", "secret", "", ""};
    return b;
}

std::vector<int> slotsFound(const book::RecordBook& b, const char* query) {
    std::vector<int> numbers;
    for (const app::FoundSlot& f : app::findSlots(b, QString::fromUtf8(query))) {
        numbers.push_back(f.slot);
    }
    return numbers;
}

TEST(FindSlots, MatchNameLoginAndAddress) {
    const book::RecordBook b = sampleBook();
    const struct {
        const char* query;
        std::vector<int> numbers;
    } rows[] = {
        {"", {2, 5, 9, 12, 30}},  // every slot in use
        {"abc", {2}},             // ＡＢＣ in the name; the notes of slot 12 are not searched
        {"ＴＡＲＯ", {2, 9}},     // login IDs in either case
        {"がす", {5}},            // ｶﾞｽ
        {"mail", {5, 9}},         // a login ID and an address
        {"めーる", {9}},          // メール
        {"abc.example/", {2}},    // the address
        {"secret", {}},           // passwords are not searched
        {"zzz", {}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(slotsFound(b, row.query), row.numbers) << row.query;
    }
    const auto found = app::findSlots(b, QStringLiteral("ｶﾞｽ"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], (app::FoundSlot{5, QStringLiteral("ｶﾞｽ会社"),
                                        QStringLiteral("hanako@mail.example"), QString()}));
    EXPECT_EQ(app::findSlots(b, QStringLiteral("abc.example")).at(0).url,
              QStringLiteral("https://abc.example/"));
}

// The main window's side: the book, over fields that hold typing (slot 1 is empty), so that
// the book asks before the window may show a slot; the questions and the slots shown are
// counted.
class FindWindowTest : public testing_support::ProgramTest {
  protected:
    struct View : testing_support::FakeSlotView {
        bool confirm(const std::string&, const std::string&) override {
            ++asked;
            return mayLeave;
        }
        void showFields(const book::PWcollection& entry) override {
            FakeSlotView::showFields(entry);
            if (recording) {
                shownSlots.push_back(pos);
            }
        }
        bool mayLeave = true;
        int asked = 0;
        std::vector<int> shownSlots;
        bool recording = true;
    };

    void SetUp() override {
        ProgramTest::SetUp();
        view.follow(book);
        view.shown = typed;
        window = std::make_unique<app::FindWindow>(fake.desktop, form, book);
    }
    void TearDown() override {
        window.reset();
        ProgramTest::TearDown();
    }
    void open() { present(*window); }
    void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }
    void type(const QString& text) { testing_support::typeText(QApplication::focusWidget(), text); }
    QStringList row(int k) const {
        const QTreeWidgetItem* item = window->ListFound->topLevelItem(k);
        return {item->text(0), item->text(1), item->text(2), item->text(3)};
    }
    // Changes a slot as 追加/更新 does, between two uses of the window; the fields are back at
    // slot 1 with their typing after it, and nothing of it is counted.
    void store(int slot, const book::PWcollection& entry) {
        view.recording = false;
        view.requestPosition(slot);
        view.shown = entry;
        book.store();
        view.requestPosition(1);
        view.shown = typed;
        view.recording = true;
    }

    const book::PWcollection typed{"typed", "", "", "", ""};
    View view;
    book::OpenBook book{view, sampleBook()};
    std::unique_ptr<app::FindWindow> window;
    bool& mayLeave = view.mayLeave;
    int& asked = view.asked;
    std::vector<int>& shownSlots = view.shownSlots;
};

TEST_F(FindWindowTest, OpensOverTheMainWindowNamedForScreenReaders) {
    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("検索"));
    EXPECT_EQ(window->pos(), QPoint(362, 213));
    EXPECT_TRUE(window->isModal());
    EXPECT_EQ(QApplication::focusWidget(), window->EditQuery);
    for (QWidget* w :
         std::initializer_list<QWidget*>{window.get(), window->EditQuery, window->ListFound}) {
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className();
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.get())->role(), QAccessible::Dialog);
    // Every slot in use, numbered, with its name, login ID and web address, each column in
    // sight.
    ASSERT_EQ(window->ListFound->topLevelItemCount(), 5);
    EXPECT_EQ(row(0),
              (QStringList{"2", QStringLiteral("ＡＢＣ銀行"), "taro", "https://abc.example/"}));
    EXPECT_EQ(row(1), (QStringList{"5", QStringLiteral("ｶﾞｽ会社"), "hanako@mail.example", ""}));
    const QTreeWidgetItem* header = window->ListFound->headerItem();
    EXPECT_EQ((QStringList{header->text(0), header->text(1), header->text(2), header->text(3)}),
              (QStringList{QStringLiteral("番号"), QStringLiteral("名前"),
                           QStringLiteral("ログイン ID"), QStringLiteral("URL")}));
    const QHeaderView* columns = window->ListFound->header();
    EXPECT_FALSE(columns->isSectionHidden(3));
    EXPECT_GE(columns->sectionSize(3), 100);
    EXPECT_LE(columns->sectionPosition(3) + columns->sectionSize(3),
              window->ListFound->viewport()->width());
    EXPECT_EQ(window->LabelCount->text(), QStringLiteral("5 件"));
}

TEST_F(FindWindowTest, TypingNarrowsTheListAndEnterShowsTheFirst) {
    open();
    type(QStringLiteral("たろ"));  // no slot: kana do not match Latin letters
    EXPECT_EQ(window->ListFound->topLevelItemCount(), 0);
    EXPECT_EQ(window->LabelCount->text(), QStringLiteral("見つかりません"));
    key(Qt::Key_Return);  // nothing chosen: nothing happens
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(asked, 0);

    window->EditQuery->clear();
    type(QStringLiteral("TARO"));
    ASSERT_EQ(window->ListFound->topLevelItemCount(), 2);
    EXPECT_EQ(window->chosenSlot(), 2);
    key(Qt::Key_Return);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(shownSlots, std::vector<int>{2});
    EXPECT_FALSE(window->isVisible());
    settle();
    EXPECT_EQ(QApplication::activeWindow(), form);
}

TEST_F(FindWindowTest, UpAndDownChooseFromTheField) {
    open();
    type(QStringLiteral("mail"));
    ASSERT_EQ(window->chosenSlot(), 5);
    const struct {
        Qt::Key key;
        int chosen;
    } steps[] = {
        {Qt::Key_Down, 9}, {Qt::Key_Down, 9}, {Qt::Key_Up, 5}, {Qt::Key_Up, 5}, {Qt::Key_Down, 9}};
    for (const auto& step : steps) {
        key(step.key);
        EXPECT_EQ(window->chosenSlot(), step.chosen);
        EXPECT_EQ(QApplication::focusWidget(), window->EditQuery);  // typing goes on
    }
    key(Qt::Key_Enter);
    EXPECT_EQ(shownSlots, std::vector<int>{9});
    EXPECT_FALSE(window->isVisible());
}

TEST_F(FindWindowTest, EnterInTheListShowsTheChosen) {
    open();
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), window->ListFound);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(window->chosenSlot(), 9);
    key(Qt::Key_Return);
    EXPECT_EQ(shownSlots, std::vector<int>{9});
    EXPECT_FALSE(window->isVisible());
}

// The main window keeps its fields when the user does not let them go: the window stays
// open with its choice.
TEST_F(FindWindowTest, FieldsKeptWhenTheMainWindowSaysNo) {
    open();
    mayLeave = false;
    key(Qt::Key_Return);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(shownSlots.empty());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->chosenSlot(), 2);
}

TEST_F(FindWindowTest, EscAndTheCloseBoxCloseWithoutShowing) {
    open();
    type(QStringLiteral("abc"));
    key(Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    settle();
    EXPECT_EQ(QApplication::activeWindow(), form);

    // Shown again: the query is kept, selected so that typing replaces it, and the list
    // reads the book anew.
    store(3, {"abcd", "", "", "", ""});
    open();
    EXPECT_EQ(window->EditQuery->text(), "abc");
    EXPECT_EQ(window->EditQuery->selectedText(), "abc");
    EXPECT_EQ(window->ListFound->topLevelItemCount(), 2);
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(shownSlots.empty());
}

}  // namespace
