/*
 * Converts file names between Qt strings and file system paths, prepares a dialog's start folder
 * and decides whether a chosen file may be written.
 */
#include "ui/files/file_dialogs.h"

#include "core/fs/reading.h"

#include <QFile>

namespace files {

std::filesystem::path toPath(const QString& name) {
    return std::filesystem::path(QFile::encodeName(name).toStdString());
}

QString fromPath(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

QString startFolder(const std::filesystem::path& folder) {
    QString name = fromPath(folder);
    // "/home/a" becomes "/home/a/", while the root "/" already ends in a separator and stays as it
    // is.
    if (!name.endsWith(u'/')) {
        name += u'/';
    }
    return name;
}

bool mayWrite(const qt::Desktop& desktop, QWidget* window, const std::filesystem::path& file) {
    // The && asks only when the file exists, so a new name brings up no question.
    const bool overwrite = fs::isRegularFile(file) &&
                           desktop.ask(window, {QStringLiteral("ファイルを上書きしますか？"),
                                                QStringLiteral("ファイルの上書き"),
                                                qt::Buttons::YesNoCancel}) == qt::Answer::Yes;
    return overwrite || !fs::isRegularFile(file);
}

}  // namespace files
