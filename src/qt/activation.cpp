/*
 * Detects focus moving to a target window directly from a registered source, by comparing each new
 * focus window with the one before it. activateTarget emits the signal itself and sets a
 * one-second deadline during which the resulting focus arrival is swallowed. The other helpers
 * raise windows, tie companions to the main window and give focus back after a modal box.
 */
#include "qt/activation.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace qt {
namespace {

// How long the window manager may take to hand the focus to a window the program activated.
constexpr int kActivationDelay = 1000;  // milliseconds

}  // namespace

ActivationWatcher::ActivationWatcher(QWidget* target) : QObject(target), target_(target) {
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &ActivationWatcher::focusChanged);
    // Without this start value, the first focus change would seem to come from outside the
    // program.
    previous_ = QGuiApplication::focusWindow();
}

void ActivationWatcher::addSource(QWidget* source) {
    sources_.emplace_back(source);
}

void ActivationWatcher::activateTarget() {
    activate(target_);
    expected_ = QDeadlineTimer(kActivationDelay);
    emit activated();
}

void ActivationWatcher::focusChanged(QWindow* now) {
    const QPointer<QWindow> previous = previous_;
    previous_ = now;
    if (now != nullptr && now == target_->windowHandle() && !expected_.hasExpired()) {
        // A default-made timer has already expired, so just one arrival is swallowed and the next
        // is judged normally.
        expected_ = QDeadlineTimer();  // already handled when the program activated the target
        return;
    }
    // A null previous window means the focus was outside the program's windows, so coming back
    // from there is no activation.
    if (now == nullptr || now != target_->windowHandle() || previous == nullptr ||
        !target_->isEnabled()) {
        return;
    }
    for (const auto& source : sources_) {
        // The QPointer is null once a source is deleted, and a source without a native window
        // cannot match, as previous is not null here.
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
                // winId forces the native window into being; before that, windowHandle may be
                // null.
                mainWindow_->winId();
                window->setTransientParent(mainWindow_->windowHandle());
            }
        }
        // Returning false lets the window still handle its own show event.
        return false;
    }

  private:
    QPointer<QWidget> mainWindow_;
};

}  // namespace

void keepWithMainWindow(QWidget* window, QWidget* mainWindow) {
    // The filter is a child of the window and is deleted with it.
    window->installEventFilter(new TransientParentOnShow(window, mainWindow));
}

ReturnFocusAfterwards::ReturnFocusAfterwards() : window_(QApplication::activeWindow()) {}

ReturnFocusAfterwards::~ReturnFocusAfterwards() {
    if (window_ && window_->isVisible() && window_->isEnabled()) {
        window_->activateWindow();
    }
}

}  // namespace qt
