// Closing the main window ends the program.  However it is closed (終了 or Ctrl+Q, the close
// box, the window manager, the end of the desktop session), the user is first asked whether
// to save what is unsaved, and Cancel keeps the program running.
#pragma once

#include "core/book/open_book.h"
#include "qt/desktop.h"
#include "ui/files/file_commands.h"

#include <QCloseEvent>
#include <QEvent>
#include <QObject>
#include <QWidget>

namespace app {

class CompanionWindows;

class Closing : public QObject {
  public:
    Closing(const qt::Desktop& desktop, QWidget* mainWindow, const book::OpenBook& book,
            files::FileCommands& fileCommands);

    // The program's other windows, which vanish with the main window.
    void setOtherWindows(const CompanionWindows& otherWindows) { otherWindows_ = &otherWindows; }
    // Follows the desktop session: its end (sessionEnding) and the user's input meanwhile
    // (noteUserInput).  Started after the window's own key routing, so that it sees every
    // event before that takes any.
    void watchSession();

    // The main window's close request: the program ends, or goes on when the user cancels.
    void closeRequested(QCloseEvent& event);

    // The desktop session is ending: asks the save question like any other way of closing,
    // and declines the end of the session on Cancel where the session manager lets it.
    // Returns whether the session may end.
    bool sessionEnding(bool allowsInteraction);

    // Sees every event of the program: a key, click or input method text after the end of
    // the session was allowed means the session goes on after all (another program declined
    // it), and so does the user's work, which the next close then asks about again.
    void noteUserInput(const QEvent& event);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Asks whether the program may end (the save question when something is unsaved).
    bool mayEnd();

    const qt::Desktop& desktop_;
    QWidget* const mainWindow_;
    const book::OpenBook& book_;
    files::FileCommands& fileCommands_;
    const CompanionWindows* otherWindows_ = nullptr;
    bool asking_ = false;           // the save question of closing is open
    bool ending_ = false;           // the program is ending: no more questions
    bool sessionAnswered_ = false;  // the end of the session was asked about and allowed
};

}  // namespace app
