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
    std::function<void()> clearEdited;  // clears the five edited flags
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

    // Whether the program may end now, asked however it is closed: when something would be
    // lost it asks the save question (see offerToSave).  Yes ends only when the save wrote
    // the file, No ends, Cancel keeps the program running.
    bool mayEnd() { return offerToSave(); }
    // True when something would be lost by ending now: the fields show other texts than the
    // current slot holds, or the book differs from what it was when last opened, saved or
    // made new.
    bool unsaved() const;

  private:
    // Asks whether to save what would be lost; false when the user cancels the command, or
    // answers Yes and the save writes nothing.  Yes saves what the window shows: fields that
    // differ from their slot are stored into it first.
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
