#include "core/fs/ownership.h"

#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace fs {
namespace {

// Calls lookup(entry, buffer, size, &found) with a buffer that grows until it is large
// enough; true when the entry was found.
template <class Entry, class Lookup>
bool lookUp(Entry& entry, std::vector<char>& buffer, Lookup lookup) {
    for (buffer.resize(4096);; buffer.resize(buffer.size() * 4)) {
        Entry* found = nullptr;
        const int error = lookup(&entry, buffer.data(), buffer.size(), &found);
        if (error != ERANGE) {
            return error == 0 && found != nullptr;
        }
    }
}

}  // namespace

std::string userName(uid_t uid) {
    passwd entry{};
    std::vector<char> buffer;
    if (lookUp(entry, buffer, [&](passwd* e, char* b, std::size_t n, passwd** found) {
            return ::getpwuid_r(uid, e, b, n, found);
        })) {
        return entry.pw_name;
    }
    return "uid " + std::to_string(uid);
}

bool isTrustedOwner(uid_t owner) {
    return owner == ::geteuid() || owner == 0;
}

bool groupHasOtherAccounts(gid_t gid) {
    const uid_t me = ::geteuid();
    group g{};
    std::vector<char> buffer;
    if (lookUp(g, buffer, [&](group* e, char* b, std::size_t n, group** found) {
            return ::getgrgid_r(gid, e, b, n, found);
        })) {
        for (char** member = g.gr_mem; member != nullptr && *member != nullptr; ++member) {
            passwd account{};
            std::vector<char> accountBuffer;
            const char* name = *member;
            // A member without an account is somebody else all the same.
            if (!lookUp(account, accountBuffer,
                        [&](passwd* e, char* b, std::size_t n, passwd** found) {
                            return ::getpwnam_r(name, e, b, n, found);
                        }) ||
                (account.pw_uid != me && account.pw_uid != 0)) {
                return true;
            }
        }
    }
    // Primary groups are in the accounts, not in the group file.  Root counts for nothing
    // here: it may write anything anyway.
    bool found = false;
    ::setpwent();
    while (const passwd* account = ::getpwent()) {
        if (account->pw_gid == gid && account->pw_uid != me && account->pw_uid != 0) {
            found = true;
            break;
        }
    }
    ::endpwent();
    return found;
}

bool othersMayWrite(const struct stat& st) {
    return (st.st_mode & S_IWOTH) != 0 ||
           ((st.st_mode & S_IWGRP) != 0 && groupHasOtherAccounts(st.st_gid));
}

bool othersMayReadOrWrite(int fd, const struct stat& st) {
    if ((st.st_mode & (S_IROTH | S_IWOTH)) != 0) {
        return true;
    }
    if ((st.st_mode & (S_IRGRP | S_IWGRP)) == 0) {
        return false;
    }
    // An access ACL beyond the permission bits may name other users; one that cannot be
    // looked at counts as one that does.
    const ssize_t acl = ::fgetxattr(fd, "system.posix_acl_access", nullptr, 0);
    const bool namesOthers = acl > 0 || (acl < 0 && errno != ENODATA && errno != ENOTSUP);
    return namesOthers || groupHasOtherAccounts(st.st_gid);
}

bool isClosedToOthers(const struct stat& folder) {
    return isTrustedOwner(folder.st_uid) && !othersMayWrite(folder);
}

}  // namespace fs
