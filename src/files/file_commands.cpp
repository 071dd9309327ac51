/*
 * Runs the four commands on the main window's table and view, which BookWindow supplies together
 * with callbacks. Open, New and Close first pass through offerToSave and stop when it returns
 * false; on a Yes it runs the whole Save command on the way. Save and Open get a name from choose,
 * turn it into a path and hand that to the record file functions. Each dialog has its own
 * remembered name, so a pick in one leaves the other's proposal alone.
 */
#include "files/file_commands.h"

#include "files/record_file.h"
#include "platform/safe_file.h"

#include <QDir>
#include <QFileInfo>

namespace files {
namespace {

std::filesystem::path toPath(const QString& name) {
    return std::filesystem::path(QFile::encodeName(name).toStdString());
}

}  // namespace

// Returns nothing when the dialog is cancelled or yields an empty name; rememberedName then keeps
// its earlier value for the next dialog.
std::optional<QString> FileCommands::choose(platform::FileDialogKind kind,
                                            QString& rememberedName) {
    // Both dialogs start in the program folder on every use.
    QString folder = QFile::decodeName(QByteArray::fromStdString(desktop_.programFolder.string()));
    if (!folder.endsWith(u'/')) {
        folder += u'/';
    }
    const platform::FileDialogRequest request{kind, folder, rememberedName, kRecordFileFilter};
    auto chosen = desktop_.chooseFile(window_.window, request);
    if (chosen && !chosen->isEmpty()) {
        rememberedName = *chosen;
        // Choosing a file makes its folder the current directory, as the read-me relies on.
        QDir::setCurrent(QFileInfo(*chosen).absolutePath());
        return chosen;
    }
    return std::nullopt;
}

// No and Cancel both give false, so only an explicit Yes lets the caller go ahead.
bool FileCommands::ask(const QString& text, const QString& title) {
    return desktop_.ask(window_.window, {text, title, platform::Buttons::YesNoCancel}) ==
           platform::Answer::Yes;
}

bool FileCommands::offerToSave() {
    if (!window_.fieldsEdited()) {
        return true;
    }
    const auto answer = desktop_.ask(
        window_.window, {QStringLiteral("ファイルが変更されています。保存しますか？"),
                         QStringLiteral("ファイルの保存"), platform::Buttons::YesNoCancel});
    if (answer == platform::Answer::Yes) {
        SaveBtnClick();  // whatever it did, the command goes on
    }
    return answer == platform::Answer::Yes || answer == platform::Answer::No;
}

void FileCommands::SaveBtnClick() {
    const auto chosen = choose(platform::FileDialogKind::Save, saveName_);
    if (!chosen) {
        return;
    }
    const std::filesystem::path file = toPath(*chosen);
    // An existing file is written only after a Yes, and since it is still there afterwards, the
    // second check skips it. A new name gets no question and is written by the second check.
    if (platform::isRegularFile(file) &&
        ask(QStringLiteral("ファイルを上書きしますか？"), QStringLiteral("ファイルの上書き"))) {
        writeRecordFile(window_.table, file);
    }
    if (!platform::isRegularFile(file)) {
        writeRecordFile(window_.table, file);
    }
}

void FileCommands::OpenBtnClick() {
    if (!offerToSave()) {
        return;
    }
    const auto chosen = choose(platform::FileDialogKind::Open, openName_);
    if (!chosen) {
        return;
    }
    const std::filesystem::path file = toPath(*chosen);
    if (!platform::isRegularFile(file)) {
        return;
    }
    readRecordFile(file, window_.table);
    window_.showFirstSlot();
}

void FileCommands::NewBtnClick() {
    if (!offerToSave()) {
        return;
    }
    window_.view.showFields(book::PWcollection{});
    book::ClearPWtable(window_.table);
    window_.view.requestPosition(book::kFarBelowFirstSlot);
    window_.clearEdited();
    // The next Save dialog proposes no name; openName_ stays for the next Open.
    saveName_.clear();
}

void FileCommands::CloseBtnClick() {
    if (!offerToSave()) {
        return;
    }
    window_.closeWindow();
}

}  // namespace files
