/*
 * Builds a fixed-size modal dialog over the main window and hands the focus back when it closes.
 * The constructor sets it up once; present and done then show and hide the same window repeatedly.
 */
#include "qt/tool_window.h"

#include "qt/activation.h"
#include "qt/top_level.h"
#include "qt/widgets.h"

namespace qt {

ToolWindow::ToolWindow(const qt::Desktop& desktop, QWidget* mainWindow, const QString& objectName,
                       const QString& title, QPoint at, QSize client)
    : desktop_(desktop), mainWindow_(mainWindow) {
    setObjectName(objectName);
    qt::setAccessibleRole(this, QAccessible::Dialog);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint);
    setWindowTitle(title);
    setAccessibleName(title);
    setFixedSize(client);
    move(at);
    setModal(true);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(qt::uiFont());
    qt::useSystemWindowColours(this);
    qt::keepOnScreen(this);
    if (mainWindow != nullptr) {
        qt::keepWithMainWindow(this, mainWindow);
    }
}

void ToolWindow::present() {
    qt::activate(this);
}

void ToolWindow::done(int result) {
    // Read before QDialog::done hides the window, since afterwards it would be false. Closing a
    // window that was not shown thus leaves the focus alone.
    const bool wasShown = isVisible();
    QDialog::done(result);
    if (wasShown && mainWindow_ && mainWindow_->isVisible() && mainWindow_->isEnabled()) {
        qt::activate(mainWindow_);
    }
}

}  // namespace qt
