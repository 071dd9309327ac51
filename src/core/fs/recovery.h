// The old contents of a file that a save rewrites in place, kept on disk until the new ones
// are whole, so that a save killed in the middle costs nothing: the next start of the
// program, or the next save of that file, puts them back or clears them away.  This is the
// one place that says what the recovery guarantees:
//
// - No byte of a file is rewritten in place before its old bytes are kept whole: written and
//   synced, named in the recovery folder and that folder synced (KeptContents).  Old bytes
//   that cannot be kept so refuse the save, the file untouched.
// - Kept contents go back only into the very file they were kept from: the same device, inode
//   and birth time, at the recorded path at the start, or the file being saved.  They are
//   written back only when that file holds neither its new nor its old contents whole (a torn
//   write); otherwise they only go.  A file that is gone or is another file now gets nothing,
//   and the kept contents stay, the start saying where they are.
// - Only kept contents whose record checks (SHA-256 over the old bytes and over the record)
//   are used; damaged ones are never written anywhere, and stay, the start saying so.  Kept
//   contents that a running save holds are left alone.
// - Nothing is taken from a recovery folder that is not the user's own and closed to others
//   (user_folders.h): another user cannot plant contents that the program writes back.
#pragma once

#include "core/fs/file_handle.h"
#include "core/fs/temporary_file.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace fs {

// One file's old contents, kept for one in-place save in the recovery folder (see
// recoveryFolder in user_folders.h), in an owner-only file "kept-<device>-<inode>-<random
// hex>.txt".  It holds the old bytes, then the byte 0x1A, which ends the data of a record
// file (and of a key file) for their readers, so that the program's Open reads it as the
// old file; after that a trailer: the saved file's device, inode and birth time, its path,
// the old size, SHA-256 of the new and of the old contents, a SHA-256 of all these, and the
// old size again, which tells where the trailer starts.  It gets its name only once written and
// synced, and the folder is synced after.  The save holds it locked while it lives, so that no
// other copy of the program takes it for the leftover of a killed save.
class KeptContents {
  public:
    // Keeps old, what the file open as fd (at path, absolute, links followed) holds before
    // fresh is written over it.  Raises FileError naming file when they cannot be kept;
    // nothing else is touched then.
    KeptContents(int fd, const std::filesystem::path& path, std::string_view old,
                 std::string_view fresh, const std::filesystem::path& file);
    ~KeptContents();  // what was not dropped stays, for the next start
    KeptContents(const KeptContents&) = delete;
    KeptContents& operator=(const KeptContents&) = delete;

    // The file holds whole contents again (the new ones, or the old ones put back): the
    // kept ones go.
    void drop();

    // The kept file, for a message.
    std::filesystem::path where() const { return folder_ / name_; }

  private:
    std::filesystem::path folder_;
    FileHandle dir_;
    TemporaryFile file_;  // written, then named name_; its descriptor holds the lock
    std::string name_;
};

// What the start of the program did with the kept contents of saves killed in the middle.
struct RecoveryReport {
    std::string text;      // one Japanese sentence or more for each kept file, naming the file
    bool warning = false;  // something is left for the user: kept contents that could not go
                           // back, or a recovery folder that cannot be used
};

// At start-up: for each kept contents in the recovery folder that no running save holds,
// when the file at the recorded path is still the same file (device, inode, birth time), the
// kept contents go if it holds the new contents (the save was done, only the clean-up was
// lost) or the old ones, and are written back in place first (the same file, its links kept)
// if it holds anything else (a torn write).  When the file is gone or is another file now,
// the kept contents stay and the report says where they are.  Also clears away the leftovers
// of kept contents never finished.  Makes nothing where there is no recovery folder.
RecoveryReport recoverInterruptedSaves();

// Before a save of the file open (and locked) as fd: kept contents of that same file, left by
// a killed save, are settled as above, so that the save starts from whole contents.  Raises
// FileError naming file when the old bytes cannot be written back.
void recoverInterruptedSaveOf(int fd, const std::filesystem::path& file);

}  // namespace fs
