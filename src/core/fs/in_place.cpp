/*
 * Replaces a file's contents through its open descriptor, with the old bytes at hand to undo a
 * failure. rewriteInPlace() reads the old bytes, reserves room for longer ones and sets up
 * KeptContents before overwrite() changes anything. If that fails, restore() runs overwrite()
 * again with the old bytes.
 */
#include "core/fs/in_place.h"

#include "core/fs/file_error.h"
#include "core/fs/recovery.h"
#include "core/fs/syscall.h"
#include "core/fs/writing.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace fs {
namespace {

// Puts the old bytes back after a failed in-place write; raises a FileError that says where
// they are kept when even that fails.
void restore(int fd, const std::string& old, const std::filesystem::path& file,
             const FileError& failure, KeptContents& kept) {
    try {
        overwrite(fd, old, file);
        // Reached only once the old bytes are written and synced, so the kept copy is no longer
        // needed. If the write-back throws, this is skipped and the error below names the copy,
        // with the first failure as its reason.
        kept.drop();
        return;
    } catch (const FileError&) {
    }
    throw FileError("ファイル \"" + file.string() +
                        "\" の保存に失敗し、元の内容に戻すこともできませんでした。\n"
                        "ファイルは壊れているかもしれません。\n"
                        "元の内容は \"" +
                        kept.where().string() +
                        "\" に控えてあり、次にこのプログラムを起動したとき(またはこのファイルに"
                        "保存するとき)に戻します。\n" +
                        reasonInJapanese(failure.error()),
                    failure.error());
}

}  // namespace

std::string readWhole(int fd, const std::filesystem::path& file) {
    std::string bytes;
    char chunk[kWriteChunk];
    for (off_t at = 0;;) {
        const ssize_t n = sys::preadFull(fd, chunk, sizeof chunk, at);
        if (n < 0) {
            throw FileError(file, kCannotRead, errno);
        }
        bytes.append(chunk, static_cast<std::size_t>(n));
        at += n;
        // A short chunk is taken as the end. A file of exactly one chunk needs a second read,
        // which returns 0.
        if (static_cast<std::size_t>(n) < sizeof chunk) {
            return bytes;
        }
    }
}

void overwrite(int fd, std::string_view bytes, const std::filesystem::path& file) {
    off_t at = 0;
    writeAll(fd, bytes, &at, file);
    // Cutting after writing removes the old tail: with 60 bytes over 100, bytes 60 to 99 go here.
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 || ::fsync(fd) != 0) {
        throw FileError(file, kCannotWrite, errno);
    }
}

void rewriteInPlace(int fd, std::string_view bytes, const std::filesystem::path& path,
                    const std::filesystem::path& file) {
    const std::string old = readWhole(fd, file);
    // KEEP_SIZE reserves blocks without changing the file's length. Where the file system cannot
    // reserve, EOPNOTSUPP lets the save go on.
    const auto size = static_cast<off_t>(bytes.size());
    // Reserve the space first: a full disk then fails before any old byte is touched.
    if (size > static_cast<off_t>(old.size()) &&
        ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP) {
        throw FileError(file, kCannotWrite, errno);
    }
    KeptContents kept(fd, path, old, bytes, file);
    try {
        overwrite(fd, bytes, file);
    } catch (const FileError& e) {
        restore(fd, old, file, e, kept);
        // Passes on the first write error; restore() returns only when the old contents are back.
        throw;
    }
    kept.drop();
}

}  // namespace fs
