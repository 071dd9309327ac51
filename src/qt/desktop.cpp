#include "qt/desktop.h"

#include "core/failure.h"
#include "qt/activation.h"
#include "qt/gtk_file_chooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <new>

namespace qt {
namespace {

// Longer than the longest name of a file (255 bytes on Linux file systems).
constexpr qsizetype kNoFileName = 256;

Answer askWithMessageBox(QWidget* parent, const Question& q) {
    const auto buttons = q.buttons == Buttons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel
                         : q.buttons == Buttons::YesNo
                             ? QMessageBox::Yes | QMessageBox::No
                             : QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    ReturnFocusAfterwards returnFocus;
    QMessageBox box(QMessageBox::Warning, q.title, q.text, buttons, parent);
    // A plain Yes or No is a warning before something that cannot be taken back: Enter and
    // Escape both answer No.
    box.setDefaultButton(q.buttons == Buttons::OkCancel ? QMessageBox::Ok
                         : q.buttons == Buttons::YesNo  ? QMessageBox::No
                                                        : QMessageBox::Yes);
    box.setEscapeButton(q.buttons == Buttons::YesNo ? QMessageBox::No : QMessageBox::Cancel);
    switch (box.exec()) {
        case QMessageBox::Ok:
            return Answer::Ok;
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        default:
            return Answer::Cancel;
    }
}

void showErrorBox(QWidget* parent, const QString& message) {
    ReturnFocusAfterwards returnFocus;
    QMessageBox box(QMessageBox::Critical, kApplicationTitle, message, QMessageBox::Ok, parent);
    box.exec();
}

// Qt's own file dialog keeps the folders it visited in the user's settings
// (~/.config/QtProject.conf, readable by all).  The program keeps no record of where its
// files are, nor any settings at all: the user's settings go to a folder that can never be
// made, so nothing is read from there and nothing is written or created on the way.
void keepNoSettings() {
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
    }
}

void showNoticeBox(QWidget* parent, const Notice& notice) {
    ReturnFocusAfterwards returnFocus;
    QMessageBox box(notice.warning ? QMessageBox::Warning : QMessageBox::Information, notice.title,
                    notice.text, QMessageBox::Ok, parent);
    box.exec();
}

// Icons and types of the files a dialog lists, told by their names and kinds alone.  Qt's
// own provider asks QMimeDatabase, which reads a file's first bytes when its name leaves the
// type open: on the dialog's main thread for a name typed in, a read that never ends for a
// file under /proc or on a stalled network mount, and a read of every file shown.
class NamesOnlyIconProvider : public QFileIconProvider {
  public:
    QIcon icon(const QFileInfo& info) const override {
        if (!info.isFile()) {
            return QFileIconProvider::icon(info);  // folders, drives, devices, FIFOs: by kind
        }
        const QMimeType type = typeByName(info);
        const QIcon themed = QIcon::fromTheme(type.iconName());
        if (!themed.isNull()) {
            return themed;
        }
        const QIcon generic = QIcon::fromTheme(type.genericIconName());
        return generic.isNull() ? QFileIconProvider::icon(QAbstractFileIconProvider::File)
                                : generic;
    }
    QString type(const QFileInfo& info) const override {
        if (!info.isFile()) {
            return QFileIconProvider::type(info);  // told by the kind alone
        }
        const QMimeType type = typeByName(info);
        return type.comment().isEmpty() ? type.name() : type.comment();
    }

  private:
    QMimeType typeByName(const QFileInfo& info) const {
        return types_.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }
    QMimeDatabase types_;
};

// The filter's types, each as Qt writes a name filter: "Text File(*.txt)".
QStringList nameFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& caption = parts[i];
        filters << (caption.contains(u'(') ? caption : caption + u'(' + parts[i + 1] + u')');
    }
    return filters;
}

std::optional<ChosenFile> runFileDialog(QWidget* parent, const FileDialogRequest& r) {
    keepNoSettings();
    gtk::keepNoRecentFiles();
    ReturnFocusAfterwards returnFocus;
    QFileDialog dialog(parent);
    prepareFileDialog(dialog, r);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const auto type = nameFilters(r.filter).indexOf(dialog.selectedNameFilter());
    return ChosenFile{dialog.selectedFiles().constFirst(),
                      type < 0 ? r.type : static_cast<int>(type)};
}

