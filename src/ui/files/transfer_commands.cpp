/*
 * Moves the record book's entries out to a file and in from one, each command being one run of
 * dialogs in which a dismissed dialog returns before any entry is written or filled in. Export
 * gathers the entries, settles file and format, builds the whole output in memory and then writes
 * it. Import reads the file into a list of entries, asking for a password if it is a database,
 * lets the user pick among them and fills the slots as its last change. The names and type last
 * chosen stay in the object for the next dialog. Exceptions other than a wrong database password
 * pass to the caller.
 */
#include "ui/files/transfer_commands.h"

#include "core/transfer/import_choice.h"
#include "core/transfer/import_file.h"
#include "core/transfer/kdbx.h"
#include "qt/widgets.h"
#include "ui/files/file_dialogs.h"
#include "ui/files/import_choice_window.h"
#include "ui/keywindows/database_password_window.h"

#include <chrono>
#include <optional>

namespace files {
namespace {

// What KeePassXC gives a new database: the key derivation of about one second here.
constexpr std::chrono::milliseconds kNewDatabaseDerivation{1000};

}  // namespace

void TransferCommands::tell(const QString& title, const QString& text) const {
    desktop_.tell(window_, {text, title, false});
}

void TransferCommands::ExportClick() {
    const std::vector<transfer::Utf8Entry> entries = transfer::exportEntries(book_.table());
    if (entries.empty()) {
        tell(kExportTitle, QStringLiteral("書き出す項目がありません。すべてのスロットが空です。"));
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
    // The dialog's types are in the order of transfer::Format.
    const auto chosenFormat = chosen->type == 1   ? transfer::Format::Csv
                              : chosen->type == 2 ? transfer::Format::Kdbx
                                                  : transfer::Format::KeePassXml;
    const auto target = transfer::exportTarget(toPath(chosen->path).string(), chosenFormat);
    const std::filesystem::path file(target.name);
    // Kept before the questions below, so an export broken off at the overwrite question or the
    // password still offers this name and type next time.
    exportName_ = fromPath(file);
    exportType_ = static_cast<int>(target.format);
    std::string bytes;
    if (target.format == transfer::Format::Kdbx) {
        // The same overwrite question as Save's, then the database's new password.
        if (!mayWrite(desktop_, window_, file)) {
            return;
        }
        // In the New mode OK is enabled only for two equal, not empty texts, so a password that
        // arrives here is never empty.
        const std::optional<password::Secret> password = keywindows::askDatabasePassword(
            window_, desktop_, keywindows::DatabasePasswordMode::New);
        if (!password) {
            return;
        }
        const qt::BusyCursor busy;
        transfer::KdbxOptions options;
        // The derivation settings are stored in the database, so the time spent here is spent
        // again at each opening of the file.
        options.argon2 = transfer::argon2SettingsFor(kNewDatabaseDerivation);
        bytes = transfer::kdbxBytes(entries, *password, options);
    } else {
        // Every password in the clear: the user says so first.
        if (desktop_.ask(window_, {kExportWarning, kExportTitle, qt::Buttons::YesNo}) !=
                qt::Answer::Yes ||
            !mayWrite(desktop_, window_, file)) {
            return;
        }
        bytes = transfer::exportBytes(entries, target.format);
    }
    {
        // The bytes are complete by now, so an error while making them ends the command before
        // this write.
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
    std::optional<transfer::ImportFile> file;
    std::vector<transfer::KeePassEntry> entries;
    {
        // A FIFO or a device raises fs::FileError; a database is read whole here.
        const qt::BusyCursor busy;
        file.emplace(toPath(chosen->path));
        // A database waits until this block is left: its password window must not open under the
        // busy cursor.
        if (!file->isDatabase()) {
            entries = file->exportEntries();
        }
    }
    if (file->isDatabase()) {
        // The first round asks without the error line. A KdbxPasswordError sets wrong and asks
        // again with it; any other exception leaves the command. The same file object is read in
        // each round, so a failed try must leave it usable.
        for (bool wrong = false;;) {
            const std::optional<password::Secret> password = keywindows::askDatabasePassword(
                window_, desktop_, keywindows::DatabasePasswordMode::Open, wrong);
            if (!password) {
                return;
            }
            try {
                const qt::BusyCursor busy;
                entries = file->databaseEntries(*password);
                break;
            } catch (const transfer::KdbxPasswordError&) {
                wrong = true;
            }
        }
    }
    // The file is let go before the choice window waits for the user, so the entries must not
    // refer to its contents.
    file.reset();
    std::vector<book::PWcollection> taken;
    // A file without entries skips the choice window; the empty list still goes through to the
    // closing message.
    if (!entries.empty()) {
        std::vector<bool> checks = transfer::initialChecks(entries, book_.table());
        const auto picked = chooseImportEntries(window_, desktop_, entries, std::move(checks),
                                                book_.emptySlots().size());
        if (!picked) {
            return;
        }
        // The picked indices count in the full list, so the entries may be moved away only now,
        // after the window that refers to them has closed.
        taken = transfer::toSlots(transfer::chosenEntries(std::move(entries), *picked));
    }
    const std::vector<int> filled = book_.fillEmptySlots(taken);
    tell(kImportTitle, QString::fromUtf8(transfer::importedMessage(filled)));
}

}  // namespace files
