// The file that holds a save's new contents beside the old file until it takes the old
// one's place.  It is unnamed (O_TMPFILE) where the file system allows, so that it goes with
// its last descriptor; elsewhere it has a hidden name: ".norteka-", 24 random hexadecimal
// digits, "-" and 12 more made from them with SHA-256, a name only this program makes.
// Either way the save holds it locked while it lives: a later save tells a leftover of a
// killed save (unlocked) from one being written.
#pragma once

#include "core/fs/file_handle.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace fs {

class TemporaryFile {
  public:
    TemporaryFile() = default;
    ~TemporaryFile();  // a named file not put in place goes too
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Makes the file, owner-only, in the folder open as dir (folder: its path).  False, with
    // errno set, when the folder takes no new file; then nothing is left behind.
    bool create(int dir, const std::filesystem::path& folder);
    // Makes the file under its final name instead, a new file there (for a folder where no
    // file can be renamed or removed, see refusesRenames); replace then only leaves it.
    // False, with errno set, when it cannot be made.
    bool createAs(int dir, const std::filesystem::path& folder, const std::string& name);
    // Takes the file away again (a file made by createAs where the folder keeps it: emptied).
    void discard();

    int fd() const { return fd_.get(); }

    // Puts the (complete, synced) file in the place of the file called name in the folder.
    // Should that fail, the file is removed; where even that is refused, it is emptied and
    // the FileError for file says where it stays.
    void replace(const std::string& name, const std::filesystem::path& file);

  private:
    bool createNamed();
    // Removes the named file, or empties it where the folder keeps it; then returns a
    // sentence that names what stays (nothing when it went, or was gone already).
    std::string abandon();

    int dir_ = -1;
    std::filesystem::path folder_;
    FileHandle fd_;
    std::string name_;    // its name in the folder, while it has one
    bool final_ = false;  // name_ is the saved file's own (createAs)
};

// Random lowercase hexadecimal digits, two for each byte: part of a name no other file has.
std::string randomHex(std::size_t bytes);

// True when the folder open as dir takes new files but lets none in it be renamed or
// removed (the append-only attribute, chattr +a): a new file made there beside the old one
// could neither take its place nor go again.
bool refusesRenames(int dir);

// The names in the folder open as dir; none where it cannot be listed.
std::vector<std::string> namesIn(int dir);

// Opens and locks the regular file of the user's own called name in the folder open as dir,
// when no save holds it locked and it still has that name once locked: a leftover of a
// killed save, safe from every save that starts now.  An empty handle otherwise.
FileHandle takeLeftover(int dir, const std::string& name);

// Removes from the folder open as dir the user's own leftovers of killed saves: regular
// files with the hidden names of TemporaryFile (their check part right) that no save holds
// locked.  Does nothing where the folder cannot be listed.
void removeLeftovers(int dir);

}  // namespace fs
