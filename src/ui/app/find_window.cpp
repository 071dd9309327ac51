/*
 * Searches the book's slots and lets the user pick a hit without leaving the query field. Each
 * change of the text rebuilds the whole list from the book, and every row carries its slot number
 * as item data, which is read back when Enter or an activated row asks for the choice. An event
 * filter on the query field turns Up and Down into moves of the list's current row. The book is
 * asked before its fields are replaced, and a refusal leaves the window open.
 */
#include "ui/app/find_window.h"

#include "qt/codepage.h"
#include "qt/search_fold.h"
#include "qt/widgets.h"

#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>

namespace app {

std::vector<FoundSlot> findSlots(const book::RecordBook& book, const QString& query) {
    // The query is folded once, before the loop, since it is the same for every slot.
    const QString folded = qt::foldForSearch(query);
    std::vector<FoundSlot> found;
    for (int slot = book::kFirstSlot; slot <= book::kLastSlot; ++slot) {
        const book::PWcollection& entry = book[slot];
        // Skipped before matching, so that an empty query does not list unused slots.
        if (entry.empty()) {
            continue;
        }
        const QString name = qt::decodeCp932(entry.Name);
        const QString login = qt::decodeCp932(entry.Login);
        const QString url = qt::decodeCp932(entry.URL);
        if (qt::searchMatches(name, folded) || qt::searchMatches(login, folded) ||
            qt::searchMatches(url, folded)) {
            found.push_back({slot, name, login, url});
        }
    }
    return found;
}

FindWindow::FindWindow(const qt::Desktop& desktop, QWidget* mainWindow, book::OpenBook& book)
    : qt::ToolWindow(desktop, mainWindow, QStringLiteral("FindWindow"), QStringLiteral("検索"),
                     {362, 213}, {420, 206}),
      book_(book) {
    LabelQuery = qt::label(this, QStringLiteral("検索する文字(&S):"), {8, 8, 404, 14}, QColor());
    EditQuery = new QLineEdit(this);
    EditQuery->setGeometry(8, 24, 404, 20);
    EditQuery->setAccessibleName(QStringLiteral("検索する文字"));
    EditQuery->setAccessibleDescription(
        QStringLiteral("名前、ログイン ID、URL から探します。上下の矢印キーで選び、"
                       "Enter キーで表示します。"));
    LabelQuery->setBuddy(EditQuery);

    ListFound = new QTreeWidget(this);
    ListFound->setGeometry(8, 52, 404, 128);
    ListFound->setColumnCount(4);
    ListFound->setHeaderLabels({QStringLiteral("番号"), QStringLiteral("名前"),
                                QStringLiteral("ログイン ID"), QStringLiteral("URL")});
    ListFound->setRootIsDecorated(false);
    ListFound->setUniformRowHeights(true);
    ListFound->setAllColumnsShowFocus(true);
    ListFound->setSelectionMode(QAbstractItemView::SingleSelection);
    ListFound->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListFound->header()->setSectionsMovable(false);
    ListFound->header()->resizeSection(0, 40);
    ListFound->header()->resizeSection(1, 110);
    ListFound->header()->resizeSection(2, 110);
    ListFound->setAccessibleName(QStringLiteral("見つかった記録"));

    LabelCount = qt::label(this, QString(), {8, 186, 404, 14}, QColor());
    setTabOrder(EditQuery, ListFound);

    // Lets eventFilter take the arrow keys before the field does.
    EditQuery->installEventFilter(this);
    connect(EditQuery, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(EditQuery, &QLineEdit::returnPressed, this, [this] { run([this] { showChosen(); }); });
    connect(ListFound, &QTreeWidget::itemActivated, this,
            [this] { run([this] { showChosen(); }); });
    // The field is still empty and has sent no textChanged, so the first list is filled here.
    refresh();
}

void FindWindow::present() {
    // The book may have changed since the last showing while the query did not, and then no
    // textChanged would update the list.
    refresh();
    EditQuery->selectAll();
    EditQuery->setFocus();
    qt::ToolWindow::present();
}

void FindWindow::refresh() {
    ListFound->clear();
    const std::vector<FoundSlot> found = findSlots(book_.table(), EditQuery->text());
    for (const FoundSlot& f : found) {
        auto* item =
            new QTreeWidgetItem(ListFound, {QString::number(f.slot), f.name, f.login, f.url});
        // The row does not give the slot: with slots 3 and 7 found, row 1 holds 7.
        item->setData(0, Qt::UserRole, f.slot);
        item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    }
    // With the first row current, Enter works right after typing; with no rows, chosenSlot returns
    // 0 and Enter does nothing.
    if (!found.empty()) {
        ListFound->setCurrentItem(ListFound->topLevelItem(0));
    }
    LabelCount->setText(found.empty() ? QStringLiteral("見つかりません")
                                      : QStringLiteral("%1 件").arg(found.size()));
    ListFound->setAccessibleDescription(LabelCount->text());
}

int FindWindow::chosenSlot() const {
    const QTreeWidgetItem* item = ListFound->currentItem();
    return item != nullptr ? item->data(0, Qt::UserRole).toInt() : 0;
}

void FindWindow::showChosen() {
    const int slot = chosenSlot();
    if (slot == 0 || !book_.mayReplaceFields()) {
        return;
    }
    book_.showSlotAt(slot);
    accept();
}

// Stops at both ends: with three rows, moving down from row 2 clamps 3 back to 2. Without a
// current row the start is -1, so either direction lands on row 0.
void FindWindow::moveChoice(int by) {
    const int count = ListFound->topLevelItemCount();
    if (count == 0) {
        return;
    }
    QTreeWidgetItem* current = ListFound->currentItem();
    const int row = current != nullptr ? ListFound->indexOfTopLevelItem(current) : -1;
    ListFound->setCurrentItem(ListFound->topLevelItem(std::clamp(row + by, 0, count - 1)));
}

bool FindWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EditQuery && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is ignored, so keypad arrows count too; arrows with Shift, Ctrl or Alt
        // are not taken here.
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (key->key() == Qt::Key_Up) {
                moveChoice(-1);
                return true;
            }
            if (key->key() == Qt::Key_Down) {
                moveChoice(1);
                return true;
            }
        }
    }
    return qt::ToolWindow::eventFilter(watched, event);
}

}  // namespace app
