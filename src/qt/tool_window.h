// The small windows of the main window's tools (finding a slot, making a password): dialogs
// over the main window's top-left part, modal while they are shown, closed by Esc or their
// close box, handing the focus back to the main window when they close.  Created once and
// shown again and again, they keep their contents and place like the program's other windows.
#pragma once

#include "qt/desktop.h"

#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QSize>

#include <utility>

namespace qt {

class ToolWindow : public QDialog {
    Q_OBJECT
  public:
    // A window named `objectName` for tests and `title` for the user and screen readers, at
    // `at` on the screen (moved onto it where it does not fit) with a client area of
    // `client`, sharing the main window's task-bar entry.
    ToolWindow(const qt::Desktop& desktop, QWidget* mainWindow, const QString& objectName,
               const QString& title, QPoint at, QSize client);

    // Shows the window in front, active; a window already shown just comes to the front.
    virtual void present();

    // Hides the window and, when the main window can take it, gives it the focus back.
    void done(int result) override;

  protected:
    // Runs a handler of the window the program's way: an error ends it and is shown.
    template <class F>
    void run(F&& handler) {
        qt::runHandler(desktop_, this, std::forward<F>(handler));
    }

  private:
    const qt::Desktop& desktop_;
    QPointer<QWidget> mainWindow_;
};

}  // namespace qt
