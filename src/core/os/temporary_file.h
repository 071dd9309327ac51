// The file that holds a save's new contents beside the old file until it takes the old
// one's place.  It is unnamed (O_TMPFILE) where the file system allows, so that it goes with
// its last descriptor; elsewhere it has a hidden name, ".norteka-" and 8 letters or digits.
// Either way the save holds it locked while it lives: a later save tells a leftover of a
// killed save (unlocked) from one being written.
#pragma once

#include "core/os/file_handle.h"

#include <filesystem>
#include <string>

namespace os {

class TemporaryFile {
  public:
    TemporaryFile() = default;
    ~TemporaryFile();  // a named file not put in place goes too
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Makes the file, owner-only, in the folder open as dir (folder: its path).  False, with
    // errno set, when the folder takes no new file; then nothing is left behind.
    bool create(int dir, const std::filesystem::path& folder);
    // Takes the file away again.
    void discard();

    int fd() const { return fd_.get(); }

    // Puts the (complete, synced) file in the place of the file called name in the folder.
    // Should that fail, the file is removed; where even that is refused, it is emptied and
    // the FileError for file says where it stays.
    void replace(const std::string& name, const std::filesystem::path& file);

  private:
    bool createNamed();
    // Removes the named file, or empties it where the folder keeps it; then returns a
    // sentence that names it.
    std::string abandon();

    int dir_ = -1;
    std::filesystem::path folder_;
    FileHandle fd_;
    std::string name_;  // its name in the folder, while it has one
};

// Removes from the folder open as dir the user's own leftovers of killed saves: regular
// files with the hidden names of TemporaryFile that no save holds locked.  Does nothing
// where the folder cannot be listed.
void removeLeftovers(int dir);

}  // namespace os
