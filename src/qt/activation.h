// The main window's activation event, which runs the start-up gate: it fires when the keyboard
// focus comes to the window straight from one of the program's own companion windows, not
// when it comes back from another program, the task bar, a message box or a dialog.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace qt {

class ActivationWatcher : public QObject {
    Q_OBJECT
  public:
    explicit ActivationWatcher(QWidget* target);

    // A window from which coming to the target counts as an activation.
    void addSource(QWidget* source);

    // The program itself makes the target the active window: it comes to the front and the
    // activation event fires at once.  The focus that this brings to the target is not
    // counted again: the next focus the target gets, unless the focus first goes to another
    // window the user can see (the window manager may first hand it to a closed box's
    // owner).  A request the window manager answers late, after the handler made another
    // window active, gives the focus to the target; disabled, it hands it on.
    void activateTarget();

  signals:
    // The target became the active window, coming from one of the sources.
    void activated();
    // The window manager gave the focus to the target while it is disabled: it takes no
    // input, so the focus belongs to the window that keeps it locked.
    void focusedWhileDisabled();

  private:
    void focusChanged(QWindow* now);
    bool fromSource(const QWindow* previous) const;

    QWidget* target_;
    std::vector<QPointer<QWidget>> sources_;
    QPointer<QWindow> previous_;
    // activateTarget ran the handler, and the focus it brings has not come yet.
    bool awaited_ = false;
};

// Brings a window to the front and, when it is enabled, makes it the active window.  Qt
// leaves the focus nowhere when an active window hides or a modal box closes, so the program
// moves it itself wherever a window is to become active.
void activate(QWidget* window);

// Makes a window a companion of the main window: it stays over it and shares its task-bar
// entry, without being owned by it.  Its native window is made only when it is first shown.
void keepWithMainWindow(QWidget* window, QWidget* mainWindow);

// While a modal box or dialog is open the program's other windows wait; when it closes, the
// window that was active before becomes active again (Qt would leave the focus nowhere).
class ReturnFocusAfterwards {
  public:
    ReturnFocusAfterwards();
    ~ReturnFocusAfterwards();
    ReturnFocusAfterwards(const ReturnFocusAfterwards&) = delete;
    ReturnFocusAfterwards& operator=(const ReturnFocusAfterwards&) = delete;

  private:
    QPointer<QWidget> window_;
};

}  // namespace qt
