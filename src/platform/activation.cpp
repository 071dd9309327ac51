/*
 * Tracks which window had the focus before, so that a return to the target from one of the
 * registered source windows can be told from other activations, and moves activation between the
 * program's windows when one is shown, hidden or finished with.
 */
#include "platform/activation.h"

#include <QApplication>
#include <QWidget>

namespace platform {

ActivationWatcher::ActivationWatcher(QWidget* target) : QObject(target), target_(target) {
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &ActivationWatcher::focusChanged);
    previous_ = QGuiApplication::focusWindow();
}

void ActivationWatcher::addSource(QWidget* source) {
    sources_.emplace_back(source);
}

void ActivationWatcher::focusChanged(QWindow* now) {
    const QPointer<QWindow> previous = previous_;
    // Recorded before the early return, so that the history stays right for changes that emit
    // nothing. Coming back from another application arrives with a null previous window and is
    // ignored.
    previous_ = now;
    if (now == nullptr || now != target_->windowHandle() || previous == nullptr ||
        !target_->isEnabled()) {
        return;
    }
    for (const auto& source : sources_) {
        if (source && source->windowHandle() == previous) {
            emit activated();
            return;
        }
    }
}

void activate(QWidget* window) {
    window->show();
    window->raise();
    if (window->isEnabled()) {
        window->activateWindow();
    }
}

void hideAndActivate(QWidget* window, QWidget* mainWindow) {
    // Must be read before hide(), after which the window is no longer the active one.
    const bool wasActive = window->isActiveWindow();
    window->hide();
    if (wasActive && mainWindow->isVisible() && mainWindow->isEnabled()) {
        mainWindow->raise();
        mainWindow->activateWindow();
    }
}

ReturnFocusAfterwards::ReturnFocusAfterwards() : window_(QApplication::activeWindow()) {}

ReturnFocusAfterwards::~ReturnFocusAfterwards() {
    if (window_ && window_->isVisible() && window_->isEnabled()) {
        window_->activateWindow();
    }
}

}  // namespace platform
