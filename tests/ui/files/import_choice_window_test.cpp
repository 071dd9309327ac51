/*
 * Drives the entry selection window with key and mouse events, as a user would, and compares its
 * rows, count line and import button after each step. The fixture holds one window at a time over
 * a fake desktop; open() must come before key() or any look at the window. Checks and a number of
 * empty slots go in, and the indices of the rows still checked come out. One test goes through
 * chooseImportEntries instead, which blocks until answered, so its answer is queued beforehand.
 */
#include "ui/files/import_choice_window.h"

#include "support/test_support.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

using files::ImportChoiceWindow;
using transfer::KeePassEntry;

std::vector<KeePassEntry> entriesNamed(std::size_t n) {
    std::vector<KeePassEntry> entries;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string tag = std::to_string(i + 1);
        entries.push_back({{"名前" + tag, "id" + tag, "pw", "https://" + tag + ".example/", ""},
                           "Root/グループ",
                           false});
    }
    return entries;
}

class ImportChoice : public ::testing::Test {
  protected:
    void SetUp() override {
        mainWindow.setFixedSize(317, 310);
        mainWindow.show();
    }
    // A second call replaces the window of the first, which the loop over cases in
    // OkNeedsOneEntryAndRoomForAll relies on. Tests that change entries do so before calling this.
    void open(std::vector<bool> checks, std::size_t emptySlots) {
        window = std::make_unique<ImportChoiceWindow>(fake.desktop, &mainWindow, entries,
                                                      std::move(checks), emptySlots);
        // present() comes back without an answer, so the pending events are handled next: tests
        // read the focus and send keys right after open().
        window->present();
        QCoreApplication::processEvents();
    }
    // Sends the key to whatever has the focus, not to the list by name, so the tests also depend
    // on the window putting the focus in the right place.
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, m);
    }
    // Asks the model's own state, while shownCheck() reads the role a view draws from; a toggle
    // has to reach both.
    bool checked(int row) { return window->model().checked(static_cast<std::size_t>(row)); }
    QString shownCheck(int row) {
        const auto state = window->model().index(row, 0).data(Qt::CheckStateRole).toInt();
        return state == Qt::Checked ? "checked" : "unchecked";
    }

    // Order matters here: fake takes the folder's path while it is built, and window stands last
    // so that it is destroyed before the entries and the main window it was given.
    testing_support::TempFolder folder;
    testing_support::FakeDesktop fake{folder.path()};
    QWidget mainWindow;
    std::vector<KeePassEntry> entries = entriesNamed(4);
    std::unique_ptr<ImportChoiceWindow> window;
};

TEST_F(ImportChoice, ListsTheEntriesWithTheirChecksAndTheListHasTheFocus) {
    // Row 2 alone gets another group, so the last column is seen to come from the entry itself.
    entries[2].group = "Root/ゴミ箱";
    open({true, true, false, true}, 28);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("読み込む項目の選択"));
    EXPECT_TRUE(window->isModal());
    EXPECT_EQ(QApplication::focusWidget(), window->ListEntries);
    EXPECT_EQ(window->ListEntries->currentIndex().row(), 0);
    const auto& model = window->model();
    ASSERT_EQ(model.rowCount(), 4);
    const QStringList headers{"名前", "ログイン ID", "URL", "グループ"};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), headers[c]);
    }
    EXPECT_EQ(model.index(2, 0).data().toString(), QStringLiteral("名前3"));
    EXPECT_EQ(model.index(2, 1).data().toString(), QStringLiteral("id3"));
    EXPECT_EQ(model.index(2, 2).data().toString(), QStringLiteral("https://3.example/"));
    EXPECT_EQ(model.index(2, 3).data().toString(), QStringLiteral("Root/ゴミ箱"));
    EXPECT_EQ(shownCheck(1), "checked");
    EXPECT_EQ(shownCheck(2), "unchecked");
    EXPECT_EQ(window->LabelCount->text(), QStringLiteral("選択 3 件 / 空きスロット 28 個"));
    EXPECT_TRUE(window->ButtonImport->isDefault());
    EXPECT_TRUE(window->ButtonImport->isEnabled());
    // Every control a screen reader reaches says what it is.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.get())->role(), QAccessible::Dialog);
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Limited to direct children of the window that Tab can reach; widgets inside the list,
        // such as its viewport, have another parent and are passed over. The & binds before the
        // &&.
        if (w->focusPolicy() & Qt::TabFocus && w->parentWidget() == window.get()) {
            EXPECT_FALSE(
                QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name).isEmpty())
                << w->metaObject()->className();
        }
    }
    // The count is repeated as the list's description, so it can be had from the control that has
    // the focus.
    EXPECT_EQ(window->ListEntries->accessibleDescription(), window->LabelCount->text());
}

