// The window 「読み込む項目の選択」: the entries of a file to import, each with a check box,
// listed with their name, login ID, URL and group; the line below says how many are chosen
// and how many empty slots there are.  読み込む (the default button, Enter) takes the chosen
// ones while there is at least one and room for all of them; キャンセル and Esc take none.
// Space checks or unchecks the current row (all the selected rows alike).
#pragma once

#include "core/transfer/transfer.h"
#include "qt/tool_window.h"

#include <QAbstractTableModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>

#include <cstddef>
#include <optional>
#include <vector>

namespace files {

// The entries as the list shows them: a row each, its check box in the first column.  The
// texts are made when a row is painted, so that a file of many thousand entries is listed at
// once.
class ImportChoiceModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { NameColumn, LoginColumn, UrlColumn, GroupColumn, ColumnCount };

    ImportChoiceModel(const std::vector<transfer::KeePassEntry>& entries, std::vector<bool> checks,
                      QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    bool checked(std::size_t row) const { return checks_[row]; }
    void setChecked(const std::vector<int>& rows, bool checked);
    void setAllChecked(bool checked);
    std::size_t checkedCount() const { return checkedCount_; }
    // The rows checked, in order.
    std::vector<std::size_t> checkedRows() const;

  signals:
    void checksChanged();

  private:
    const std::vector<transfer::KeePassEntry>& entries_;
    std::vector<bool> checks_;
    std::size_t checkedCount_ = 0;
};

class ImportChoiceWindow : public qt::ToolWindow {
    Q_OBJECT
  public:
    // The entries stay the caller's and must outlive the window; initialChecks has one value
    // for each (transfer::initialChecks); emptySlots is the room in the book.
    ImportChoiceWindow(const qt::Desktop& desktop, QWidget* mainWindow,
                       const std::vector<transfer::KeePassEntry>& entries,
                       std::vector<bool> initialChecks, std::size_t emptySlots);

    // Shows the window with the focus in the list, on its first row.
    void present() override;

    // The entries checked, by their index, in order.
    std::vector<std::size_t> chosen() const { return model_->checkedRows(); }
    ImportChoiceModel& model() { return *model_; }

    QLabel* LabelList;          // "読み込む項目(&L):"
    QTreeView* ListEntries;     // the entries with their check boxes
    QLabel* LabelCount;         // "選択 N 件 / 空きスロット M 個"
    QPushButton* ButtonAll;     // checks every entry
    QPushButton* ButtonNone;    // unchecks every entry
    QPushButton* ButtonImport;  // 読み込む: the default button
    QPushButton* ButtonCancel;  // takes nothing

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void checksChanged();
    void toggleCurrent();

    ImportChoiceModel* model_;
    std::size_t emptySlots_;
};

// Shows the window modal over parent and waits: the indices of the entries chosen, in order;
// nothing when the user cancelled.
std::optional<std::vector<std::size_t>> chooseImportEntries(
    QWidget* parent, const qt::Desktop& desktop, const std::vector<transfer::KeePassEntry>& entries,
    std::vector<bool> initialChecks, std::size_t emptySlots);

}  // namespace files
