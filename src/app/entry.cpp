// Program entry: initialises the toolkit, creates the five windows and runs the event loop
// until the main window closes.  It reads no command line or configuration; the environment
// only tells where the per-user folder is (XDG_DATA_HOME, HOME).
#include "app/artwork.h"
#include "app/program.h"
#include "platform/desktop.h"
#include "platform/program_folder.h"
#include "platform/widgets.h"

#include <QApplication>

int main(int /*argc*/, char** argv) {
    int qtArgc = 1;  // only the program's own name reaches the toolkit
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    // "norteka" names the program to the desktop, whatever the executable is called: the X11
    // window class and the Wayland application id, which lead the desktop to the desktop
    // entry norteka.desktop and its name and icon.  The captions carry the title.
    QApplication::setApplicationName(QStringLiteral("norteka"));
    QGuiApplication::setDesktopFileName(QStringLiteral("norteka"));
    QApplication::setWindowIcon(app::programIcon());
    platform::prepareApplication(application);

    const auto executableFolder = platform::executableFolder();
    auto desktop = platform::realDesktop(executableFolder);
    desktop.readme = executableFolder / "Readme.txt";
    // When the per-user folder cannot be made, the error shows and the executable's folder
    // stays the program folder.
    platform::runHandler(desktop, nullptr, [&] {
        desktop.programFolder = platform::chooseProgramFolder(executableFolder);
    });

    app::Program program(std::move(desktop));
    program.start();
    QApplication::exec();
    return 0;
}
