#include "ui/app/program.h"

#include "core/fs/recovery.h"
#include "core/text/program_name.h"
#include "qt/activation.h"
#include "qt/top_level.h"
#include "ui/app/startup_gate.h"

#include <QGuiApplication>

namespace app {

void recoverInterruptedSaves(const qt::Desktop& desktop) {
    qt::runHandler(desktop, nullptr, [&] {
        const fs::RecoveryReport report = fs::recoverInterruptedSaves();
        if (!report.text.empty()) {
            desktop.tell(nullptr, {QString::fromStdString(report.text).trimmed(),
                                   qt::kApplicationTitle, report.warning});
        }
    });
}

CompanionWindows::CompanionWindows(const qt::Desktop& desktop, QWidget* mainWindow,
                                   StartupGate& gate)
    : desktop_(desktop), mainWindow_(mainWindow), gate_(gate) {
    mainWindow_->installEventFilter(this);
}

CompanionWindows::~CompanionWindows() {
    for (auto w = made_.rbegin(); w != made_.rend(); ++w) {
        (*w)->hide();
    }
    const auto release = [](auto& window, QWidget* w) {
        if (window.get() == w) {
            window.reset();
        }
    };
    for (auto w = made_.rbegin(); w != made_.rend(); ++w) {
        release(formKey_, *w);
        release(formPass_, *w);
        release(keyChanger_, *w);
        release(aboutBox_, *w);
    }
}

keywindows::TFormKey& CompanionWindows::formKey() {
    if (!formKey_) {
        formKey_ = std::make_unique<keywindows::TFormKey>(desktop_, gate_);
        adopt(formKey_.get(), true, true);
    }
    return *formKey_;
}

keywindows::TFormPass& CompanionWindows::formPass() {
    if (!formPass_) {
        formPass_ = std::make_unique<keywindows::TFormPass>(desktop_, gate_);
        adopt(formPass_.get(), true, true);
    }
    return *formPass_;
}

keywindows::TKeyChanger& CompanionWindows::keyChanger() {
    if (!keyChanger_) {
        keyChanger_ = std::make_unique<keywindows::TKeyChanger>(desktop_, gate_);
        adopt(keyChanger_.get(), false, true);
    }
    return *keyChanger_;
}

TAboutBox& CompanionWindows::aboutBox() {
    if (!aboutBox_) {
        aboutBox_ = std::make_unique<TAboutBox>(desktop_);
        adopt(aboutBox_.get(), true, false);
    }
    return *aboutBox_;
}

void CompanionWindows::adopt(QWidget* window, bool overMainWindow, bool runsGate) {
    // The setting and entry windows and the About box stay over the main window and share
    // its task-bar entry without being owned by it: disabling the main window leaves them
    // usable.  The change window is a window of its own, which the main window can come in
    // front of.
    if (overMainWindow) {
        qt::keepWithMainWindow(window, mainWindow_);
    }
    // Coming back to the main window from a password window runs the gate.
    if (runsGate) {
        gate_.runWhenComingFrom(window);
    }
    // It opens at its designed position where it fits on the screen; without a caption it
    // shows the program's name in the title bar and the window list.
    qt::keepOnScreen(window);
    qt::nameWhenUntitled(window, QString::fromUtf8(text::kProgramName));
    made_.push_back(window);
}

bool CompanionWindows::eventFilter(QObject* /*watched*/, QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        mainWindowStateChanged();
    }
    return false;
}

void CompanionWindows::mainWindowStateChanged() {
    if (mainWindow_->isMinimized()) {
        for (QWidget* w : made_) {
            if (w->isVisible()) {
                hiddenByMinimize_.emplace_back(w);
                w->hide();
            }
        }
    } else {
        for (const auto& w : hiddenByMinimize_) {
            if (w) {
                // The window manager minimized it with the main window; shown still carrying
                // that state, it would be mapped minimized and take the main window down again.
                w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
                w->show();
            }
        }
        hiddenByMinimize_.clear();
    }
}

Program::Program(qt::Desktop desktop) : desktop_(std::move(desktop)) {
    form1_ = std::make_unique<TForm1>(desktop_);
    companions_ = std::make_unique<CompanionWindows>(desktop_, form1_.get(), form1_->gate());
    form1_->setCompanions(*companions_);
    // The main window opens at its designed position where it fits on the screen and, without
    // a caption, shows the program's name in the title bar and the window list; its
    // companions do the same when they are made.
    qt::keepOnScreen(form1_.get());
    qt::nameWhenUntitled(form1_.get(), QString::fromUtf8(text::kProgramName));
}

Program::~Program() {
    // All windows are hidden first, the last made first; the members then go in reverse
    // order of creation.
    for (auto w = companions_->made().rbegin(); w != companions_->made().rend(); ++w) {
        (*w)->hide();
    }
    form1_->hide();
    // Hidden windows are no longer drawn, but a Wayland compositor may still be answering
    // their last frame: one round trip with it, so that Qt's Wayland thread has the answers
    // before the windows go (Qt 6.4 crashes now and then on a frame callback of a window
    // just deleted).
    QGuiApplication::sync();
}

void Program::start() {
    // Showing the main window makes it the active window and runs its activation handler,
    // the start-up gate, before any input is handled.
    form1_->gate().activateMainWindow();
}

}  // namespace app
