/*
 * Turns an errno value and an action phrase into the two-line message that a FileError carries.
 * The constructors hand on to one another: the first looks up the reason, the second joins file,
 * action and reason, and the last stores the text and the number.
 */
#include "core/fs/file_error.h"

#include <cerrno>
#include <cstring>

namespace fs {

std::string reasonInJapanese(int error) {
    switch (error) {
        case ENOENT:
            return "ファイルまたはフォルダが見つかりません。";
        case EACCES:
        case EPERM:
            return "アクセスが拒否されました。";
        case ENOSPC:
            return "ディスクに十分な空き領域がありません。";
        case EDQUOT:
            return "ディスク使用量の上限を超えました。";
        case EROFS:
            return "書き込み禁止のファイルシステムです。";
        case EISDIR:
            return "フォルダです。ファイルではありません。";
        case ENOTDIR:
            return "パスの途中がフォルダではありません。";
        // This is what flock() reports with LOCK_NB while another holder has the lock.
        case EWOULDBLOCK:
            return "別のプログラムがこのファイルを使用中です。";
        case EBUSY:
        case ETXTBSY:
            return "ファイルは使用中です。";
        case ENAMETOOLONG:
            return "ファイル名が長すぎます。";
        case EMFILE:
        case ENFILE:
            return "開いているファイルが多すぎます。";
        case EFBIG:
            return "ファイルが大きすぎます。";
        case ENOMEM:
            return "メモリが不足しています。";
        case EIO:
            return "入出力エラーが発生しました。";
        case EINVAL:
            return "ファイルの内容が正しくありません。";
        case ELOOP:
            return "シンボリックリンクが多すぎます。";
        // A value without a text of its own still gives a message, with the C library's wording
        // after the Japanese prefix.
        default:
            return std::string("システムエラー: ") + std::strerror(error);
    }
}

FileError::FileError(const std::filesystem::path& file, std::string_view action, int error)
    : FileError(file, action, error, reasonInJapanese(error)) {}

FileError::FileError(const std::filesystem::path& file, std::string_view action, int error,
                     std::string_view reason)
    : FileError(
          "ファイル \"" + file.string() + "\" " + std::string(action) + "\n" + std::string(reason),
          error) {}

FileError notRegularFile(const std::filesystem::path& file, std::string_view action) {
    // EINVAL is only what error() will return; its usual text, about bad contents, is replaced by
    // the reason given here. Any action other than kCannotWrite, kCannotOpen included, gets the
    // wording for reading.
    return FileError(file, action, EINVAL,
                     action == kCannotWrite
                         ? "通常のファイルではありません(パイプやデバイスには保存できません)。"
                         : "通常のファイルではありません(パイプやデバイスからは読み込めません)。");
}

FileError::FileError(std::string message, int error) : core::Failure(message), error_(error) {}

}  // namespace fs
