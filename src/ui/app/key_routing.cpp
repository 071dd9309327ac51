#include "ui/app/key_routing.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace app {

namespace {

// Shift+F10 and the Menu key open the pop-up menu from the keyboard.
bool isMenuKey(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) ||
           (key.key() == Qt::Key_Menu && modifiers == Qt::NoModifier);
}

bool isKeyEvent(const QEvent& event) {
    return event.type() == QEvent::ShortcutOverride || event.type() == QEvent::KeyPress;
}

// Takes a key for the window: its shortcut override is accepted, so that neither the focused
// field nor a shortcut acts on it, and its press runs the action.
template <class Action>
bool takeKey(QEvent& event, Action action) {
    if (event.type() == QEvent::KeyPress) {
        action();
    }
    event.accept();
    return true;
}

// Opens a menu at a control: under its caret when it has one, else over its middle.
void popupAt(QMenu* menu, QWidget* control) {
    const QRect caret = control->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QPoint at = caret.isValid() ? caret.bottomLeft() : control->rect().center();
    menu->popup(control->mapToGlobal(at));
}

}  // namespace

KeyRouting::KeyRouting(QWidget* window, QMenu* menu)
    : QObject(window), window_(window), menu_(menu) {
    qApp->installEventFilter(this);
}

bool KeyRouting::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != window_ || !window_->isEnabled()) {
        return false;
    }
    return routeMenuRequest(*widget, *event) || routeShortcut(*event);
}

bool KeyRouting::routeMenuRequest(QWidget& widget, QEvent& event) {
    switch (event.type()) {
        case QEvent::ContextMenu:
            // The fields' own edit menus never appear; the keyboard's menu request opens the
            // window's pop-up menu.
            if (static_cast<QContextMenuEvent&>(event).reason() == QContextMenuEvent::Keyboard) {
                popupAt(menu_, &widget);
            }
            return true;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent&>(event).button() == Qt::RightButton) {
                menu_->popup(static_cast<QMouseEvent&>(event).globalPosition().toPoint());
                return true;
            }
            return false;
        default:
            if (isKeyEvent(event) && isMenuKey(static_cast<QKeyEvent&>(event))) {
                return takeKey(event, [&] { popupAt(menu_, &widget); });
            }
            return false;
    }
}

bool KeyRouting::routeShortcut(QEvent& event) {
    if (!isKeyEvent(event)) {
        return false;
    }
    const auto& key = static_cast<const QKeyEvent&>(event);
    const QKeySequence pressed(
        QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key())));
    for (QAction* command :
         window_->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (command->shortcuts().contains(pressed)) {
            return takeKey(event, [command] { command->trigger(); });
        }
    }
    return false;
}

}  // namespace app
