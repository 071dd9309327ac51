/*
 * Lets the user tick which entries to import, in a modal window over a table model. The model owns
 * the checks and their running count; mouse clicks, the Space key and the two select buttons all
 * change them through it. Each such change ends in the model's checksChanged signal, from which
 * the window renews the count text and decides whether the import button is enabled.
 * chooseImportEntries runs the whole exchange and gives back the chosen rows, or nothing on
 * cancel.
 */
#include "ui/files/import_choice_window.h"

#include "qt/widgets.h"

#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>

namespace files {

ImportChoiceModel::ImportChoiceModel(const std::vector<transfer::KeePassEntry>& entries,
                                     std::vector<bool> checks, QObject* parent)
    : QAbstractTableModel(parent), entries_(entries), checks_(std::move(checks)) {
    // Gives each entry exactly one check, whatever length came in: missing checks become false and
    // surplus ones are dropped. data relies on this when it indexes checks_ by row.
    checks_.resize(entries_.size(), false);
    // Counted after the resize, so dropped checks don't count. From here on setChecked and
    // setAllChecked must keep the number in step with checks_.
    checkedCount_ = static_cast<std::size_t>(std::count(checks_.begin(), checks_.end(), true));
}

int ImportChoiceModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells have no children. Without the 0 the tree view would find
    // the whole table again below each row.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int ImportChoiceModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ImportChoiceModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    // Only the name column answers for the check state; the others fall through to an empty value,
    // so no box is drawn in them.
    if (role == Qt::CheckStateRole && index.column() == NameColumn) {
        return checks_[row] ? Qt::Checked : Qt::Unchecked;
    }
    // The tool tip shares the cell's text, so hovering shows what a narrow column cuts off.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    const transfer::KeePassEntry& e = entries_[row];
    const std::string* text = index.column() == NameColumn    ? &e.entry.Name
                              : index.column() == LoginColumn ? &e.entry.Login
                              : index.column() == UrlColumn   ? &e.entry.URL
                                                              : &e.group;
    // Its beginning, on one line: a field may be long, and hold any character.
    return QString::fromStdString(transfer::quotedField(*text));
}

bool ImportChoiceModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != NameColumn || role != Qt::CheckStateRole) {
        return false;
    }
    // setChecked does the signalling. Partially checked counts as unchecked, and true is returned
    // even when the row already had the state.
    setChecked({index.row()}, value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags ImportChoiceModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == NameColumn) {
        // This flag lets the view's delegate toggle the box on a click, which arrives through
        // setData.
        f |= Qt::ItemIsUserCheckable;
    }
    return f;
}

QVariant ImportChoiceModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    static const char* const kHeaders[] = {"名前", "ログイン ID", "URL", "グループ"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(kHeaders[section])
                                                 : QVariant();
}

void ImportChoiceModel::setChecked(const std::vector<int>& rows, bool checked) {
    bool changed = false;
    for (const int row : rows) {
        // Skips rows out of range and rows already in the wanted state, so the count moves once
        // per real change. A row listed twice is skipped the second time.
        if (row < 0 || static_cast<std::size_t>(row) >= checks_.size() ||
            checks_[static_cast<std::size_t>(row)] == checked) {
            continue;
        }
        checks_[static_cast<std::size_t>(row)] = checked;
        checked ? ++checkedCount_ : --checkedCount_;
        emit dataChanged(index(row, NameColumn), index(row, NameColumn), {Qt::CheckStateRole});
        changed = true;
    }
    // Sent once after the loop, so the window refreshes once however many rows changed, and not at
    // all when none did.
    if (changed) {
        emit checksChanged();
    }
}

void ImportChoiceModel::setAllChecked(bool checked) {
    // With no rows the last index below would be for row -1, which is invalid.
    if (checks_.empty()) {
        return;
    }
    checks_.assign(checks_.size(), checked);
    checkedCount_ = checked ? checks_.size() : 0;
    // One range covers every row, instead of a signal for each. Unlike setChecked, this signals
    // even when nothing changed.
    emit dataChanged(index(0, NameColumn), index(rowCount() - 1, NameColumn), {Qt::CheckStateRole});
    emit checksChanged();
}

// The rows come in ascending order and are positions in the entry list given to the constructor.
std::vector<std::size_t> ImportChoiceModel::checkedRows() const {
    std::vector<std::size_t> rows;
    rows.reserve(checkedCount_);
    for (std::size_t i = 0; i < checks_.size(); ++i) {
        if (checks_[i]) {
            rows.push_back(i);
        }
    }
    return rows;
}

