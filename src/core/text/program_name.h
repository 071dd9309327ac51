// The program's name, in each of its spellings, for every layer.  Plain C++.
//
// Names that files on disk already carry are not spelled from these: a new name of the
// program must not make it miss its own files (the hidden names of a save, ".norteka-";
// the recovery folder's mark; the record bytes' key of a KeePass export).
#pragma once

#include <string_view>

namespace text {

// As its users read it: the title bar of a window without a caption, the About box, the group
// (and KeePass database) that an export writes.
inline constexpr std::string_view kProgramName = "ノルテカ";

// As the desktop and the file system know it: the X11 window class and the Wayland
// application id (and so its desktop entry, norteka.desktop), the per-user folder
// ($XDG_DATA_HOME/norteka) and its folder for locks, the generator a KeePass export names.
inline constexpr std::string_view kProgramId = "norteka";

// The application title: the caption of the error box and of the program's notices, the
// name of its task-bar entry.
inline constexpr std::string_view kApplicationTitle = "ノルテカ v0.1";

// The main window's caption.
inline constexpr std::string_view kMainWindowCaption = "ノルテカ version 0.1";

static_assert(kApplicationTitle.starts_with(kProgramName) &&
              kMainWindowCaption.starts_with(kProgramName));

}  // namespace text
