#include "core/fs/safe_file.h"

#include "core/fs/attributes.h"
#include "core/fs/file_error.h"
#include "core/fs/in_place.h"
#include "core/fs/link_rule.h"
#include "core/fs/ownership.h"
#include "core/fs/recovery.h"
#include "core/fs/writing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace fs {
namespace {

[[noreturn]] void refuseNonRegular(const std::filesystem::path& file, mode_t mode) {
    if (S_ISDIR(mode)) {
        throw FileError(file, kCannotWrite, EISDIR);
    }
    throw notRegularFile(file, kCannotWrite);
}

// Whoever else owns a file could read the passwords written into it, or have planted it
// for that very purpose in a shared folder.  Root is no exception: its passwords would go to
// the file's owner just the same.
void refuseAnotherUsersFile(const std::filesystem::path& file, const struct stat& st) {
    if (st.st_uid != ::geteuid()) {
        throw FileError(file, kCannotWrite, EACCES,
                        "ほかのユーザー (" + userName(st.st_uid) +
                            ") のファイルです。自分のファイルにしか保存できません。");
    }
}

// A file with another name elsewhere is rewritten in place, and so reaches that name too: in
// a folder that others may write, that other name may be theirs, made to catch what the user
// writes (a file of the user's own linked into a shared folder).
void refuseSharedHardLink(const std::filesystem::path& file, const std::filesystem::path& folder,
                          const struct stat& folderStat) {
    throw FileError(file, kCannotWrite, EACCES,
                    "このファイルにはほかの名前 (ハードリンク) もあり、フォルダ \"" +
                        folder.string() + "\" (" + userName(folderStat.st_uid) +
                        " のフォルダ) にはほかのユーザーも書き込めるため、保存しません。");
}

// Every name of a file reaches the same contents: where the file's own permissions let
// another user read or write it, any other name of it, in whatever folder, is a way in for
// them (a link made into a shared folder, or the file moved out of one), and what is
// written in place goes there too.
void refuseHardLinkOthersMayReach(const std::filesystem::path& file) {
    throw FileError(file, kCannotWrite, EACCES,
                    "このファイルにはほかの名前 (ハードリンク) もあり、ほかのユーザーも読み書き"
                    "できるため、その名前から内容を読まれるおそれがあるので保存しません。\n"
                    "本人だけが読み書きできるようにするか (chmod go-rw \"" +
                        file.string() + "\")、別の名前で保存してください。");
}

// True when a file system is mounted on the file (a bind mount): no file can be renamed over
// it.
bool isMountPoint(int file, int folder) {
    struct statx mine {};
    struct statx above {};
    if (::statx(file, "", AT_EMPTY_PATH, STATX_MNT_ID, &mine) != 0 ||
        ::statx(folder, "", AT_EMPTY_PATH, STATX_MNT_ID, &above) != 0) {
        return false;
    }
    if ((mine.stx_mask & above.stx_mask & STATX_MNT_ID) != 0) {
        return mine.stx_mnt_id != above.stx_mnt_id;
    }
    return mine.stx_dev_major != above.stx_dev_major || mine.stx_dev_minor != above.stx_dev_minor;
}

}  // namespace

