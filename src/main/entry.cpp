// Program entry: initialises the toolkit, puts back what killed saves left, creates the main
// window (its companions come when first needed) and runs the event loop until the main window
// closes.  It reads no command line or configuration; the environment only tells where the
// per-user folder is (XDG_DATA_HOME, HOME).
#include "core/password/key_checker.h"
#include "core/password/program_folder.h"
#include "core/text/program_name.h"
#include "main/process_hardening.h"
#include "main/readme_file.h"
#include "qt/desktop.h"
#include "qt/plugin_paths.h"
#include "qt/widgets.h"
#include "ui/app/artwork.h"
#include "ui/app/program.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

// What the toolkit may take from the executable's folder: its plugins and its qt.conf only
// where the folder and everything in it are closed to others
// (password::toolkitMayUseExecutableFolder); otherwise the installed plugin folder alone, and the
// program's own qt.conf, which names the toolkit's installed folders and which Qt reads before any
// beside the executable.  To be called before the application object is made.  Returns whether the
// folder is left out.
static bool keepOthersOutOfTheToolkit(const std::filesystem::path& executableFolder) {
    if (password::toolkitMayUseExecutableFolder(executableFolder)) {
        Q_CLEANUP_RESOURCE(installed_qt);  // the user's own qt.conf there, if any, serves
        return false;
    }
    qt::leaveExecutableFolderOutOfPluginPaths(executableFolder);
    return true;
}

namespace {

// The program, from the toolkit's start to its end: the windows and the toolkit are gone when
// it returns.
void run(char* executable) {
    const auto executableFolder = qt::executableFolder();
    const bool folderLeftOut = keepOthersOutOfTheToolkit(executableFolder);
    int qtArgc = 1;  // only the program's own name reaches the toolkit
    char* qtArgv[] = {executable, nullptr};
    QApplication application(qtArgc, qtArgv);
    if (folderLeftOut) {
        // Styles and accessibility are looked for later: it stays out whatever came between
        // (and where /proc did not tell the folder, as Qt found it from the program's name).
        qt::leaveExecutableFolderOutOfPluginPaths(qt::executableFolder());
    }
    // text::kProgramId names the program to the desktop, whatever the executable is called:
    // the X11 window class and the Wayland application id, which lead the desktop to the
    // desktop entry norteka.desktop and its name and icon.  The captions carry the title.
    QApplication::setApplicationName(QString::fromUtf8(text::kProgramId));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(text::kProgramId));
    QApplication::setWindowIcon(app::programIcon());
    qt::prepareApplication(application);

    // When no program folder can be used (the per-user folder cannot be made, or another
    // user could change it), the error shows and there is no program folder: the gate locks.
    auto desktop = qt::realDesktop({});
    desktop.readme = readmeFile(executableFolder);
    qt::runHandler(desktop, nullptr, [&] {
        desktop.programFolder = password::chooseProgramFolder(executableFolder);
    });
    // Files that a killed save left partly written are whole again before any is read.
    app::recoverInterruptedSaves(desktop);

    app::Program program(std::move(desktop));
    program.start();
    QApplication::exec();
}

}  // namespace

int main(int /*argc*/, char** argv) {
    // Before anything else: the passwords this process will hold never reach a core file or
    // a debugger.
    keepMemoryPrivate();
    run(argv[0]);
    // A password check that the entry window no longer waits for (the program ended during
    // it) may still derive on its worker thread: OpenSSL's derivation cannot be interrupted,
    // and a key file may ask for any count.  The windows are gone and what they held is
    // wiped; the process ends now, without the exit handlers, which would free OpenSSL's
    // state under the derivation.  The worker's copies of the typed password and the stored
    // key go with the process.
    if (password::KeyChecker::workersAlive() != 0) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}
