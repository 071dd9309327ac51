#include "ui/files/transfer_commands.h"

#include "core/transfer/transfer.h"
#include "qt/widgets.h"
#include "ui/files/file_dialogs.h"

namespace files {

void TransferCommands::tell(const QString& title, const QString& text) const {
    desktop_.tell(window_, {text, title, false});
}

void TransferCommands::ExportClick() {
    const std::vector<transfer::Utf8Entry> entries = transfer::exportEntries(book_.table());
    if (entries.empty()) {
        tell(kExportTitle, QStringLiteral("書き出す項目がありません。すべてのスロットが空です。"));
        return;
    }
    if (desktop_.ask(window_, {kExportWarning, kExportTitle, qt::Buttons::YesNo}) !=
        qt::Answer::Yes) {
        return;
    }
    const qt::FileDialogRequest request{qt::FileDialogKind::Save,
                                        desktop_.documentsFolder(),
                                        exportName_,
                                        kExportFilter,
                                        exportType_,
                                        kExportDialogTitle};
    const auto chosen = desktop_.chooseFile(window_, request);
    if (!chosen || chosen->path.isEmpty()) {
        return;
    }
    const auto chosenFormat =
        chosen->type == 1 ? transfer::Format::Csv : transfer::Format::KeePassXml;
    const auto target = transfer::exportTarget(toPath(chosen->path).string(), chosenFormat);
    const std::filesystem::path file(target.name);
    exportName_ = fromPath(file);
    exportType_ = target.format == transfer::Format::Csv ? 1 : 0;
    const std::string bytes = transfer::exportBytes(entries, target.format);
    // The same overwrite question as Save's.
    if (!mayWrite(desktop_, window_, file)) {
        return;
    }
    {
        const qt::BusyCursor busy;
        transfer::writeExportFile(file, bytes);
    }
    status_(QStringLiteral("「%1」に書き出しました。").arg(fromPath(file.filename())));
}

void TransferCommands::ImportClick() {
    // The first slot filled is shown: typing that the fields hold is let go first.
    if (!book_.mayReplaceFields()) {
        return;
    }
    const qt::FileDialogRequest request{
        qt::FileDialogKind::Open, desktop_.documentsFolder(), importName_, kImportFilter, 0,
        kImportDialogTitle};
    const auto chosen = desktop_.chooseFile(window_, request);
    if (!chosen || chosen->path.isEmpty()) {
        return;
    }
    importName_ = chosen->path;
    std::vector<book::PWcollection> entries;
    {
        // No more entries are read than there are empty slots to take them.  A FIFO or a
        // device raises fs::FileError.
        const qt::BusyCursor busy;
        entries = transfer::toSlots(
            transfer::readImportFile(toPath(chosen->path), book_.emptySlots().size()));
    }
    const std::vector<int> filled = book_.fillEmptySlots(entries);
    tell(kImportTitle, QString::fromUtf8(transfer::importedMessage(filled)));
}

}  // namespace files
