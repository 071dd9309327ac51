#include "qt/plugin_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace qt {

void leaveExecutableFolderOutOfPluginPaths(const std::filesystem::path& executableFolder) {
    if (executableFolder.empty()) {
        return;  // not known (no /proc): nothing to compare with
    }
    const QString folder = QDir(QFile::decodeName(executableFolder.c_str())).canonicalPath();
    if (folder.isEmpty()) {
        return;  // gone: Qt adds only a folder that exists
    }
    if (QCoreApplication::instance() != nullptr) {
        if (QCoreApplication::libraryPaths().contains(folder)) {
            QCoreApplication::removeLibraryPath(folder);
        }
        return;
    }
    // A list set before the application object exists does not stand as it is: Qt makes the
    // list anew then (the environment's folders, the installed one, the executable's) and
    // replays on it only the changes made to the first list it made.  The first list holds
    // the executable's folder here, as one of QT_PLUGIN_PATH's for that moment, so that
    // taking it out is a change that the replay repeats.
    const bool hadOwn = qEnvironmentVariableIsSet("QT_PLUGIN_PATH");
    const QByteArray own = qgetenv("QT_PLUGIN_PATH");
    qputenv("QT_PLUGIN_PATH", QFile::encodeName(folder) + QDir::listSeparator().toLatin1() + own);
    QStringList paths = QCoreApplication::libraryPaths();
    if (hadOwn) {
        qputenv("QT_PLUGIN_PATH", own);
    } else {
        qunsetenv("QT_PLUGIN_PATH");
    }
    paths.removeAll(folder);
    QCoreApplication::setLibraryPaths(paths);
}

}  // namespace qt