void openWithDesktop(const QString& target) {
    QProcess::startDetached(QStringLiteral("xdg-open"), openServiceArguments(target));
}

}  // namespace

QString errorBoxText(const std::exception& error) {
    if (dynamic_cast<const core::Failure*>(&error) != nullptr) {
        return QString::fromUtf8(error.what());
    }
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        return QStringLiteral("メモリが不足しています。");
    }
    return QStringLiteral("予期しないエラーが発生したため、操作を中止しました。");
}

void prepareFileDialog(QFileDialog& dialog, const FileDialogRequest& r) {
    keepNoSettings();
    // The desktop's own dialog where Qt's platform theme offers one (GTK, KDE, the portal),
    // Qt's own otherwise.  Neither asks about overwriting (the program asks its own
    // question) nor adds an extension.
    dialog.setOption(QFileDialog::DontUseNativeDialog, false);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Qt's own dialog reads no file to choose its icon or type.  (GTK's dialog asks GIO, which
    // looks in its own threads, never on the main one, and never reads an empty file, such
    // as those under /proc, a device or a FIFO.)
    static NamesOnlyIconProvider iconsByName;
    dialog.setIconProvider(&iconsByName);
    dialog.setDefaultSuffix(QString());
    dialog.setAcceptMode(r.kind == FileDialogKind::Save ? QFileDialog::AcceptSave
                                                        : QFileDialog::AcceptOpen);
    if (!r.title.isEmpty()) {
        dialog.setWindowTitle(r.title);
    }
    // Any name is taken, in the open dialog too: Open does nothing with a name that does
    // not exist, without a message of the dialog's own.
    dialog.setFileMode(QFileDialog::AnyFile);
    // "Text File(*.txt)|*.txt": the caption before the bar, the pattern after it.
    const QStringList filters = nameFilters(r.filter);
    dialog.setNameFilters(filters);
    if (r.type > 0 && r.type < filters.size()) {
        dialog.selectNameFilter(filters[r.type]);
    }
    // The program folder, or the folder of the full name the dialog offers.
    dialog.setDirectory(r.startFolder);
    if (!r.fileName.isEmpty()) {
        dialog.selectFile(r.fileName);
    } else if (gtk::fileDialogIsGtk()) {
        // With no name to offer, GTK's dialog must propose none of its own: left alone, the
        // open dialog selects the first file of the folder once it has read it (the read-me
        // of the program folder), and Qt hands the dialog's own pick back to it as the name
        // to offer.  An explicit empty choice leaves nothing for either: the save dialog gets
        // the folder and an empty name, the open dialog a name no file can have (longer than
        // any file system allows), which selects nothing.  Only GTK's dialog, which Qt's GTK
        // theme made together with this QFileDialog: Qt's own would show these names.
        dialog.selectFile(r.kind == FileDialogKind::Save
                              ? r.startFolder
                              : r.startFolder + QString(kNoFileName, u'x'));
    }
    // Qt made the desktop's dialog together with this QFileDialog: its name field keeps what
    // was offered or typed, and never fills in a file's name by itself.
    gtk::keepNameAsTyped();
}

QStringList openServiceArguments(const QString& target) {
    // A text that reads as an option is handed on as a relative file name instead.
    return {target.startsWith(u'-') ? QStringLiteral("./") + target : target};
}

QString userDocumentsFolder() {
    // Qt reads XDG_DOCUMENTS_DIR from the user's user-dirs.dirs, as xdg-user-dir does, and
    // names ~/Documents when it is not set there.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QDir::homePath();
    }
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

std::filesystem::path executableFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (!ec) {
        return exe.parent_path();
    }
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
}

Desktop realDesktop(std::filesystem::path programFolder) {
    return Desktop{
        askWithMessageBox,        showErrorBox, showNoticeBox,      runFileDialog, openWithDesktop,
        std::move(programFolder), {},           userDocumentsFolder};
}

}  // namespace qt
