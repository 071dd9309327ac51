// The desktop's GTK file dialog, which Qt's GTK platform theme shows in place of Qt's own.
// The program does not link GTK: these reach the GTK that the theme has already loaded into
// the process, and do nothing when it has not.
#pragma once

namespace qt::gtk {

// True when a GTK file dialog exists now.  Qt's GTK platform theme makes GTK's dialog as
// soon as a QFileDialog that will show it is made, and drops it when that QFileDialog turns
// to Qt's own dialog (DontUseNativeDialog) or goes: while one QFileDialog is being prepared,
// this tells whether it is GTK's.  GTK loaded into the process without the theme (by some
// library) makes no such dialog, and Qt shows its own.
bool fileDialogIsGtk();

// Turns off the desktop's list of recent files for this process: GTK's dialog adds every file
// chosen in it to ~/.local/share/recently-used.xbel, which every program shows.
void keepNoRecentFiles();

// Keeps the name field of every GTK file dialog made so far to what the program or the user
// put there.  Left alone, the field completes itself when the folder's listing arrives while
// it has the focus: with an empty field and one file that the filter shows, it fills in that
// file's name, and Return then chooses an existing file the user never picked.  Completion
// the user asks for (Tab, the suggestions list) is unchanged.
void keepNameAsTyped();

}  // namespace qt::gtk
