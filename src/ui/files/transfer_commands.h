// Export and import of the record book in the files of other password managers: KeePass XML
// and the browsers' CSV written, their exports and KeePassXC's, Firefox's and Bitwarden's
// read into the empty slots.
#pragma once

#include "core/book/open_book.h"
#include "qt/desktop.h"

#include <QString>

#include <functional>
#include <utility>

namespace files {

// The export dialog's types, in the order of transfer::Format.
inline const QString kExportFilter = QStringLiteral(
    "KeePass XML (*.xml)|*.xml|CSV (*.csv)|*.csv|KeePass データベース (*.kdbx)|*.kdbx");
inline const QString kImportFilter = QStringLiteral(
    "KeePass データベース・KeePass XML・CSV (*.kdbx *.xml *.csv)|*.kdbx *.xml "
    "*.csv|すべてのファイル (*)|*");

inline const QString kExportTitle = QStringLiteral("書き出し");
inline const QString kImportTitle = QStringLiteral("読み込み");
inline const QString kExportDialogTitle = QStringLiteral("書き出し先の選択");
inline const QString kImportDialogTitle = QStringLiteral("読み込むファイルの選択");
// Asked before a plain-text export (XML, CSV) only: a KeePass database is encrypted.
inline const QString kExportWarning = QStringLiteral(
    "書き出すファイルには、すべてのパスワードが暗号化されずにそのまま書き込まれます。"
    "読み込ませたら、すぐに削除してください。\n書き出しますか？");

// Each command lets its failures end it as every handler's do, in the error box: a file
// refused (transfer::TransferError) and a file not read or written (fs::FileError) alike.  The
// boxes under the command's own title tell only what it did.
class TransferCommands {
  public:
    // window: the main window, which the dialogs and boxes stand over; status: its status bar,
    // which says where an export went.
    TransferCommands(const qt::Desktop& desktop, QWidget* window, book::OpenBook& book,
                     std::function<void(const QString& message)> status)
        : desktop_(desktop), window_(window), book_(book), status_(std::move(status)) {}

    // 書き出す(&X)…: writes every slot in use to a KeePass database, with the password asked in
    // 「データベースのパスワード」 after the overwrite question, or, after a warning that it is
    // plain text, to a KeePass XML or CSV file.  The book stays as saved or unsaved as it was.
    void ExportClick();
    // 読み込む(&I)…: reads a KeePass database (told by its signature; its password asked until
    // it opens the file or the user cancels) or a CSV or KeePass XML export, lets the user
    // choose its entries in 「読み込む項目の選択」, puts the chosen ones into the empty slots
    // and shows the first of them; all of them or none.  Typing that the fields hold is let go
    // first (book::OpenBook::mayReplaceFields).
    void ImportClick();

  private:
    void tell(const QString& title, const QString& text) const;

    const qt::Desktop& desktop_;
    QWidget* const window_;
    book::OpenBook& book_;
    std::function<void(const QString& message)> status_;
    QString exportName_;
    int exportType_ = 0;
    QString importName_;
};

}  // namespace files
