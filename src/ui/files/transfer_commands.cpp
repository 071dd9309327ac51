#include "ui/files/transfer_commands.h"

#include "core/fs/reading.h"
#include "core/transfer/transfer.h"
#include "qt/widgets.h"

#include <QFile>

namespace files {
namespace {

std::filesystem::path toPath(const QString& name) {
    return std::filesystem::path(QFile::encodeName(name).toStdString());
}

QString fromPath(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

}  // namespace

void TransferCommands::tell(const QString& title, const QString& text, bool warning) const {
    desktop_.tell(window_.window, {text, title, warning});
}

void TransferCommands::ExportClick() {
    std::vector<transfer::Utf8Entry> entries;
    try {
        entries = transfer::exportEntries(window_.table);
    } catch (const transfer::TransferError& e) {
        tell(kExportTitle, QString::fromUtf8(e.what()), true);
        return;
    }
    if (entries.empty()) {
        tell(kExportTitle, QStringLiteral("書き出す項目がありません。すべてのスロットが空です。"),
             false);
        return;
    }
    if (desktop_.ask(window_.window, {kExportWarning, kExportTitle, qt::Buttons::YesNo}) !=
        qt::Answer::Yes) {
        return;
    }
    const qt::FileDialogRequest request{qt::FileDialogKind::Save,
                                        desktop_.documentsFolder(),
                                        exportName_,
                                        kExportFilter,
                                        exportType_,
                                        kExportDialogTitle};
    const auto chosen = desktop_.chooseFile(window_.window, request);
    if (!chosen || chosen->path.isEmpty()) {
        return;
    }
    const auto chosenFormat =
        chosen->type == 1 ? transfer::Format::Csv : transfer::Format::KeePassXml;
    const auto target =
        transfer::exportTarget(QFile::encodeName(chosen->path).toStdString(), chosenFormat);
    const std::filesystem::path file(target.name);
    exportName_ = fromPath(file);
    exportType_ = target.format == transfer::Format::Csv ? 1 : 0;
    std::string bytes;
    try {
        bytes = transfer::exportBytes(entries, target.format);
    } catch (const transfer::TransferError& e) {
        tell(kExportTitle, QString::fromUtf8(e.what()), true);
        return;
    }
    // The same overwrite question as Save's, asked again of a file that came meanwhile.
    const bool overwrite =
        fs::isRegularFile(file) &&
        desktop_.ask(window_.window, {QStringLiteral("ファイルを上書きしますか？"),
                                      QStringLiteral("ファイルの上書き"),
                                      qt::Buttons::YesNoCancel}) == qt::Answer::Yes;
    if (!overwrite && fs::isRegularFile(file)) {
        return;
    }
    {
        const qt::BusyCursor busy;
        transfer::writeExportFile(file, bytes);
    }
    window_.status(QStringLiteral("「%1」に書き出しました。").arg(fromPath(file.filename())));
}

void TransferCommands::ImportClick() {
    const qt::FileDialogRequest request{
        qt::FileDialogKind::Open, desktop_.documentsFolder(), importName_, kImportFilter, 0,
        kImportDialogTitle};
    const auto chosen = desktop_.chooseFile(window_.window, request);
    if (!chosen || chosen->path.isEmpty()) {
        return;
    }
    importName_ = chosen->path;
    const std::filesystem::path file = toPath(chosen->path);
    std::vector<int> filled;
    try {
        std::vector<book::PWcollection> entries;
        {
            // No more entries are read than there are empty slots to take them.  A FIFO or a
            // device raises fs::FileError, which the error box shows, as export's does.
            const qt::BusyCursor busy;
            entries = transfer::toSlots(
                transfer::readImportFile(file, transfer::emptySlots(window_.table).size()));
        }
        filled = transfer::fillEmptySlots(window_.table, entries);
    } catch (const transfer::TransferError& e) {
        tell(kImportTitle, QString::fromUtf8(e.what()), true);
        return;
    }
    book::showSlotAt(window_.view, window_.table, filled.front());
    tell(kImportTitle, QString::fromUtf8(transfer::importedMessage(filled)), false);
}

}  // namespace files
