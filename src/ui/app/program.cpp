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
