// Program entry: initialises the toolkit, creates the five windows and runs the event loop
// until the main window closes.  It reads no command line, environment or configuration.
#include "app/artwork.h"
#include "app/program.h"
#include "platform/desktop.h"
#include "platform/widgets.h"

#include <QApplication>

int main(int /*argc*/, char** argv) {
    int qtArgc = 1;  // only the program's own name reaches the toolkit
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    // The application title names the task-bar entry and any window without a caption.
    QApplication::setApplicationName(platform::kApplicationTitle);
    QApplication::setWindowIcon(app::programIcon());
    platform::prepareApplication(application);

    app::Program program(platform::realDesktop(platform::executableFolder()));
    program.start();
    QApplication::exec();
    return 0;
}
