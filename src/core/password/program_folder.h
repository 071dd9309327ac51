// Which folder serves as the program folder: the key file lives there and the file dialogs
// start there.  Plain C++.  This is the one place that says what the choice guarantees:
//
// - No other user has a hand in the program folder, so none can choose the password that
//   opens the program.  The executable's folder is the program folder only when the key file
//   there, each link and folder on the way to it and the executable's folder itself are the
//   user's or root's and no other user may change them; a key file beside the executable that
//   another user has, links to or may change makes the per-user folder the program folder.
// - Otherwise the key file beside the executable decides, whatever it holds: one of the
//   user's own or one the user may read (a portable folder, an install whose key file the
//   administrator set) keeps everything beside the executable; without one, or with only
//   another user's that the user may not read (an install for everyone), each user gets a
//   folder of their own.
// - The per-user folder ($XDG_DATA_HOME/norteka or ~/.local/share/norteka) is used only when
//   it and the folder above it are the user's own and no one else may write into them; what
//   is missing is made owner-only (0700).  A missing key file there is made empty and
//   owner-only (0600), never through a link; an existing one is left as it is, but refused
//   when it is another user's or others may write it.  What is refused raises FileError, and
//   no folder is chosen.
// - The toolkit takes plugins and its qt.conf from the executable's folder only when
//   everything in it, down to kMaxToolkitDepth folders, is closed to others as the key file
//   must be; a folder too large to look at quickly counts as open.
#pragma once

#include <filesystem>
#include <optional>

namespace password {

// The key file's name, in whichever folder is the program folder.
inline constexpr const char* kKeyFileName = "key.mkf";

// What the executable's folder holds under the key file's name, as the user sees it.
struct KeyFileBesideExecutable {
    bool present = false;   // anything of that name: a file, a folder, a link (a dangling one too)
    bool usersOwn = false;  // the user owns it (the link, or what it leads to)
    bool readable = false;  // the user may read it
    // It, the links to it and the folders it is in are the user's or root's, and no other
    // user may change any of them (ownership.h): nobody else chose what it says.
    bool closedToOthers = false;
};

enum class FolderKind { Portable, PerUser };

// The executable's folder is the program folder when it holds a key file of the user's own or
// one the user may read, whatever it holds (one that cannot be read or makes no sense keeps
// the main window locked there), provided that no other user had a hand in it.  Without a key
// file there, with only another user's that the user may not read, or with one that another
// user owns, links to or may change, the per-user folder is.
FolderKind chooseFolderKind(const KeyFileBesideExecutable& keyFile);

// Looks at the key file beside the executable with the user's own permissions.
KeyFileBesideExecutable inspectExecutableFolder(const std::filesystem::path& folder);

// True when what the path names, the links on the way (which must be the user's or root's:
// link_rule.h) and the folder it ends in are the user's or root's and no other user may
// change any of them; also when the user's own links lead to nothing.  The rule for the key
// file beside the executable, and for what the toolkit takes from there.
bool isClosedToOthersOnTheWay(const std::filesystem::path& path);

// True when the toolkit may take plugins and its qt.conf from the executable's folder: the
// folder, and everything in it down to kMaxToolkitDepth folders (through the links that the
// key file's rule follows), are closed to others as the key file must be.  Qt looks there for
// plugins of every kind, in subfolders named after the kind (platforms/, styles/ …, also
// deeper ones of other programs' plugins), and for its qt.conf, which may name any plugin
// folder: whoever may put a file there runs code as the user.  A folder with more than
// kMaxToolkitEntries entries under it, or deeper folders, is taken as open: a look at it must
// cost the start-up next to nothing.
bool toolkitMayUseExecutableFolder(const std::filesystem::path& folder);
inline constexpr int kMaxToolkitDepth = 4;
inline constexpr int kMaxToolkitEntries = 512;

// Makes the per-user folder, and any missing folder above it, owner-only (0700); checks that
// the folder and the one above it ($XDG_DATA_HOME, or ~/.local/share) are the user's own and
// that no one else may write into them; then puts an empty owner-only (0600) key file there
// when none is there yet.  An existing folder or key file is left as it is, but a key file
// there that others may write is refused like such a folder.  Raises FileError, also for a
// folder that is another user's or that others may write.
void preparePerUserFolder(const std::filesystem::path& folder);

// The program folder for an executable in executableFolder: the executable's folder itself,
// or the per-user folder of the environment's XDG_DATA_HOME and HOME, made ready for use.
// Raises FileError when the per-user folder is unknown, cannot be made or is not safe to use.
std::filesystem::path chooseProgramFolder(const std::filesystem::path& executableFolder);

}  // namespace password
