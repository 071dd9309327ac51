// Whose a file or folder is, and whether anyone but the user may change it: what decides
// which links a save follows, which folder may hold the key file and where a file with
// several names may be rewritten.  "The user" is the process's effective user.  Plain POSIX.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace fs {

// The login name of a user, or "uid N" where the number has no account.
std::string userName(uid_t uid);

// True for the owners the user relies on: the user, and root, who may change any file anyway
// (and owns the system's own links, such as /lib).
bool isTrustedOwner(uid_t owner);

// True when an account other than the user (and root) has the group: as its primary group or
// as a member named in the group file.
bool groupHasOtherAccounts(gid_t gid);

// True when a user other than the owner may write it: everyone's write bit, or the group's
// where an account other than the user has that group.
bool othersMayWrite(const struct stat& st);

// True when a user other than the owner may read or write the regular file open as fd,
// whose status is st: everyone's read or write bit; the group's where an account other than
// the user has that group, or where an ACL names more users or groups (its mask then stands
// in the group's bits).
bool othersMayReadOrWrite(int fd, const struct stat& st);

// True for a folder that only the user (and root) may change: the user's or root's, and no
// one else may write into it.
bool isClosedToOthers(const struct stat& folder);

}  // namespace fs
