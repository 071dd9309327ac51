// The four file commands of the main window, New, Open, Save and Close, with their dialogs
// and the save and overwrite questions; the open book does the rest.  The program keeps no
// current document: every Save asks for a name.
#pragma once

#include "core/book/open_book.h"
#include "qt/desktop.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace files {

inline const QString kRecordFileFilter = QStringLiteral("Text File(*.txt)|*.txt");

class FileCommands {
  public:
    // window: the main window, which the dialogs and questions stand over.
    FileCommands(const qt::Desktop& desktop, QWidget* window, book::OpenBook& book)
        : desktop_(desktop), window_(window), book_(book) {}

    void SaveBtnClick();
    void OpenBtnClick();
    void NewBtnClick();
    // Closes the main window, which asks whether the program may end (mayEnd).
    void CloseBtnClick();

    // Whether the program may end now, asked however it is closed: when something would be
    // lost (book::OpenBook::unsaved) it asks the save question (see offerToSave).  Yes ends
    // only when the save wrote the file, No ends, Cancel keeps the program running.
    bool mayEnd() { return offerToSave(); }

  private:
    // Asks whether to save what would be lost; false when the user cancels the command, or
    // answers Yes and the save writes nothing.  Yes saves what the window shows: fields that
    // differ from their slot are stored into it first.
    bool offerToSave();
    // Runs Save; true when it wrote the record file.
    bool save();
    std::optional<QString> choose(qt::FileDialogKind kind, QString& rememberedName);

    const qt::Desktop& desktop_;
    QWidget* const window_;
    book::OpenBook& book_;
    QString saveName_;
    QString openName_;
};

}  // namespace files
