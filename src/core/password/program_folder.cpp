#include "core/password/program_folder.h"

#include "core/fs/file_error.h"
#include "core/fs/file_handle.h"
#include "core/fs/link_rule.h"
#include "core/fs/ownership.h"
#include "core/fs/user_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace password {
namespace {

using fs::FileError;
using fs::FileHandle;
using fs::isClosedToOthers;
using fs::isTrustedOwner;
using fs::kCannotCreate;
using fs::othersMayWrite;
using fs::ResolvedPath;
using fs::resolveOwnLinks;

// Raises FileError when others may write the key file that is already in the per-user
// folder: they could set the password that opens the program.  What cannot be looked at is
// the reader's to report.
void requireKeyFileOfTheUser(const std::filesystem::path& keyFile) {
    struct stat st {};
    if (::lstat(keyFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return;
    }
    if (!isTrustedOwner(st.st_uid) || othersMayWrite(st)) {
        throw FileError("キーファイル \"" + keyFile.string() +
                            "\" は、ほかのユーザーも書き込めるので使えません。\n本人だけが書き込"
                            "めるようにしてから (chmod go-w \"" +
                            keyFile.string() + "\")、起動し直してください。",
                        EPERM);
    }
}

// True when everything in the folder (itself closed to others), down to kMaxToolkitDepth
// folders, is closed to others; entriesLeft counts down what may still be looked at.
bool holdsNothingOfOthers(const std::filesystem::path& folder, int depth, int& entriesLeft) {
    const std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(folder.c_str()), ::closedir);
    if (!entries) {
        return false;  // what the user cannot list, someone else may have filled
    }
    errno = 0;
    while (const dirent* entry = ::readdir(entries.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (--entriesLeft < 0) {
            return false;
        }
        const auto path = folder / name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            return false;
        }
        if (S_ISLNK(st.st_mode)) {
            // The link's own, the links after it and what they lead to, as for the key file.
            if (!isClosedToOthersOnTheWay(path)) {
                return false;
            }
            if (::stat(path.c_str(), &st) != 0) {
                continue;  // a link of the user's own to nothing
            }
        } else if (!isTrustedOwner(st.st_uid) || othersMayWrite(st)) {
            return false;
        }
        if (S_ISDIR(st.st_mode) &&
            (depth >= kMaxToolkitDepth || !holdsNothingOfOthers(path, depth + 1, entriesLeft))) {
            return false;
        }
        errno = 0;
    }
    return errno == 0;
}

}  // namespace

FolderKind chooseFolderKind(const KeyFileBesideExecutable& keyFile) {
    if (keyFile.present && keyFile.closedToOthers && (keyFile.usersOwn || keyFile.readable)) {
        return FolderKind::Portable;
    }
    return FolderKind::PerUser;
}

KeyFileBesideExecutable inspectExecutableFolder(const std::filesystem::path& folder) {
    KeyFileBesideExecutable keyFile;
    const auto file = folder / kKeyFileName;
    struct stat link {};
    if (::lstat(file.c_str(), &link) != 0) {
        // Nothing there; or something the user cannot even look at, which is not theirs.
        keyFile.present = errno != ENOENT && errno != ENOTDIR;
        return keyFile;
    }
    keyFile.present = true;
    struct stat target {};
    const bool reached = ::stat(file.c_str(), &target) == 0;
    keyFile.usersOwn = link.st_uid == ::geteuid() || (reached && target.st_uid == ::geteuid());
    keyFile.readable = ::access(file.c_str(), R_OK) == 0;
    // Whoever may change the folder, the key file or a link on the way chooses the password
    // that opens the program, and which folder it saves into.
    struct stat executableFolder {};
    keyFile.closedToOthers = ::stat(folder.c_str(), &executableFolder) == 0 &&
                             isClosedToOthers(executableFolder) && isClosedToOthersOnTheWay(file);
    return keyFile;
}

bool isClosedToOthersOnTheWay(const std::filesystem::path& path) {
    try {
        const ResolvedPath at = resolveOwnLinks(path);
        struct stat folder {};
        struct stat st {};
        if (::fstat(at.folder.get(), &folder) != 0 || !isClosedToOthers(folder)) {
            return false;
        }
        if (::fstatat(at.folder.get(), at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            return isTrustedOwner(st.st_uid) && !othersMayWrite(st);
        }
        return errno == ENOENT;  // a link of the user's own to nothing
    } catch (const FileError&) {
        return false;  // a link of another user's on the way
    }
}

bool toolkitMayUseExecutableFolder(const std::filesystem::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !isClosedToOthers(st)) {
        return false;
    }
    int entriesLeft = kMaxToolkitEntries;
    return holdsNothingOfOthers(folder, 1, entriesLeft);
}

void preparePerUserFolder(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& part : folder.parent_path()) {
        partial /= part;
        if (partial != partial.root_path()) {
            fs::makeFolder(partial);
        }
    }
    // Nothing goes into a folder another user may change.
    fs::requireFolderOfTheUser(folder.parent_path());
    fs::makeFolder(folder);
    fs::requireFolderOfTheUser(folder);
    const auto keyFile = folder / kKeyFileName;
    const FileHandle fd(
        ::open(keyFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.isOpen()) {
        if (errno == EEXIST) {
            requireKeyFileOfTheUser(keyFile);
            return;  // the user's key file, possibly holding their password
        }
        throw FileError(keyFile, kCannotCreate, errno);
    }
    if (::fchmod(fd.get(), 0600) != 0) {
        throw FileError(keyFile, kCannotCreate, errno);
    }
}

std::filesystem::path chooseProgramFolder(const std::filesystem::path& executableFolder) {
    if (chooseFolderKind(inspectExecutableFolder(executableFolder)) == FolderKind::Portable) {
        return executableFolder;
    }
    const auto folder = fs::perUserFolderOfTheEnvironment();
    if (!folder) {
        throw FileError(
            "キーファイルを置くユーザーごとのフォルダが決まりません。\nホームフォルダ "
            "(環境変数 HOME) が分かりません。",
            ENOENT);
    }
    preparePerUserFolder(*folder);
    return *folder;
}

}  // namespace password