AtomicWriter::AtomicWriter(const std::filesystem::path& file, mode_t newFileMode,
                           std::chrono::milliseconds lockWait, Permissions permissions)
    : file_(file), permissions_(permissions) {
    ResolvedPath target = resolveOwnLinks(file);
    folder_ = std::move(target.folderPath);
    name_ = std::move(target.name);
    if (name_.empty() || name_ == "." || name_ == "..") {
        throw FileError(file, kCannotWrite, EISDIR);
    }
    LockedFile existing = openLocked(
        target.folder.get(), name_, O_RDWR | O_NOFOLLOW, Lock::Exclusive,
        [&](const struct stat& st) { refuseAnotherUsersFile(file, st); }, lockWait);
    if (!existing.fd.isOpen() && existing.error == 0) {
        refuseNonRegular(file, existing.st.st_mode);
    }
    if (!existing.fd.isOpen() && existing.error != ENOENT) {
        throw FileError(file, kCannotWrite, existing.error, lockFailureReason(existing.error));
    }
    lock_ = std::move(existing.lock);
    target_ = std::move(existing.fd);
    dir_ = FileHandle(::openat(target.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir_.isOpen()) {
        if (errno != EACCES) {
            throw FileError(file, kCannotWrite, errno);
        }
        // A folder the user may add to but not list: enough to save, only not to sync it.
        dir_ = std::move(target.folder);
    }
    removeLeftovers(dir_.get());
    buffer_.reserve(kWriteChunk);
    if (!target_.isOpen()) {
        createNewFile(permissions_ == Permissions::OwnerOnly ? S_IRUSR | S_IWUSR : newFileMode);
        return;  // strategy_ stays Replace
    }
    strategy_ = chooseStrategy(existing.st);
}

// A new file is written under a temporary name and gets its own only once it is whole; in a
// folder where no file can be renamed or removed, that name could never go again, so the new
// file is written under its own name from the start.
void AtomicWriter::createNewFile(mode_t mode) {
    const bool made = refusesRenames(dir_.get()) ? temp_.createAs(dir_.get(), folder_, name_)
                                                 : temp_.create(dir_.get(), folder_);
    if (!made || ::fchmod(temp_.fd(), mode) != 0) {
        throw FileError(file_, kCannotWrite, errno);
    }
}

// A new file in the old one's place would split hard links, cannot be renamed over a mount
// point, and could neither take the old one's place nor go again in a folder that refuses
// renames and removals; a folder that takes no new file, or a file whose group and
// attributes a new file cannot have, leaves only the old file itself to write.  A file with
// several names is written only where no other user chose the name saved to, nor can read
// or write the file through any of its names.
AtomicWriter::Strategy AtomicWriter::chooseStrategy(const struct stat& old) {
    if (old.st_nlink > 1) {
        struct stat folder {};
        if (::fstat(dir_.get(), &folder) != 0 || !isClosedToOthers(folder)) {
            refuseSharedHardLink(file_, folder_, folder);
        }
        if (othersMayReadOrWrite(target_.get(), old)) {
            refuseHardLinkOthersMayReach(file_);
        }
        return Strategy::InPlace;
    }
    if (isMountPoint(target_.get(), dir_.get()) || refusesRenames(dir_.get())) {
        return Strategy::InPlace;
    }
    if (!temp_.create(dir_.get(), folder_)) {
        return Strategy::InPlace;
    }
    if (!takeOverAttributes(target_.get(), old, temp_.fd())) {
        temp_.discard();
        return Strategy::InPlace;
    }
    // Still empty: nothing has been written to it yet.
    if (permissions_ == Permissions::OwnerOnly && !makeOwnerOnly(temp_.fd())) {
        throw FileError(file_, kCannotWrite, errno);
    }
    return Strategy::Replace;
}

AtomicWriter::~AtomicWriter() = default;  // temp_ takes an unfinished new file away

void AtomicWriter::write(std::string_view bytes) {
    if (strategy_ == Strategy::InPlace) {
        buffer_.append(bytes);  // the file is touched only once the whole is known
        return;
    }
    if (buffer_.size() + bytes.size() > kWriteChunk) {
        flush();
    }
    if (bytes.size() >= kWriteChunk) {
        writeAll(temp_.fd(), bytes, nullptr, file_);  // large pieces go straight to the file
        return;
    }
    buffer_.append(bytes);
}

void AtomicWriter::flush() {
    writeAll(temp_.fd(), buffer_, nullptr, file_);
    buffer_.clear();
}

void AtomicWriter::commit() {
    // What a killed in-place save of this same file kept goes back (or goes) first, so that
    // the save starts from whole contents, and a failure leaves those.
    if (target_.isOpen()) {
        recoverInterruptedSaveOf(target_.get(), file_);
    }
    switch (strategy_) {
        case Strategy::Replace:
            commitReplacement();
            break;
        case Strategy::InPlace:
            commitInPlace();
            break;
    }
}

void AtomicWriter::commitReplacement() {
    flush();
    if (::fsync(temp_.fd()) != 0) {
        throw FileError(file_, kCannotWrite, errno);
    }
    temp_.replace(name_, file_);
    // The data is safe; a failed close or folder sync changes nothing of that.
    temp_.discard();
    ::fsync(dir_.get());
}

void AtomicWriter::commitInPlace() {
    // Before any of its bytes changes.
    if (permissions_ == Permissions::OwnerOnly && !makeOwnerOnly(target_.get())) {
        throw FileError(file_, kCannotWrite, errno);
    }
    // Its path from the root, where the next start of the program finds it again.
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::canonical(folder_, ec);
    if (ec) {
        folder = std::filesystem::absolute(folder_, ec);
    }
    rewriteInPlace(target_.get(), buffer_, folder / name_, file_);
}

}  // namespace fs
