#include "core/os/in_place.h"

#include "core/os/file_error.h"
#include "core/os/file_handle.h"
#include "core/os/syscall.h"
#include "core/os/writing.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

namespace os {
namespace {

// Reads the whole file from its start.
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
        if (static_cast<std::size_t>(n) < sizeof chunk) {
            return bytes;
        }
    }
}

// Writes the old contents of a file that may now be damaged to an owner-only file in the
// temporary folder; returns its path, or nothing when that fails too.
std::optional<std::filesystem::path> keepOldContents(const std::string& old) {
    std::error_code ec;
    std::string pattern =
        (std::filesystem::temp_directory_path(ec) / "norteka-old-XXXXXX").string();
    const FileHandle fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd.isOpen()) {
        return std::nullopt;
    }
    if (sys::writeFull(fd.get(), old.data(), old.size()) != static_cast<ssize_t>(old.size()) ||
        ::fsync(fd.get()) != 0) {
        ::unlink(pattern.c_str());
        return std::nullopt;
    }
    return std::filesystem::path(pattern);
}

// Puts the old bytes back after a failed in-place write; raises a FileError that says where
// they are when even that fails.
void restore(int fd, const std::string& old, const std::filesystem::path& file,
             const FileError& failure) {
    try {
        off_t at = 0;
        writeAll(fd, old, &at, file);
        if (::ftruncate(fd, static_cast<off_t>(old.size())) == 0 && ::fsync(fd) == 0) {
            return;
        }
    } catch (const FileError&) {
    }
    std::string message = "ファイル \"" + file.string() +
                          "\" の保存に失敗し、元の内容に戻すこともできませんでした。\n"
                          "ファイルは壊れているかもしれません。\n";
    if (const auto kept = keepOldContents(old)) {
        message += "元の内容は \"" + kept->string() + "\" に保存してあります。\n";
    } else {
        message += "元の内容を別のファイルに保存することもできませんでした。\n";
    }
    message += reasonInJapanese(failure.error());
    throw FileError(std::move(message), failure.error());
}

}  // namespace

void rewriteInPlace(int fd, std::string_view bytes, const std::filesystem::path& file) {
    const std::string old = readWhole(fd, file);
    const auto size = static_cast<off_t>(bytes.size());
    // Reserve the space first: a full disk then fails before any old byte is touched.
    if (size > static_cast<off_t>(old.size()) &&
        ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP) {
        throw FileError(file, kCannotWrite, errno);
    }
    try {
        off_t at = 0;
        writeAll(fd, bytes, &at, file);
        if (::ftruncate(fd, size) != 0 || ::fsync(fd) != 0) {
            throw FileError(file, kCannotWrite, errno);
        }
    } catch (const FileError& e) {
        restore(fd, old, file, e);
        throw;
    }
}

}  // namespace os