// A field of any length, line breaks and other control characters included, is shown by its
// beginning on one line.
TEST_F(ImportChoice, LongAndControlTextsShowTheirBeginning) {
    // 5000 characters come out as the first 40 and an ellipsis. The login below is short enough to
    // stay whole, with its line break replaced by one U+FFFD.
    entries[0].entry.Name = std::string(5000, 'x');
    entries[0].entry.Login = "a\nb";
    open({true, true, true, true}, 30);
    const QString name = window->model().index(0, 0).data().toString();
    EXPECT_EQ(name, QString(40, u'x') + QStringLiteral("…"));
    EXPECT_EQ(window->model().index(0, 1).data().toString(), QStringLiteral("a\uFFFDb"));
}

// OK is there for one entry up to as many as the empty slots.
TEST_F(ImportChoice, OkNeedsOneEntryAndRoomForAll) {
    // The button needs 1 <= checked <= empty slots. The cases sit on the edges: 0 of 30 is too
    // few, 1 of 1 and 3 of 3 just fit, 4 of 3 is one too many, and 1 of 0 has no room.
    const struct {
        std::vector<bool> checks;
        std::size_t emptySlots;
        const char* line;
        bool enabled;
    } cases[] = {
        {{false, false, false, false}, 30, "選択 0 件 / 空きスロット 30 個", false},
        {{true, false, false, false}, 1, "選択 1 件 / 空きスロット 1 個", true},
        {{true, true, true, false}, 3, "選択 3 件 / 空きスロット 3 個", true},
        {{true, true, true, true}, 3, "選択 4 件 / 空きスロット 3 個", false},
        {{true, false, false, false}, 0, "選択 1 件 / 空きスロット 0 個", false},
    };
    for (const auto& c : cases) {
        open(c.checks, c.emptySlots);
        EXPECT_EQ(window->LabelCount->text(), QString::fromUtf8(c.line));
        EXPECT_EQ(window->ButtonImport->isEnabled(), c.enabled) << c.line;
        // Enter presses OK only while it is enabled.
        key(Qt::Key_Return);
        // An accepted dialog hides itself; with the button disabled the window stays up and its
        // result is not Accepted.
        EXPECT_EQ(window->isVisible(), !c.enabled) << c.line;
        EXPECT_EQ(window->result() == QDialog::Accepted, c.enabled) << c.line;
    }
}

// Space checks and unchecks the current row; moving the count over the room takes OK away.
TEST_F(ImportChoice, SpaceTogglesTheCurrentRow) {
    // Two checked and room for three: checking row 2 just fills the room, checking row 3 goes one
    // over.
    open({true, true, false, false}, 3);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(window->ListEntries->currentIndex().row(), 2);
    key(Qt::Key_Space);
    EXPECT_TRUE(checked(2));
    EXPECT_EQ(shownCheck(2), "checked");
    EXPECT_EQ(window->LabelCount->text(), QStringLiteral("選択 3 件 / 空きスロット 3 個"));
    EXPECT_TRUE(window->ButtonImport->isEnabled());
    key(Qt::Key_Down);
    key(Qt::Key_Space);
    EXPECT_TRUE(checked(3));
    EXPECT_EQ(window->LabelCount->text(), QStringLiteral("選択 4 件 / 空きスロット 3 個"));
    EXPECT_FALSE(window->ButtonImport->isEnabled());
    // Shift+Up selects rows 2 and 3: Space gives both the state the current one did not have.
    key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(window->ListEntries->currentIndex().row(), 2);
    key(Qt::Key_Space);
    EXPECT_FALSE(checked(2));
    EXPECT_FALSE(checked(3));
    EXPECT_TRUE(checked(0));
    EXPECT_TRUE(checked(1));
    EXPECT_EQ(window->chosen(), (std::vector<std::size_t>{0, 1}));
    EXPECT_TRUE(window->ButtonImport->isEnabled());
    // The selection outlives the toggle: row 2 is now unchecked, so the same two rows are both
    // checked again.
    key(Qt::Key_Space);
    EXPECT_TRUE(checked(2));
    EXPECT_TRUE(checked(3));
}

