#include "core/os/program_folder.h"

#include "core/os/file_error.h"
#include "core/os/safe_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace os {
namespace {

constexpr const char* kFolderName = "norteka";

bool isAbsolutePath(const char* text) {
    return text != nullptr && text[0] == '/';
}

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
        throw FileError(folder, "を作成できません。", ENOTDIR);
    }
    throw FileError(folder, "を作成できません。", error);
}

}  // namespace

FolderKind chooseFolderKind(const ExecutableFolderAccess& access) {
    // A folder of the user's own is theirs whatever it holds: a key file they protected shows
    // its errors, a missing one means that no password can be stored there.
    if (access.folderWritable || access.keyFile == KeyFileAccess::ReadWrite) {
        return FolderKind::Portable;
    }
    return FolderKind::PerUser;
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

ExecutableFolderAccess inspectExecutableFolder(const std::filesystem::path& folder) {
    ExecutableFolderAccess access;
    access.folderWritable = ::access(folder.c_str(), W_OK | X_OK) == 0;
    const auto keyFile = folder / kKeyFileName;
    if (isRegularFile(keyFile)) {
        access.keyFile = ::access(keyFile.c_str(), R_OK | W_OK) == 0 ? KeyFileAccess::ReadWrite
                                                                     : KeyFileAccess::Restricted;
    }
    return access;
}

void preparePerUserFolder(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (partial != partial.root_path()) {
            makeFolder(partial);
        }
    }
    const auto keyFile = folder / kKeyFileName;
    const FileHandle fd(
        ::open(keyFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        if (errno == EEXIST) {
            return;  // the user's key file, possibly holding their password
        }
        throw FileError(keyFile, "を作成できません。", errno);
    }
    if (::fchmod(fd.get(), 0600) != 0) {
        throw FileError(keyFile, "を作成できません。", errno);
    }
}

std::filesystem::path chooseProgramFolder(const std::filesystem::path& executableFolder) {
    if (chooseFolderKind(inspectExecutableFolder(executableFolder)) == FolderKind::Portable) {
        return executableFolder;
    }
    const char* home = std::getenv("HOME");
    if (!isAbsolutePath(home)) {
        const passwd* entry = ::getpwuid(::getuid());
        home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    const auto folder = perUserFolder(std::getenv("XDG_DATA_HOME"), home);
    if (!folder) {
        return executableFolder;
    }
    preparePerUserFolder(*folder);
    return *folder;
}

}  // namespace os
