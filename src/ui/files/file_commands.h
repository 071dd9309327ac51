// The four file commands of the main window, New, Open, Save and Close, with the save and
// overwrite questions.  The program keeps no current document: every Save asks for a name.
#pragma once

#include "core/book/record_book.h"
#include "core/book/slot_editor.h"
#include "qt/desktop.h"

#include <QString>

#include <functional>

namespace files {

inline const QString kRecordFileFilter = QStringLiteral("Text File(*.txt)|*.txt");

// What the commands need of the main window.
struct BookWindow {
    QWidget* window;
    book::RecordBook& table;
    book::SlotView& view;
    book::BookChanges& changes;           // stores, deletes and clears not yet saved
    std::function<bool()> fieldsEdited;   // any of the five edited flags set
    std::function<void()> clearEdited;    // clears the five edited flags
    std::function<void()> showFirstSlot;  // selector to its minimum, then shows slot 1
};

class FileCommands {
  public:
    FileCommands(const qt::Desktop& desktop, BookWindow window)
        : desktop_(desktop), window_(std::move(window)) {}

    void SaveBtnClick();
    void OpenBtnClick();
    void NewBtnClick();
    // Closes the main window, which asks whether the program may end (mayEnd).
    void CloseBtnClick();

    // Whether the program may end now, asked however it is closed: with edited fields or
    // unsaved changes of the book it asks the save question (see offerToSave).  Yes ends only
    // when the save wrote the file, No ends, Cancel keeps the program running.
    bool mayEnd() { return offerToSave(); }
    // True when something would be lost by ending now.
    bool unsaved() const;

  private:
    // Asks whether to save edited fields or unsaved changes of the book; false when the user
    // cancels the command, or answers Yes and the save writes nothing.  Yes saves what the
    // window shows: edited fields are stored into the current slot first.
    bool offerToSave();
    // Runs Save; true when it wrote the record file.
    bool save();
    std::optional<QString> choose(qt::FileDialogKind kind, QString& rememberedName);
    bool ask(const QString& text, const QString& title);

    const qt::Desktop& desktop_;
    BookWindow window_;
    QString saveName_;
    QString openName_;
};

}  // namespace files