TEST_F(ImportChoice, AllAndNone) {
    // A mixed start makes each button prove itself: None has to clear rows 0 and 2, and All has to
    // set every row whatever it was before.
    open({true, false, true, false}, 30);
    QTest::mouseClick(window->ButtonNone, Qt::LeftButton);
    EXPECT_EQ(window->LabelCount->text(), QStringLiteral("選択 0 件 / 空きスロット 30 個"));
    EXPECT_FALSE(window->ButtonImport->isEnabled());
    QTest::mouseClick(window->ButtonAll, Qt::LeftButton);
    EXPECT_EQ(window->chosen(), (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_TRUE(window->ButtonImport->isEnabled());
}

// The function waits for the answer: the chosen indices on Enter or OK, nothing on Cancel or
// Esc.
TEST_F(ImportChoice, ChooseGivesTheCheckedOrNothing) {
    const struct {
        const char* name;
        std::function<void(ImportChoiceWindow&)> answer;
        std::optional<std::vector<std::size_t>> chosen;
    } cases[] = {
        {"Enter",
         [](ImportChoiceWindow&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); },
         std::vector<std::size_t>{0, 3}},
        {"Space, Enter",
         [](ImportChoiceWindow&) {
             // The current row is 0, so Space takes it out of {0, 3} and leaves {3}. Key_Enter is
             // the keypad's key, Key_Return in the case above the main one.
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
         },
         std::vector<std::size_t>{3}},
        {"OK", [](ImportChoiceWindow& w) { QTest::mouseClick(w.ButtonImport, Qt::LeftButton); },
         std::vector<std::size_t>{0, 3}},
        {"Cancel", [](ImportChoiceWindow& w) { QTest::mouseClick(w.ButtonCancel, Qt::LeftButton); },
         std::nullopt},
        {"Esc",
         [](ImportChoiceWindow&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); },
         std::nullopt},
    };
    for (const auto& c : cases) {
        bool answered = false;
        // Queued before the call below, because that call blocks in the window's event loop and
        // the timer can only fire inside it. The captures by reference hold since the call returns
        // after the answer.
        QTimer::singleShot(0, [&] {
            auto* shown = qobject_cast<ImportChoiceWindow*>(QApplication::activeModalWidget());
            ASSERT_NE(shown, nullptr) << c.name;
            // The list has the focus once the window is active.
            EXPECT_TRUE(QTest::qWaitFor([&] {
                return QApplication::focusWidget() == shown->ListEntries;
            })) << c.name;
            c.answer(*shown);
            // A failed ASSERT leaves only the lambda, so this flag tells the test whether the
            // answer was really given.
            answered = true;
        });
        const auto chosen = files::chooseImportEntries(&mainWindow, fake.desktop, entries,
                                                       {true, false, false, true}, 5);
        EXPECT_TRUE(answered) << c.name;
        // Cancel has to give nullopt, which differs from an empty list of indices.
        EXPECT_EQ(chosen, c.chosen) << c.name;
    }
}

// Ten thousand entries: all listed, Space and the count work on any of them.
TEST_F(ImportChoice, ManyEntries) {
    entries = entriesNamed(10'000);
    std::vector<bool> checks(entries.size(), false);
    // Only the last row is checked, so End followed by Space brings the count to 0 and disables
    // the button.
    checks[9'999] = true;
    open(checks, 30);
    EXPECT_EQ(window->model().rowCount(), 10'000);
    EXPECT_EQ(window->LabelCount->text(), QStringLiteral("選択 1 件 / 空きスロット 30 個"));
    key(Qt::Key_End);
    EXPECT_EQ(window->ListEntries->currentIndex().row(), 9'999);
    key(Qt::Key_Space);
    EXPECT_FALSE(window->ButtonImport->isEnabled());
    key(Qt::Key_PageUp);
    key(Qt::Key_Space);
    // How far PageUp goes depends on the height of the list, so the row is read back instead of
    // being fixed.
    const std::size_t row = static_cast<std::size_t>(window->ListEntries->currentIndex().row());
    EXPECT_LT(row, 9'999u);
    EXPECT_EQ(window->chosen(), (std::vector<std::size_t>{row}));
    EXPECT_EQ(window->model().index(static_cast<int>(row), 0).data().toString(),
              QString::fromStdString(entries[row].entry.Name));
    QTest::mouseClick(window->ButtonAll, Qt::LeftButton);
    EXPECT_EQ(window->LabelCount->text(), QStringLiteral("選択 10000 件 / 空きスロット 30 個"));
}

}  // namespace
