// Which symbolic links the program follows where another user could lead it astray, a save
// and the key file beside the executable: the user's own and root's, in every part of the
// path.
#pragma once

#include "core/fs/file_handle.h"

#include <filesystem>
#include <string>

namespace fs {

// Where a path leads: the folder, held open, and the file's name in it.
struct ResolvedPath {
    FileHandle folder;                 // opened as a path (O_PATH)
    std::filesystem::path folderPath;  // the folder as the links led to it, for messages
    std::string name;                  // in folder: no link, or nothing yet
};

// Resolves the path of a file one part at a time, as the kernel would, but follows a symbolic
// link only where the user or root owns it (for root: root's alone).
// Anyone may put a link into a shared folder such as /tmp, or into a folder of their own on
// the way; following it would let its maker choose where the passwords go, even to a file of
// the user's own.  Each folder is held open as it is reached, so that a link put in its
// place later leads nowhere.  Raises FileError naming file: for another user's link (naming
// the link and its owner), a loop, or a part that is no folder or cannot be looked at.
ResolvedPath resolveOwnLinks(const std::filesystem::path& file);

}  // namespace fs
