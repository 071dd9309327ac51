#include "ui/app/program.h"

#include "core/fs/recovery.h"
#include "core/text/program_name.h"
#include "qt/activation.h"
#include "qt/top_level.h"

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

Companions::Companions(QWidget* mainWindow, std::vector<QWidget*> windows)
    : mainWindow_(mainWindow), windows_(std::move(windows)) {
    mainWindow_->installEventFilter(this);
}

bool Companions::eventFilter(QObject* /*watched*/, QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        mainWindowStateChanged();
    }
    return false;
}

void Companions::mainWindowStateChanged() {
    if (mainWindow_->isMinimized()) {
        for (QWidget* w : windows_) {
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
    formKey_ = std::make_unique<keywindows::TFormKey>(desktop_, form1_->gate());
    formPass_ = std::make_unique<keywindows::TFormPass>(desktop_, form1_->gate());
    keyChanger_ = std::make_unique<keywindows::TKeyChanger>(desktop_, form1_->gate());
    aboutBox_ = std::make_unique<TAboutBox>(desktop_);

    // The setting and entry windows and the About box stay over the main window and share
    // its task-bar entry without being owned by it: disabling the main window leaves them
    // usable.  The change window is a window of its own, which the main window can come in
    // front of.
    const CompanionWindows companions = companionWindows();
    for (QWidget* w : companions.all()) {
        if (w != companions.keyChanger) {
            qt::keepWithMainWindow(w, form1_.get());
        }
    }
    form1_->setCompanions(companions);
    companions_ = std::make_unique<Companions>(form1_.get(), companions.all());

    // Every window opens at its designed position where it fits on the screen; windows
    // without a caption show the program's name in the title bar and the window list.
    for (QWidget* w : windows()) {
        qt::keepOnScreen(w);
        qt::nameWhenUntitled(w, QString::fromUtf8(text::kProgramName));
    }
}

Program::~Program() {
    // All windows are hidden first, the last made first; the members then go in reverse
    // order of creation.
    const std::vector<QWidget*> all = windows();
    for (auto w = all.rbegin(); w != all.rend(); ++w) {
        (*w)->hide();
    }
    // Hidden windows are no longer drawn, but a Wayland compositor may still be answering
    // their last frame: one round trip with it, so that Qt's Wayland thread has the answers
    // before the windows go (Qt 6.4 crashes now and then on a frame callback of a window
    // just deleted).
    QGuiApplication::sync();
}

CompanionWindows Program::companionWindows() const {
    return {formKey_.get(), formPass_.get(), keyChanger_.get(), aboutBox_.get()};
}

std::vector<QWidget*> Program::windows() const {
    std::vector<QWidget*> all = companionWindows().all();
    all.insert(all.begin(), form1_.get());
    return all;
}

void Program::start() {
    // Showing the main window makes it the active window and runs its activation handler,
    // the start-up gate, before any input is handled.
    form1_->gate().activateMainWindow();
}

}  // namespace app
