// Program entry: initialises the toolkit, puts back what killed saves left, creates the five
// windows and runs the event loop until the main window closes.  It reads no command line or
// configuration; the environment only tells where the per-user folder is (XDG_DATA_HOME,
// HOME).
#include "core/os/process_hardening.h"
#include "core/os/program_folder.h"
#include "main/readme_file.h"
#include "qt/desktop.h"
#include "qt/widgets.h"
#include "ui/app/artwork.h"
#include "ui/app/program.h"

#include <QApplication>

int main(int /*argc*/, char** argv) {
    // Before anything else: the passwords this process will hold never reach a core file or
    // a debugger.
    os::keepMemoryPrivate();
    int qtArgc = 1;  // only the program's own name reaches the toolkit
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    // "norteka" names the program to the desktop, whatever the executable is called: the X11
    // window class and the Wayland application id, which lead the desktop to the desktop
    // entry norteka.desktop and its name and icon.  The captions carry the title.
    QApplication::setApplicationName(QStringLiteral("norteka"));
    QGuiApplication::setDesktopFileName(QStringLiteral("norteka"));
    QApplication::setWindowIcon(app::programIcon());
    qt::prepareApplication(application);

    const auto executableFolder = qt::executableFolder();
    // When no program folder can be used (the per-user folder cannot be made, or another
    // user could change it), the error shows and there is no program folder: the gate locks.
    auto desktop = qt::realDesktop({});
    desktop.readme = install::readmeFile(executableFolder);
    qt::runHandler(desktop, nullptr,
                   [&] { desktop.programFolder = os::chooseProgramFolder(executableFolder); });
    // Files that a killed save left partly written are whole again before any is read.
    app::recoverInterruptedSaves(desktop);

    app::Program program(std::move(desktop));
    program.start();
    QApplication::exec();
    return 0;
}