ImportChoiceWindow::ImportChoiceWindow(const qt::Desktop& desktop, QWidget* mainWindow,
                                       const std::vector<transfer::KeePassEntry>& entries,
                                       std::vector<bool> initialChecks, std::size_t emptySlots)
    : qt::ToolWindow(desktop, mainWindow, QStringLiteral("ImportChoiceWindow"),
                     QStringLiteral("読み込む項目の選択"), {362, 213}, {560, 326}),
      model_(new ImportChoiceModel(entries, std::move(initialChecks), this)),
      emptySlots_(emptySlots) {
    LabelList = qt::label(this, QStringLiteral("読み込む項目(&L):"), {8, 8, 544, 14}, QColor());
    ListEntries = new QTreeView(this);
    ListEntries->setGeometry(8, 24, 544, 240);
    ListEntries->setModel(model_);
    ListEntries->setRootIsDecorated(false);
    ListEntries->setItemsExpandable(false);
    // Every row one line high, laid out without measuring each: thousands list at once.
    ListEntries->setUniformRowHeights(true);
    ListEntries->setAllColumnsShowFocus(true);
    ListEntries->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListEntries->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListEntries->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListEntries->setTextElideMode(Qt::ElideRight);
    ListEntries->header()->setSectionsMovable(false);
    ListEntries->header()->setStretchLastSection(true);
    ListEntries->header()->resizeSection(ImportChoiceModel::NameColumn, 160);
    ListEntries->header()->resizeSection(ImportChoiceModel::LoginColumn, 120);
    ListEntries->header()->resizeSection(ImportChoiceModel::UrlColumn, 150);
    ListEntries->setAccessibleName(QStringLiteral("読み込む項目"));
    LabelList->setBuddy(ListEntries);
    // The filter sees key presses before the list does, which eventFilter needs to take over the
    // Space key.
    ListEntries->installEventFilter(this);

    LabelCount = qt::label(this, QString(), {8, 270, 544, 14}, QColor());

    const auto button = [this](const QString& text, QRect place) {
        auto* b = new QPushButton(text, this);
        b->setGeometry(place);
        // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
        // then take the Enter key from the import button.
        b->setAutoDefault(false);
        return b;
    };
    ButtonAll = button(QStringLiteral("すべて選択(&A)"), {8, 293, 100, 25});
    ButtonAll->setAccessibleName(QStringLiteral("すべて選択"));  // said without its key
    ButtonNone = button(QStringLiteral("選択をすべて解除(&N)"), {114, 293, 130, 25});
    ButtonNone->setAccessibleName(QStringLiteral("選択をすべて解除"));
    ButtonImport = button(QStringLiteral("読み込む"), {400, 293, 72, 25});
    ButtonImport->setDefault(true);
    ButtonImport->setAccessibleDescription(
        QStringLiteral("選んだ項目を空きスロットに読み込みます。一件以上、空きスロットの数まで"
                       "選べます"));
    ButtonCancel = button(QStringLiteral("キャンセル"), {480, 293, 72, 25});
    ButtonCancel->setAccessibleDescription(QStringLiteral("何も読み込みません"));

    setTabOrder(ListEntries, ButtonAll);
    setTabOrder(ButtonAll, ButtonNone);
    setTabOrder(ButtonNone, ButtonImport);
    setTabOrder(ButtonImport, ButtonCancel);

    connect(model_, &ImportChoiceModel::checksChanged, this, [this] { checksChanged(); });
    connect(ButtonAll, &QPushButton::clicked, this, [this] { model_->setAllChecked(true); });
    connect(ButtonNone, &QPushButton::clicked, this, [this] { model_->setAllChecked(false); });
    connect(ButtonImport, &QPushButton::clicked, this, [this] {
        if (ButtonImport->isEnabled()) {
            accept();
        }
    });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The model counted the initial checks before the connection above existed, so the first
    // refresh is called by hand. It needs LabelCount and ButtonImport to be made already.
    checksChanged();
}

void ImportChoiceWindow::present() {
    // Makes the first row current so that Space has a row to act on at once; a current row set
    // earlier is kept.
    if (model_->rowCount() > 0 && !ListEntries->currentIndex().isValid()) {
        ListEntries->setCurrentIndex(model_->index(0, ImportChoiceModel::NameColumn));
    }
    ListEntries->setFocus();
    qt::ToolWindow::present();
}

void ImportChoiceWindow::checksChanged() {
    const std::size_t n = model_->checkedCount();
    LabelCount->setText(QStringLiteral("選択 %1 件 / 空きスロット %2 個").arg(n).arg(emptySlots_));
    ListEntries->setAccessibleDescription(LabelCount->text());
    // With 5 empty slots, 1 to 5 checked entries enable the button, while 0 or 6 disable it. With
    // no empty slot it stays disabled whatever is checked.
    ButtonImport->setEnabled(n > 0 && n <= emptySlots_);
}

void ImportChoiceWindow::toggleCurrent() {
    const QModelIndex current = ListEntries->currentIndex();
    if (!current.isValid()) {
        return;
    }
    // The current row's opposite state is set on all the rows, rather than each being inverted. If
    // rows 2, 3 and 4 are selected, 3 is checked and 2 is current, all three end up checked and
    // the count rises by 2.
    const bool checked = !model_->checked(static_cast<std::size_t>(current.row()));
    // The selected rows go with the current one, when it is among them.
    std::vector<int> rows;
    // In an extended selection the current row can lie outside the selected ones, for example
    // after moving with Ctrl held. Then it alone changes and the selection is left as it is.
    if (ListEntries->selectionModel()->isRowSelected(current.row(), QModelIndex())) {
        for (const QModelIndex& index : ListEntries->selectionModel()->selectedRows()) {
            rows.push_back(index.row());
        }
    } else {
        rows.push_back(current.row());
    }
    model_->setChecked(rows, checked);
}

bool ImportChoiceWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListEntries && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked out, as it says only where the key sits. Space with Ctrl,
        // Shift or Alt goes on to the list's own handling.
        if (key->key() == Qt::Key_Space &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            toggleCurrent();
            // Returning true keeps the key from the list, whose own Space handling could toggle
            // the current box a second time.
            return true;
        }
    }
    return qt::ToolWindow::eventFilter(watched, event);
}

std::optional<std::vector<std::size_t>> chooseImportEntries(
    QWidget* parent, const qt::Desktop& desktop, const std::vector<transfer::KeePassEntry>& entries,
    std::vector<bool> initialChecks, std::size_t emptySlots) {
    ImportChoiceWindow window(desktop, parent, entries, std::move(initialChecks), emptySlots);
    window.present();
    // exec blocks until the window is closed. Anything but acceptance gives nullopt, so a caller
    // can tell a cancelled choice from a list of rows.
    if (window.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return window.chosen();
}

}  // namespace files
