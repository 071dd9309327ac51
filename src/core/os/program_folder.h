// Which folder serves as the program folder: the key file lives there and the file dialogs
// start there.  A copy of the program in a folder of the user's own keeps everything beside
// the executable (a portable folder); a copy installed for everyone by the administrator
// gives each user a folder of their own.  Plain C++.
#pragma once

#include <filesystem>
#include <optional>

namespace os {

// The key file's name, in whichever folder is the program folder.
inline constexpr const char* kKeyFileName = "key.mkf";

// What the user may do with the key file beside the executable.
enum class KeyFileAccess {
    Missing,     // no key file there (a folder of that name does not count)
    ReadWrite,   // the user may read and rewrite it
    Restricted,  // there, but the user may not both read and rewrite it
};

struct ExecutableFolderAccess {
    bool folderWritable = false;  // the user may create files in the executable's folder
    KeyFileAccess keyFile = KeyFileAccess::Missing;
};

enum class FolderKind { Portable, PerUser };

// The executable's folder is the program folder when the user may write there (a portable
// folder), or when the key file there is theirs to rewrite.  Anything else (an install of the
// administrator's, with or without a key file) gets the per-user folder.
FolderKind chooseFolderKind(const ExecutableFolderAccess& access);

// The per-user folder: $XDG_DATA_HOME/norteka when XDG_DATA_HOME is an absolute path,
// otherwise $HOME/.local/share/norteka; nothing when the home folder is not known either.
std::optional<std::filesystem::path> perUserFolder(const char* xdgDataHome, const char* home);

// Looks at the executable's folder and its key file with the user's own permissions.
ExecutableFolderAccess inspectExecutableFolder(const std::filesystem::path& folder);

// Makes the per-user folder, and any missing folder above it, owner-only (0700), and puts an
// empty owner-only (0600) key file there when none is there yet.  An existing folder or key
// file is left as it is.  Raises FileError.
void preparePerUserFolder(const std::filesystem::path& folder);

// The program folder for an executable in executableFolder: the executable's folder itself,
// or the per-user folder of the environment's XDG_DATA_HOME and HOME, made ready for use.
// Raises FileError when the per-user folder cannot be made.
std::filesystem::path chooseProgramFolder(const std::filesystem::path& executableFolder);

}  // namespace os
