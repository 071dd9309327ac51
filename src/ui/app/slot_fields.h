// The five fields of the main window with their labels and the slot selector: the view the
// open book shows slots in and stores them from.  Each field keeps its own edited flag.
#pragma once

#include "core/book/open_book.h"
#include "qt/clipboard.h"
#include "qt/desktop.h"
#include "qt/fields.h"
#include "qt/widgets.h"

#include <QLabel>
#include <QString>
#include <QWidget>

#include <string>

namespace app {

// The controls of the five fields and the selector, named as in the window's design.
struct FieldControls {
    QLabel* Label1 = nullptr;  // "名前", the name field's label
    QLabel* Label2 = nullptr;  // "ログイン ID"
    QLabel* Label3 = nullptr;  // "パスワード"
    QLabel* Label4 = nullptr;  // "URL"
    QLabel* Label5 = nullptr;  // "備考", the notes' label
    qt::CodePageLineEdit* EditName = nullptr;
    qt::CodePageLineEdit* EditLogin = nullptr;
    qt::CodePageLineEdit* EditPW = nullptr;
    qt::CodePageLineEdit* EditURL = nullptr;
    qt::CodePageMemo* Memo = nullptr;  // the notes
    qt::SlotSelector* SB = nullptr;    // the slot selector, 1 to 30
};

class SlotFields : public book::SlotView {
  public:
    // The fields are made in `window`, which keeps their controls with its own (controls).
    SlotFields(const qt::Desktop& desktop, QWidget* window) : desktop_(desktop), window_(window) {}

    // The labels and the five fields, which the labels name for screen readers too; then,
    // after the window's buttons, the selector.
    void buildFields();
    void buildSelector();
    // The controls made so far.
    const FieldControls& controls() const { return c_; }

    // Copies a field's whole text to the clipboard, selected in the field as it goes, marked
    // secret, through `forgetting` when given (which takes it off again later).  An empty
    // field copies nothing and gives false.
    bool copy(qt::CodePageLineEdit& field, qt::ForgettingClipboard* forgetting = nullptr);
    // The whole text of a field, also of one that shows only the beginning of a long text.
    static QString wholeText(const qt::CodePageLineEdit& field);

    // book::SlotView
    book::PWcollection fields() const override;
    void showFields(const book::PWcollection& entry) override;
    void clearEditedFlags() override;
    int position() const override;
    void requestPosition(int position) override;
    bool confirm(const std::string& text, const std::string& title) override;

  private:
    const qt::Desktop& desktop_;
    QWidget* const window_;
    FieldControls c_;
};

}  // namespace app
