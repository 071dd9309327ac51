#include "ui/files/file_commands.h"

#include "core/fs/reading.h"
#include "qt/widgets.h"
#include "ui/files/file_dialogs.h"

#include <QDir>
#include <QFileInfo>

namespace files {

std::optional<QString> FileCommands::choose(qt::FileDialogKind kind, QString& rememberedName) {
    // Both dialogs start in the program folder on every use.
    const qt::FileDialogRequest request{kind, startFolder(desktop_.programFolder), rememberedName,
                                        kRecordFileFilter};
    const auto chosen = desktop_.chooseFile(window_, request);
    if (chosen && !chosen->path.isEmpty()) {
        rememberedName = chosen->path;
        // The chosen file's folder becomes the process's current directory.  Nothing the
        // program opens depends on it: the read-me and the key file are found by full paths.
        QDir::setCurrent(QFileInfo(chosen->path).absolutePath());
        return chosen->path;
    }
    return std::nullopt;
}

bool FileCommands::offerToSave() {
    if (!book_.unsaved()) {
        return true;
    }
    const auto answer =
        desktop_.ask(window_, {QStringLiteral("ファイルが変更されています。保存しますか？"),
                               QStringLiteral("ファイルの保存"), qt::Buttons::YesNoCancel});
    switch (answer) {
        case qt::Answer::Yes:
            // What the window shows is what the user means to keep: the fields go into the
            // current slot, as 追加/更新 puts them, before the book is written.
            book_.store();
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
    if (!mayWrite(desktop_, window_, file)) {
        return false;
    }
    {
        // Writing may wait up to seconds for another program's lock on the file.
        const qt::BusyCursor busy;
        book_.save(file);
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
    book_.open(file);
}

void FileCommands::NewBtnClick() {
    if (!offerToSave()) {
        return;
    }
    book_.makeNew();
    saveName_.clear();
}

void FileCommands::CloseBtnClick() {
    window_->close();
}

}  // namespace files
