#include "ui/files/file_commands.h"

#include "core/fs/safe_file.h"
#include "core/records/record_file.h"
#include "qt/widgets.h"

#include <QDir>
#include <QFileInfo>

namespace files {
namespace {

std::filesystem::path toPath(const QString& name) {
    return std::filesystem::path(QFile::encodeName(name).toStdString());
}

}  // namespace

std::optional<QString> FileCommands::choose(qt::FileDialogKind kind, QString& rememberedName) {
    // Both dialogs start in the program folder on every use.
    QString folder = QFile::decodeName(QByteArray::fromStdString(desktop_.programFolder.string()));
    if (!folder.endsWith(u'/')) {
        folder += u'/';
    }
    const qt::FileDialogRequest request{kind, folder, rememberedName, kRecordFileFilter};
    const auto chosen = desktop_.chooseFile(window_.window, request);
    if (chosen && !chosen->path.isEmpty()) {
        rememberedName = chosen->path;
        // The chosen file's folder becomes the process's current directory.  Nothing the
        // program opens depends on it: the read-me and the key file are found by full paths.
        QDir::setCurrent(QFileInfo(chosen->path).absolutePath());
        return chosen->path;
    }
    return std::nullopt;
}

bool FileCommands::ask(const QString& text, const QString& title) {
    return desktop_.ask(window_.window, {text, title, qt::Buttons::YesNoCancel}) == qt::Answer::Yes;
}

bool FileCommands::unsaved() const {
    return book::fieldsDifferFromSlot(window_.view, window_.table) || window_.table.modified();
}

bool FileCommands::offerToSave() {
    if (!unsaved()) {
        return true;
    }
    const auto answer =
        desktop_.ask(window_.window, {QStringLiteral("ファイルが変更されています。保存しますか？"),
                                      QStringLiteral("ファイルの保存"), qt::Buttons::YesNoCancel});
    switch (answer) {
        case qt::Answer::Yes:
            // What the window shows is what the user means to keep: the fields go into the
            // current slot, as 追加/更新 puts them, before the book is written.
            book::storeSlot(window_.view, window_.table);
            // A save that wrote nothing (dialog cancelled, overwrite declined) keeps the
            // book: going on would throw away what the user meant to save.
            return save();
        case qt::Answer::No:
            return true;
        default:
            return false;
    }
}

void FileCommands::SaveBtnClick() {
    save();
}

bool FileCommands::save() {
    const auto chosen = choose(qt::FileDialogKind::Save, saveName_);
    if (!chosen) {
        return false;
    }
    const std::filesystem::path file = toPath(*chosen);
    const bool overwrite =
        fs::isRegularFile(file) &&
        ask(QStringLiteral("ファイルを上書きしますか？"), QStringLiteral("ファイルの上書き"));
    // Tested again after the question, which may have stood open for a while: a file that
    // another program removed meanwhile is written like any new one, whatever the answer.
    if (!overwrite && fs::isRegularFile(file)) {
        return false;
    }
    {
        // Writing may wait up to seconds for another program's lock on the file.
        const qt::BusyCursor busy;
        records::saveRecordFile(window_.table, file);
    }
    return true;
}

void FileCommands::OpenBtnClick() {
    if (!offerToSave()) {
        return;
    }
    const auto chosen = choose(qt::FileDialogKind::Open, openName_);
    if (!chosen) {
        return;
    }
    const std::filesystem::path file = toPath(*chosen);
    if (!fs::isRegularFile(file)) {
        return;
    }
    // Reading a big file, with the wait for another program's lock, and showing its first slot
    // take a while.
    const qt::BusyCursor busy;
    // A failed read leaves the slots read so far in the book, unsettled.
    records::openRecordFile(file, window_.table);
    book::showSlotAt(window_.view, window_.table, book::kFirstSlot);
}

void FileCommands::NewBtnClick() {
    if (!offerToSave()) {
        return;
    }
    window_.view.showFields(book::PWcollection{});
    window_.table.makeNew();
    window_.view.requestPosition(book::kFarBelowFirstSlot);
    window_.clearEdited();
    saveName_.clear();
}

void FileCommands::CloseBtnClick() {
    window_.window->close();
}

}  // namespace files
