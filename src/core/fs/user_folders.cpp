#include "core/fs/user_folders.h"

#include "core/fs/file_error.h"
#include "core/fs/ownership.h"
#include "core/text/program_name.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace fs {
namespace {

constexpr std::string_view kFolderName = text::kProgramId;

bool isAbsolutePath(const char* text) {
    return text != nullptr && text[0] == '/';
}

// A folder in the per-user folder, as recoveryFolder says.
std::optional<std::filesystem::path> perUserSubfolder(const char* name, bool make) {
    const auto perUser = perUserFolderOfTheEnvironment();
    if (!perUser) {
        if (!make) {
            return std::nullopt;
        }
        throw FileError(
            "ユーザーごとのフォルダが決まりません。\nホームフォルダ (環境変数 HOME) "
            "が分かりません。",
            ENOENT);
    }
    const auto folder = *perUser / name;
    struct stat st {};
    if (!make && ::lstat(folder.c_str(), &st) != 0 && errno == ENOENT) {
        return std::nullopt;
    }
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (partial == partial.root_path()) {
            continue;
        }
        if (partial == *perUser) {
            requireFolderOfTheUser(perUser->parent_path());  // before anything goes into it
        }
        if (make) {
            makeFolder(partial);
        }
    }
    requireFolderOfTheUser(*perUser);
    requireFolderOfTheUser(folder);
    return folder;
}

}  // namespace

// Creates one folder owner-only; an existing folder is fine as it is.
void makeFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) {
        return;
    }
    const int error = errno;
    struct stat st {};
    if (error == EEXIST && ::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return;
        }
        throw FileError(folder, kCannotCreate, ENOTDIR);
    }
    throw FileError(folder, kCannotCreate, error);
}

// Raises FileError unless the folder is the user's own and no one else may write into it:
// another user could otherwise put a key file of their choosing there.
void requireFolderOfTheUser(const std::filesystem::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        throw FileError(folder, "を使えません。", errno);
    }
    const std::string shown = "フォルダ \"" + folder.string() + "\" は、";
    if (st.st_uid != ::geteuid()) {
        throw FileError(shown +
                            "ほかのユーザーのものなので、キーファイルを置くフォルダには使えま"
                            "せん。\n自分のフォルダを使うように、環境変数 XDG_DATA_HOME か "
                            "HOME を直してから起動し直してください。",
                        EPERM);
    }
    if (othersMayWrite(st)) {
        throw FileError(shown +
                            "ほかのユーザーも書き込めるので、キーファイルを置くフォルダには"
                            "使えません。\n本人だけが書き込めるようにしてから (chmod go-w \"" +
                            folder.string() + "\")、起動し直してください。",
                        EPERM);
    }
}

// The per-user folder of the environment's XDG_DATA_HOME and HOME, or of the account's home
// folder where HOME is not set.
std::optional<std::filesystem::path> perUserFolderOfTheEnvironment() {
    const char* home = std::getenv("HOME");
    if (!isAbsolutePath(home)) {
        const passwd* entry = ::getpwuid(::getuid());
        home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    return perUserFolder(std::getenv("XDG_DATA_HOME"), home);
}

std::optional<std::filesystem::path> perUserFolder(const char* xdgDataHome, const char* home) {
    // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
    if (isAbsolutePath(xdgDataHome)) {
        return std::filesystem::path(xdgDataHome) / kFolderName;
    }
    if (isAbsolutePath(home)) {
        return std::filesystem::path(home) / ".local" / "share" / kFolderName;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> recoveryFolder(bool make) {
    return perUserSubfolder("recovery", make);
}

std::optional<std::filesystem::path> lockFolder() {
    // The session's own runtime folder, where it is one of the user's that no one else may
    // write (as the base directory rules want it: 0700), keeps the home folder untouched.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); isAbsolutePath(runtime)) {
        struct stat st {};
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            !othersMayWrite(st)) {
            const auto folder = std::filesystem::path(runtime) / kFolderName;
            struct stat made {};
            if ((::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) &&
                ::lstat(folder.c_str(), &made) == 0 && S_ISDIR(made.st_mode) &&
                made.st_uid == ::geteuid() && (made.st_mode & 077) == 0) {
                return folder;
            }
            return std::nullopt;
        }
    }
    try {
        return perUserSubfolder("locks", true);
    } catch (const FileError&) {
        return std::nullopt;
    }
}

}  // namespace fs
