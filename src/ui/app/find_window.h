// The find window 「検索」: one field and the list of the slots whose name, login ID or web
// address hold what is typed there, however it is written (see qt::foldForSearch).  Enter
// shows the chosen slot in the main window and closes it; Esc closes it.
#pragma once

#include "core/book/open_book.h"
#include "qt/tool_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QTreeWidget>

#include <vector>

namespace app {

// A slot that matches, as the list shows it.
struct FoundSlot {
    int slot;
    QString name;
    QString login;
    QString url;

    bool operator==(const FoundSlot&) const = default;
};

// The slots, in their order, whose name, login ID or web address (CP932) contain the query
// once both are folded for searching.  An empty query finds every slot that is not empty.
std::vector<FoundSlot> findSlots(const book::RecordBook& book, const QString& query);

class FindWindow : public qt::ToolWindow {
    Q_OBJECT
  public:
    // The window reads the book's slots each time it is shown and each time the query
    // changes; it is modal, so the book cannot change in between.  The chosen slot is shown
    // through the book, in the main window's fields.
    FindWindow(const qt::Desktop& desktop, QWidget* mainWindow, book::OpenBook& book);

    // Shows the window with the list brought up to date and the query selected in its field,
    // so that typing replaces it.
    void present() override;
    // Lists the slots that match the query, the first one chosen.
    void refresh();
    // Shows the chosen slot in the main window and closes, once the book lets the fields go
    // (book::OpenBook::mayReplaceFields); nothing when no slot is chosen.
    void showChosen();
    // The slot chosen in the list; 0 when none.
    int chosenSlot() const;

    QLabel* LabelQuery;      // "検索する文字"
    QLineEdit* EditQuery;    // what to find
    QTreeWidget* ListFound;  // number, name, login ID and web address of each slot found
    QLabel* LabelCount;      // how many were found

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void moveChoice(int by);

    book::OpenBook& book_;
};

}  // namespace app
