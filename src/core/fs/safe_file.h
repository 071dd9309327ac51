// Plain POSIX file access for the record and key files: files closed by their owner object
// (file_handle.h), read under a lock (reading.h), every error raised as a FileError, and a
// save that never destroys the old file (AtomicWriter below says exactly what it promises).
#pragma once

#include "core/fs/file_handle.h"
#include "core/fs/locking.h"
#include "core/fs/reading.h"
#include "core/fs/temporary_file.h"

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace fs {

// Gives a file new contents so that a failed save never costs the old ones.  This is the
// one place that says what a save guarantees:
//
// - A symbolic link, in the last part of the path or in any folder on the way, is followed
//   and stays a link, but only a link of the user's own or root's (for root: root's alone).
//   Another user's link, in a shared folder or anywhere, is refused with a FileError that
//   names the link and its owner, and nothing is written.  Each folder is held open once
//   reached, so that a link put in its place meanwhile leads nowhere (link_rule.h).
// - An existing target must be a regular file of the user's own that the user may write.
//   A file of another user is refused with a FileError that names that user, for root too;
//   the owner is checked on the very file that would be written, so a file swapped in at
//   the last moment is refused too.  A file without write permission, a FIFO, a device or a
//   folder is refused and left alone.
// - Only the user's own programs can hold up a save.  The writer holds the user's exclusive
//   lock for the existing file (locking.h: a lock file in the user's owner-only lock folder,
//   named after the file's device and inode, which no other user can open; readers take it
//   shared, see openForReading) from the start to the end of the save, waiting up to
//   kLockWait for another copy of the program to let go (or lockWait, where the caller gives
//   another); a file still held then is refused with a FileError saying that another copy
//   of this program is using it.  A lock that anyone holds on the file itself is no matter:
//   the save puts a new file in its place.
// - Usually the file is replaced: the new contents go to a new file in the same folder,
//   every write and the final sync are checked, and only then is the new file renamed over
//   the old one, under a hidden name for the instant before (".norteka-", 24 random
//   hexadecimal digits, "-" and 12 more made from them with SHA-256, whatever the file's own
//   name).  It takes the old file's permission bits, group, ACL and extended attributes.  A
//   failure at any step leaves the old file as it was and nothing beside it.  Should the
//   folder refuse even to remove the new file again, that file is emptied and the FileError
//   names it.
// - A folder that takes new files but lets none be renamed or removed (the append-only
//   attribute, chattr +a, looked at before anything is made there) gets no new file beside
//   the old one, which could never go again: an existing file is rewritten in place (below),
//   a new file is written under its own name from the start.  A failure then leaves the old
//   file as below, or the new file empty under its name (the folder keeps it); a crash, the
//   new file partly written.
// - A crash: where the file system has unnamed files (O_TMPFILE: ext4, XFS, Btrfs, tmpfs),
//   the new file has no name while it is written, and a crash leaves nothing behind but in
//   the instant between naming and renaming.  Elsewhere (FUSE file systems, vfat) it has
//   its hidden name all along, and a crash meanwhile leaves it behind, holding the new
//   contents, until the next save into that folder removes it: a save holds its new file
//   locked, and removes only unlocked files of the user's own whose names carry the right
//   check part, never one that a person or another program named.
// - A file with more than one hard link, a file mounted on its name (a bind mount), a file
//   in a folder that takes no new file or refuses renames, or one whose attributes cannot be
//   carried over to a new file is rewritten in place, so that it stays the same file.  A
//   file with more than one hard link is written only in a folder that no other user may
//   write (ownership.h's isClosedToOthers), and refused elsewhere: its other name may be
//   another user's, made to catch what the user writes.  It is written only when its own
//   permission bits and ACL let no other user read or write it (othersMayReadOrWrite) too:
//   every name reaches the same file, and its other names may be in any folder, a shared
//   one among them; one that others may read or write is refused with a FileError saying
//   that it has another name through which others may read it, and left alone (never split
//   from its other names by a rename either).  The space for the new bytes is
//   reserved first; then the old bytes are kept, in memory and on disk: in an owner-only file
//   of the user's recovery folder ($XDG_DATA_HOME/norteka/recovery or
//   ~/.local/share/norteka/recovery, made 0700; used only when it and the folders above it
//   are the user's own and closed to others), written and synced, its folder synced too
//   (recovery.h).  Old bytes that cannot be kept so refuse the save with a FileError, the
//   file left alone.  On a failure the old bytes are written back and the kept file goes;
//   should even that fail, the FileError says that the file may be damaged and names the
//   kept file.
// - A crash, a kill or a power loss in the middle of an in-place write leaves the file
//   partly written, but its old bytes kept: the next start of the program puts them back
//   into the same file (its links kept) and says so, or only clears the kept file away
//   where the file holds the new or the old contents whole; the next save of that same file
//   does the same before it writes.  Where the file is gone from its path or another file
//   stands there, the kept file stays and the start says where it is (the program's Open
//   reads it as the old file).
// - A new file is created with newFileMode.  With Permissions::OwnerOnly (an export: every
//   password in clear text), the file ends owner-only (0600, no ACL) whatever it was, an
//   existing file too: the new file is made so before its first byte is written (it never
//   takes the old file's bits and ACL), and a file rewritten in place is made so before its
//   first byte changes.
enum class Permissions {
    Kept,       // an existing file keeps its permission bits and ACL
    OwnerOnly,  // the file ends its owner's alone (0600, no ACL)
};

class AtomicWriter {
  public:
    AtomicWriter(const std::filesystem::path& file, mode_t newFileMode,
                 std::chrono::milliseconds lockWait = kLockWait,
                 Permissions permissions = Permissions::Kept);
    ~AtomicWriter();
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;

    void write(std::string_view bytes);  // buffered
    void commit();                       // write, sync, replace or rewrite; raises FileError

  private:
    enum class Strategy {
        Replace,  // a new file renamed over the old one (temp_)
        InPlace,  // the old file rewritten (target_), all of the new contents in buffer_
    };

    void createNewFile(mode_t mode);
    Strategy chooseStrategy(const struct stat& old);
    void flush();
    void commitReplacement();
    void commitInPlace();

    std::filesystem::path file_;  // as the user named it, for messages
    std::filesystem::path folder_;
    std::string name_;    // the file's name in folder_, after links
    FileHandle dir_;      // folder_
    CopyLock lock_;       // target_'s, against the user's other copies of the program
    FileHandle target_;   // the existing file; empty for a new file
    TemporaryFile temp_;  // the new contents, when replacing
    std::string buffer_;  // waiting for temp_; all of the new contents when in place
    Strategy strategy_ = Strategy::Replace;
    Permissions permissions_;
};

}  // namespace fs
