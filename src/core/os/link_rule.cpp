/*
 * Finds the file a path leads to by following its symbolic links one at a time, so that each
 * link's owner is checked before its target is used.
 */
#include "core/os/link_rule.h"

#include "core/os/file_error.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace os {
namespace {

constexpr int kMaxLinks = 40;  // as many as the kernel follows

}  // namespace

std::filesystem::path folderOf(const std::filesystem::path& file) {
    // A bare name has an empty parent path, which stat would refuse.
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

std::filesystem::path followLinks(const std::filesystem::path& file) {
    std::filesystem::path at = file;
    for (int hops = 0;; ++hops) {
        struct stat link {};
        if (::lstat(at.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            return at;  // a missing file or an error is met when the file is opened
        }
        // Tested only once another link is found: 40 links are followed, the 41st raises ELOOP.
        if (hops == kMaxLinks) {
            throw FileError(file, kCannotWrite, ELOOP);
        }
        const std::filesystem::path folder = folderOf(at);
        struct stat owner {};
        if (::stat(folder.c_str(), &owner) != 0) {
            throw FileError(file, kCannotWrite, errno);
        }
        if (link.st_uid != ::geteuid() && link.st_uid != owner.st_uid) {
            throw FileError(file, kCannotWrite, EACCES,
                            "ほかのユーザーが作ったシンボリックリンクです。");
        }
        std::error_code ec;
        const std::filesystem::path to = std::filesystem::read_symlink(at, ec);
        if (ec) {
            throw FileError(file, kCannotWrite, ec.value());
        }
        // A relative target counts from the link's own folder: /a/b pointing to c/d becomes
        // /a/c/d.
        at = to.is_absolute() ? to : folder / to;
    }
}

}  // namespace os
