/*
 * Makes a new file match an old one in group, extended attributes and mode, or narrows a file to
 * its owner. takeOverAttributes() works in that order and stops at the first failure, so a false
 * result can leave the new file partly changed.
 */
#include "core/fs/attributes.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace fs {
namespace {

// The names of fd's extended attributes; nothing when they cannot be listed.
std::optional<std::vector<std::string>> attributeNames(int fd) {
    std::vector<char> list(1024);
    for (;;) {
        const ssize_t n = ::flistxattr(fd, list.data(), list.size());
        if (n >= 0) {
            std::vector<std::string> names;
            for (std::size_t i = 0; i < static_cast<std::size_t>(n);) {
                names.emplace_back(list.data() + i);
                // The list is NUL-terminated names back to back: for "user.a" and "user.b", n is
                // 14 and i goes 0, 7, 14.
                i += names.back().size() + 1;
            }
            return names;
        }
        if (errno == ENOTSUP) {
            return std::vector<std::string>{};  // a file system without them
        }
        if (errno != ERANGE) {
            return std::nullopt;
        }
        list.resize(list.size() * 4);
    }
}

bool copyAttribute(int from, int to, const std::string& name) {
    std::vector<char> value(256);
    ssize_t n;
    while ((n = ::fgetxattr(from, name.c_str(), value.data(), value.size())) < 0) {
        if (errno != ERANGE) {
            return false;
        }
        value.resize(value.size() * 4);
    }
    return ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(n), 0) == 0;
}

bool copyAttributes(int from, int to) {
    const auto names = attributeNames(from);
    if (!names) {
        return false;
    }
    for (const std::string& name : *names) {
        if (!copyAttribute(from, to, name)) {
            return false;
        }
    }
    // Listed after the copying, so what is in this list but not in names came with the new file
    // itself and must go.
    const auto inherited = attributeNames(to);
    if (!inherited) {
        return false;
    }
    for (const std::string& name : *inherited) {
        if (std::find(names->begin(), names->end(), name) == names->end() &&
            ::fremovexattr(to, name.c_str()) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool takeOverAttributes(int from, const struct stat& old, int to) {
    struct stat now {};
    if (::fstat(to, &now) != 0) {
        return false;
    }
    // The owner id -1 leaves the owner as it is. The group comes before the mode because changing
    // it can clear the set-id bits.
    if (now.st_gid != old.st_gid && ::fchown(to, static_cast<uid_t>(-1), old.st_gid) != 0) {
        return false;
    }
    // The mode goes last, since copying an access ACL also changes the permission bits. The mask
    // drops the file type: 0100640 becomes 0640.
    return copyAttributes(from, to) && ::fchmod(to, old.st_mode & 07777) == 0;
}

bool makeOwnerOnly(int fd) {
    // ENODATA and ENOTSUP mean that there is no ACL to remove, so they count as success.
    if (::fremovexattr(fd, "system.posix_acl_access") != 0 && errno != ENODATA &&
        errno != ENOTSUP) {
        return false;
    }
    return ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
}

}  // namespace fs
