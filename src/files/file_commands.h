// The four file commands of the main window, New, Open, Save and Close, with the save and
// overwrite questions.  The program keeps no current document: every Save asks for a name.
#pragma once

#include "book/record_book.h"
#include "book/slot_editor.h"
#include "platform/desktop.h"

#include <QString>

#include <functional>

namespace files {

inline const QString kRecordFileFilter = QStringLiteral("Text File(*.txt)|*.txt");

// What the commands need of the main window.
struct BookWindow {
    QWidget* window;
    book::PWtable& table;
    book::SlotView& view;
    std::function<bool()> fieldsEdited;   // any of the five edited flags set
    std::function<void()> clearEdited;    // clears the five edited flags
    std::function<void()> showFirstSlot;  // selector to its minimum, then shows slot 1
    std::function<void()> closeWindow;    // closes the main window, ending the program
};

class FileCommands {
  public:
    FileCommands(const platform::Desktop& desktop, BookWindow window)
        : desktop_(desktop), window_(std::move(window)) {}

    void SaveBtnClick();
    void OpenBtnClick();
    void NewBtnClick();
    void CloseBtnClick();

  private:
    // Asks whether to save edited fields; false when the user cancels the command.
    bool offerToSave();
    std::optional<QString> choose(platform::FileDialogKind kind, QString& rememberedName);
    bool ask(const QString& text, const QString& title);

    const platform::Desktop& desktop_;
    BookWindow window_;
    QString saveName_;
    QString openName_;
};

}  // namespace files
