// The main window's own keys and its pop-up menu.  They come before the fields' own handling:
// the window's commands take their shortcut keys from whichever control has the focus, only
// the exact combination counting, and the right button and the keyboard's menu requests open
// the window's pop-up menu instead of the fields' edit menus.
#pragma once

#include <QEvent>
#include <QMenu>
#include <QObject>
#include <QWidget>

namespace app {

class KeyRouting : public QObject {
  public:
    // Sees the events of the whole program, for the window's controls only, while the window
    // is enabled.  The shortcuts are those of the window's own actions.
    KeyRouting(QWidget* window, QMenu* menu);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The pop-up menu: the right button's release and the keyboard's menu requests.
    bool routeMenuRequest(QWidget& widget, QEvent& event);
    // The window's own shortcut keys.
    bool routeShortcut(QEvent& event);

    QWidget* const window_;
    QMenu* const menu_;
};

}  // namespace app
