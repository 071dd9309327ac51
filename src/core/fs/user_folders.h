// The folders of the user's own that the file code keeps things in: the per-user folder
// (where, without a portable program folder, the key file lives too) and, in it or in the
// session's runtime folder, the recovery and lock folders.  Each is made owner-only where
// missing and used only while it and the folder above it are the user's own and closed to
// others.  Plain C++.
#pragma once

#include <filesystem>
#include <optional>

namespace fs {

// The per-user folder: $XDG_DATA_HOME/norteka when XDG_DATA_HOME is an absolute path,
// otherwise $HOME/.local/share/norteka; nothing when the home folder is not known either.
std::optional<std::filesystem::path> perUserFolder(const char* xdgDataHome, const char* home);

// perUserFolder of the environment's XDG_DATA_HOME and HOME, or of the account's home folder
// where HOME is not set.
std::optional<std::filesystem::path> perUserFolderOfTheEnvironment();

// Creates one folder owner-only (0700); an existing folder is fine as it is.  Raises
// FileError, also when something else stands at its name.
void makeFolder(const std::filesystem::path& folder);

// Raises FileError unless the folder is the user's own and no one else may write into it:
// another user could otherwise put files of their choosing there (a key file, a recovery
// copy).
void requireFolderOfTheUser(const std::filesystem::path& folder);

// The folder where a save that rewrites a file in place keeps the file's old contents until
// the new ones are whole (recovery.h): "recovery" in the per-user folder of the environment's
// XDG_DATA_HOME and HOME.  With make, it is made owner-only (0700) where missing, with the
// folders above it; without, nothing when it is not there (or the home folder is unknown).
// Either way it, the per-user folder and the folder above that must be the user's own and
// closed to others, as for the key file.  Raises FileError otherwise, or when it cannot be
// made.
std::optional<std::filesystem::path> recoveryFolder(bool make);

// The folder of the locks that keep the user's own copies of the program apart (locking.h),
// owner-only (0700) and the user's own: "norteka" in $XDG_RUNTIME_DIR where that is a folder
// of the user's that no one else may write; otherwise "locks" in the per-user folder of the
// environment's XDG_DATA_HOME and HOME, made where missing with the folders above it and
// checked like the recovery folder.  Nothing when it cannot be made or is not safe to use
// (then the copies are not kept apart, and nobody else can hold them up either).
std::optional<std::filesystem::path> lockFolder();

}  // namespace fs
