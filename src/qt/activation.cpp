/*
 * Follows the keyboard focus between the program's windows and tells from its previous holder
 * whether the target was activated. Each focus change is kept in previous_, and one that lands on
 * the target emits at most one signal. activateTarget emits by itself and leaves awaited_ set, so
 * that focusChanged passes over the focus that follows. The other helpers raise windows, tie
 * companions to the main window and give the focus back after a modal box.
 */
#include "qt/activation.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <utility>

namespace qt {

ActivationWatcher::ActivationWatcher(QWidget* target) : QObject(target), target_(target) {
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &ActivationWatcher::focusChanged);
    previous_ = QGuiApplication::focusWindow();
}

void ActivationWatcher::addSource(QWidget* source) {
    sources_.emplace_back(source);
}

void ActivationWatcher::activateTarget() {
    target_->show();
    target_->raise();
    target_->activateWindow();
    // Set before the signal, so that a handler moving the focus to another visible window lets
    // focusChanged clear it again.
    awaited_ = true;
    emit activated();
}

bool ActivationWatcher::fromSource(const QWindow* previous) const {
    for (const auto& source : sources_) {
        // A source deleted meanwhile has a null QPointer and is skipped.
        if (previous != nullptr && source && source->windowHandle() == previous) {
            return true;
        }
    }
    return false;
}

void ActivationWatcher::focusChanged(QWindow* now) {
    // Copied before previous_ is overwritten. A null is stored too, so a focus that left for
    // another program and then comes to the target matches no source.
    const QPointer<QWindow> previous = previous_;
    previous_ = now;
    if (now == nullptr) {
        return;
    }
    if (now != target_->windowHandle()) {
        // The focus came to a window the user sees (a hidden one only gets what a closed box
        // handed back): the target's focus that activateTarget handled will not come now.
        if (now->isVisible()) {
            awaited_ = false;
        }
        return;
    }
    const bool awaited = std::exchange(awaited_, false);
    if (!target_->isEnabled()) {
        emit focusedWhileDisabled();
    } else if (!awaited && fromSource(previous)) {
        emit activated();
    }
}

void activate(QWidget* window) {
    window->show();
    window->raise();
    if (window->isEnabled()) {
        window->activateWindow();
    }
}

namespace {

// Sets the transient parent as the window is shown, before it is mapped.
class TransientParentOnShow : public QObject {
  public:
    TransientParentOnShow(QWidget* window, QWidget* mainWindow)
        : QObject(window), mainWindow_(mainWindow) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && mainWindow_ != nullptr) {
            auto* window = static_cast<QWidget*>(watched)->windowHandle();
            if (window != nullptr && window->transientParent() == nullptr) {
                // Forces the native window into being; before that, windowHandle() may be null and
                // no parent would be set.
                mainWindow_->winId();
                window->setTransientParent(mainWindow_->windowHandle());
            }
        }
        return false;
    }

  private:
    QPointer<QWidget> mainWindow_;
};

}  // namespace

void keepWithMainWindow(QWidget* window, QWidget* mainWindow) {
    // The window owns the filter, so it is deleted with it.
    window->installEventFilter(new TransientParentOnShow(window, mainWindow));
}

ReturnFocusAfterwards::ReturnFocusAfterwards() : window_(QApplication::activeWindow()) {}

ReturnFocusAfterwards::~ReturnFocusAfterwards() {
    if (window_ && window_->isVisible() && window_->isEnabled()) {
        window_->activateWindow();
    }
}

}  // namespace qt
