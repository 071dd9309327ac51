/*
 * Two event filters adjust a window from outside its class. Each is created as a child of its
 * window, so Qt deletes it with the window, and each returns false so that events still reach
 * their target. One writes a name to the native window; the other corrects the position on show
 * and again once the frame margins are known.
 */
#include "qt/top_level.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace qt {
namespace {

class UntitledName : public QObject {
  public:
    UntitledName(QWidget* window, QString name)
        : QObject(window), window_(window), name_(std::move(name)) {
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The native window exists by the time the window is shown, before it is mapped;
        // a caption set later goes to it directly.
        if (watched == window_ &&
            (event->type() == QEvent::Show || event->type() == QEvent::WindowTitleChange) &&
            window_->windowTitle().isEmpty() && window_->windowHandle() != nullptr) {
            // Set on the native window, not the widget, so windowTitle() stays empty and the test
            // above still holds at the next show.
            window_->windowHandle()->setTitle(name_);
        }
        return false;
    }

  private:
    QWidget* window_;
    QString name_;
};

class OnScreenKeeper : public QObject {
  public:
    explicit OnScreenKeeper(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == window_) {
            // Margins still unknown count as zero here, so this first pass may place only the
            // client area.
            fit();
            // Until the window manager frames the window, its frame is not known; it is by
            // the time the window is first exposed, or moved to make room for the frame.
            awaitingFrame_ = !window_->windowFlags().testFlag(Qt::FramelessWindowHint) &&
                             frameMargins().isNull();
            if (awaitingFrame_ && window_->windowHandle() != nullptr) {
                // Expose events go to the native window, not the widget. Installing the same
                // filter again at a later show does not double it.
                window_->windowHandle()->installEventFilter(this);
            }
        } else if (event->type() == QEvent::Hide && watched == window_) {
            // A window hidden before its frame arrived stops waiting; the next show decides
            // afresh.
            awaitingFrame_ = false;
        } else if (awaitingFrame_ &&
                   (event->type() == QEvent::Expose || event->type() == QEvent::Move) &&
                   !frameMargins().isNull()) {
            // Cleared before fit(), whose move can bring another Move event back into this filter.
            awaitingFrame_ = false;
            fit();
        }
        return false;
    }

  private:
    QMargins frameMargins() const {
        const QWindow* handle = window_->windowHandle();
        return handle != nullptr ? handle->frameMargins() : QMargins();
    }

    void fit() {
        // geometry() leaves the frame out, so the margins are added to get the outer rectangle.
        const QRect frame = window_->geometry().marginsAdded(frameMargins());
        QScreen* screen = QGuiApplication::screenAt(frame.center());
        // No screen holds the frame's centre when the window lies mostly outside them; the
        // widget's own screen serves instead.
        if (screen == nullptr) {
            screen = window_->screen();
        }
        if (screen == nullptr) {
            return;
        }
        const QPoint to = fittedPosition(frame, screen->availableGeometry());
        if (to != frame.topLeft()) {
            window_->move(to);  // a window's position is its frame's
        }
    }

    QWidget* window_;
    bool awaitingFrame_ = false;
};

int fitted(int start, int length, int areaStart, int areaLength) {
    // Besides pinning oversized frames, this keeps the upper bound below from falling under
    // areaStart, which std::clamp does not allow.
    if (length >= areaLength) {
        return areaStart;
    }
    // For a length of 400 in an area from 0 to 1920 the last start that fits is 1520: 1800 becomes
    // 1520, -20 becomes 0, and 300 stays.
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}

}  // namespace

void nameWhenUntitled(QWidget* window, const QString& name) {
    new UntitledName(window, name);
}

QPoint fittedPosition(const QRect& frame, const QRect& available) {
    // The axes are independent: a frame too wide but short enough goes to the left edge and keeps
    // its fitting height position.
    return {fitted(frame.x(), frame.width(), available.x(), available.width()),
            fitted(frame.y(), frame.height(), available.y(), available.height())};
}

void keepOnScreen(QWidget* window) {
    new OnScreenKeeper(window);
}

}  // namespace qt
