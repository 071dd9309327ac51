#include "ui/app/closing.h"

#include "ui/app/program.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>

namespace app {

Closing::Closing(const qt::Desktop& desktop, QWidget* mainWindow, const book::OpenBook& book,
                 files::FileCommands& fileCommands)
    : desktop_(desktop), mainWindow_(mainWindow), book_(book), fileCommands_(fileCommands) {}

void Closing::watchSession() {
    // The filter installed last sees the events first.
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (!sessionEnding(manager.allowsInteraction())) {
            manager.cancel();
        }
    });
}

bool Closing::eventFilter(QObject* /*watched*/, QEvent* event) {
    noteUserInput(*event);
    return false;
}

void Closing::closeRequested(QCloseEvent& event) {
    if (!mayEnd()) {
        event.ignore();
        return;
    }
    ending_ = true;
    // Closing the main window ends the program, whatever other windows are open.
    event.accept();
    if (otherWindows_ != nullptr) {
        for (QWidget* w : otherWindows_->made()) {
            w->hide();
        }
    }
    QCoreApplication::quit();
}

bool Closing::mayEnd() {
    if (ending_ || sessionAnswered_) {
        return true;
    }
    if (asking_) {
        return false;  // the question is already open
    }
    if (mainWindow_->isMinimized() && book_.unsaved()) {
        // Closed from the task bar while minimized: the question must be seen.
        mainWindow_->setWindowState(mainWindow_->windowState() & ~Qt::WindowMinimized);
    }
    bool mayEnd = false;
    asking_ = true;
    qt::runHandler(desktop_, mainWindow_, [&] { mayEnd = fileCommands_.mayEnd(); });
    asking_ = false;
    return mayEnd;
}

bool Closing::sessionEnding(bool allowsInteraction) {
    if (!allowsInteraction) {
        return true;  // nothing may be asked, and the end cannot be declined
    }
    // The close requests that end the session follow; they need not ask again, unless the
    // user goes on working meanwhile (another program may decline the end).
    sessionAnswered_ = mayEnd();
    return sessionAnswered_;
}

void Closing::noteUserInput(const QEvent& event) {
    if (event.type() == QEvent::KeyPress || event.type() == QEvent::MouseButtonPress ||
        event.type() == QEvent::InputMethod) {
        sessionAnswered_ = false;
    }
}

}  // namespace app
