// What a new file must take over from the old one it replaces, so that the user sees no
// difference but the contents.
#pragma once

#include <sys/stat.h>

namespace fs {

// Gives the file to (new, empty) the group, extended attributes (the ACL among them) and
// permission bits of the file from, whose status is old; the new file keeps no attribute it
// inherited (a folder's default ACL) that the old one lacks.  False, with errno set, when a
// new file cannot have them: then only the old file itself can take the new contents.
bool takeOverAttributes(int from, const struct stat& old, int to);

// Leaves the file open as fd for its owner's eyes alone: permission bits 0600 and no access
// ACL.  False, with errno set, when it cannot be so.
bool makeOwnerOnly(int fd);

}  // namespace fs
