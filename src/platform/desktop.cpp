/*
 * Implements the program's dealings with the desktop in Qt: questions, error boxes, file dialogs
 * and opening a target with xdg-open. realDesktop bundles these functions with the program folder
 * into a Desktop value, and callers reach them through that value. The modal functions hold a
 * ReturnFocusAfterwards, which gives the focus back to the window that was active before.
 */
#include "platform/desktop.h"

#include "platform/activation.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>

#include <unistd.h>

namespace platform {
namespace {

Answer askWithMessageBox(QWidget* parent, const Question& q) {
    const auto buttons = q.buttons == Buttons::OkCancel
                             ? QMessageBox::Ok | QMessageBox::Cancel
                             : QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    // Declared before the box so that it is destroyed after it: the earlier window is activated
    // once the box is gone.
    ReturnFocusAfterwards returnFocus;
    QMessageBox box(QMessageBox::Warning, q.title, q.text, buttons, parent);
    box.setDefaultButton(q.buttons == Buttons::OkCancel ? QMessageBox::Ok : QMessageBox::Yes);
    // Escape and closing the box count as Cancel, which the switch returns from its default
    // branch.
    box.setEscapeButton(QMessageBox::Cancel);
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

std::optional<QString> runFileDialog(QWidget* parent, const FileDialogRequest& r) {
    // Qt's own dialog: the same on every desktop, Japanese, and with no overwrite prompt
    // of its own (the program asks its own question).
    ReturnFocusAfterwards returnFocus;
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(r.kind == FileDialogKind::Save ? QFileDialog::AcceptSave
                                                        : QFileDialog::AcceptOpen);
    dialog.setFileMode(r.kind == FileDialogKind::Save ? QFileDialog::AnyFile
                                                      : QFileDialog::ExistingFile);
    // "Text File(*.txt)|*.txt": the caption before the bar, the pattern after it.
    const QString caption = r.filter.section(u'|', 0, 0);
    // A caption that already has its pattern in brackets is used as it stands; "Text|*.txt" would
    // become "Text(*.txt)", the form Qt takes its patterns from.
    dialog.setNameFilter(
        caption.contains(u'(') ? caption : caption + u'(' + r.filter.section(u'|', 1) + u')');
    dialog.setDirectory(r.startFolder);
    if (!r.fileName.isEmpty()) {
        dialog.selectFile(r.fileName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

void openWithDesktop(const QString& target) {
    // The target travels as one argument without a shell, so spaces and quotes in it need no
    // escaping.
    QProcess::startDetached(QStringLiteral("xdg-open"), openServiceArguments(target));
}

}  // namespace

// "-x.txt" becomes "./-x.txt", which names the same file; a target that does not start with a dash
// passes unchanged.
QStringList openServiceArguments(const QString& target) {
    // A text that reads as an option is handed on as a relative file name instead.
    return {target.startsWith(u'-') ? QStringLiteral("./") + target : target};
}

// Resolving /proc/self/exe follows symbolic links, so a program started through a link still finds
// the folder of the real executable. The error_code form does not throw when this fails; Qt's own
// answer is used instead.
std::filesystem::path executableFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (!ec) {
        return exe.parent_path();
    }
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
}

Desktop realDesktop(std::filesystem::path programFolder) {
    // The values are matched to Desktop's members by position, so their order must follow its
    // declaration.
    return Desktop{askWithMessageBox,
                   showErrorBox,
                   runFileDialog,
                   openWithDesktop,
                   std::move(programFolder),
                   {}};
}

}  // namespace platform
