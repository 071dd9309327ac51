// The find window 「検索」: one field and the list of the slots whose name, login ID or web
// address hold what is typed there, however it is written (see qt::foldForSearch).  Enter
// shows the chosen slot in the main window and closes it; Esc closes it.
#pragma once

#include "core/book/record_book.h"
#include "qt/tool_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QTreeWidget>

#include <functional>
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

// What the find window needs from the main window.
struct FindLink {
    // Whether the fields' text may give way to another slot: true when nothing typed would be
    // lost, or when the user said so in answer to a question.
    std::function<bool()> mayLeaveSlot;
    // Shows a slot (1 to 30) in the fields, as moving the slot selector there does.
    std::function<void(int slot)> showSlot;
};

class FindWindow : public qt::ToolWindow {
    Q_OBJECT
  public:
    // The window reads `book` each time it is shown and each time the query changes; it is
    // modal, so the book cannot change in between.
    FindWindow(const qt::Desktop& desktop, QWidget* mainWindow, const book::RecordBook& book,
               FindLink link);

    // Shows the window with the list brought up to date and the query selected in its field,
    // so that typing replaces it.
    void present() override;
    // Lists the slots that match the query, the first one chosen.
    void refresh();
    // Shows the chosen slot in the main window and closes, once the main window lets its
    // fields go; nothing when no slot is chosen.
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

    const book::RecordBook& book_;
    FindLink link_;
};

}  // namespace app
