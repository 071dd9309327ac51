#include "core/password/keyfile.h"

#include "core/crypto/secure_random.h"
#include "core/fs/file_error.h"
#include "core/fs/link_rule.h"
#include "core/fs/reading.h"
#include "core/fs/safe_file.h"
#include "core/fs/syscall.h"
#include "core/password/program_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace password {
namespace {

constexpr const char* kStaysLocked =
    "起動用パスワードを確かめられないため、主画面はロックしたままです。";

void enterProgramFolder(const std::filesystem::path& folder) {
    if (::chdir(folder.c_str()) != 0) {
        throw fs::FileError(folder, "に移動できません。", errno);
    }
}

// The start of the key file, as the reader found it.
struct KeyFileStart {
    Secret bytes;       // its first kKeyFileReadLimit bytes
    std::string error;  // why it is there but cannot be read, naming the file; empty if read
};

KeyFileStart cannotRead(std::string error) {
    return {{}, std::move(error)};
}

KeyFileStart cannotRead(const std::filesystem::path& shown, int error,
                        std::string_view reason = {}) {
    return cannotRead(reason.empty() ? fs::FileError(shown, fs::kCannotRead, error).what()
                                     : fs::FileError(shown, fs::kCannotRead, error, reason).what());
}

// The key file's full name as messages show it.
std::filesystem::path shownKeyFile(const std::filesystem::path& programFolder) {
    std::error_code ec;
    return std::filesystem::absolute(programFolder, ec) / password::kKeyFileName;
}

// Reads the start of the key file in the current directory.  Never raises: a key file that is
// not a regular file (a folder, a FIFO, a link to nothing) or that cannot be read comes back
// with its error.
KeyFileStart readFromCurrentFolder(const std::filesystem::path& shown,
                                   std::chrono::milliseconds lockWait) {
    const char* file = password::kKeyFileName;
    struct stat link {};
    if (::lstat(file, &link) != 0) {
        if (errno == ENOENT) {
            return {};  // no key file: no password can be set
        }
        return cannotRead(shown, errno);
    }
    struct stat target {};
    if (::stat(file, &target) != 0) {
        if (S_ISLNK(link.st_mode) && errno == ENOENT) {
            return cannotRead(shown, ENOENT, "リンク先のファイルがありません。");
        }
        return cannotRead(shown, errno);
    }
    if (S_ISDIR(target.st_mode)) {
        return cannotRead(shown, EISDIR);
    }
    if (!S_ISREG(target.st_mode)) {
        return cannotRead(shown, EINVAL, "通常のファイルではありません。");
    }
    // Only the start is read, whatever size the file states: unlike a record file, read up
    // to the size it had when opened, a key file that keeps growing still ends here, and one
    // whose stated size is 0 (the kernel's own files) still reports what reading it does.
    KeyFileStart start{Secret::zeros(kKeyFileReadLimit), {}};
    try {
        const fs::LockedFile opened = fs::openForReading(file, nullptr, lockWait);
        const ssize_t n = fs::sys::readFull(opened.fd.get(), start.bytes.data(), kKeyFileReadLimit);
        if (n < 0) {
            return cannotRead(shown, errno);
        }
        start.bytes.truncate(static_cast<std::size_t>(n));
    } catch (const fs::FileError& e) {
        return cannotRead(shown, e.error(), fs::lockFailureReason(e.error()));
    }
    return start;
}

// Makes the program folder the current directory and reads the first kKeyFileReadLimit bytes
// of the key file there.  An empty program folder (none could be chosen) is an error too.
KeyFileStart readKeyFileStart(const std::filesystem::path& programFolder,
                              const std::filesystem::path& shown,
                              std::chrono::milliseconds lockWait) {
    if (programFolder.empty()) {
        return cannotRead(
            "キーファイル key.mkf を置くプログラムのフォルダを決められませんでした。");
    }
    try {
        enterProgramFolder(programFolder);
    } catch (const fs::FileError& e) {
        return cannotRead(e.what());
    }
    return readFromCurrentFolder(shown, lockWait);
}

}  // namespace

StoredKey ReadKeyFile(const std::filesystem::path& programFolder,
                      std::chrono::milliseconds lockWait) {
    const std::filesystem::path shown = shownKeyFile(programFolder);
    const KeyFileStart start = readKeyFileStart(programFolder, shown, lockWait);
    if (!start.error.empty()) {
        return {KeyState::Unreadable, {}, start.error + "\n" + kStaysLocked};
    }
    KeyLine key = classifyKeyFileStart(start.bytes.view());
    switch (key.kind) {
        case KeyLineKind::NoPassword:
            return {};
        case KeyLineKind::PlainPassword:
        case KeyLineKind::Verifier:
            return {KeyState::Stored, std::move(key.line), {}};
        case KeyLineKind::Damaged:
            break;
    }
    return {KeyState::Damaged,
            {},
            "キーファイル \"" + shown.string() + "\" が壊れています。\n" + key.reason + "\n" +
                kStaysLocked +
                "\n元の key.mkf に戻すか、パスワードを設定し直すときは key.mkf を空にしてから"
                "起動してください。"};
}

std::string missingKeyFileMessage(const std::filesystem::path& programFolder) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(programFolder, ec);
    return "パスワードを保存するキーファイル key.mkf が、プログラムのフォルダ \"" +
           folder.string() +
           "\" にありません。パスワードは設定されていません。\n"
           "このフォルダに空のファイル key.mkf を作ってから、もう一度設定してください。";
}

std::optional<Secret> writeKeyFile(const std::filesystem::path& programFolder,
                                   std::string_view password, std::uint64_t iterations) {
    enterProgramFolder(programFolder);
    const std::filesystem::path file = password::kKeyFileName;
    // Another user's link is refused here, before anything is changed at its end.
    const fs::ResolvedPath at = fs::resolveOwnLinks(file);
    struct stat st {};
    if (::fstatat(at.folder.get(), at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    // Owner-only before the new verifier goes in (the writer keeps the file's mode).  A key
    // file the user may not write is left to the writer to refuse; another user's keeps the
    // mode its owner gave it.
    if (st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0600 &&
        ::faccessat(at.folder.get(), at.name.c_str(), W_OK, AT_EACCESS) == 0 &&
        ::fchmodat(at.folder.get(), at.name.c_str(), 0600, 0) != 0) {
        const int error = errno;
        std::error_code ec;
        throw fs::FileError(std::filesystem::absolute(file, ec),
                            "を本人だけが読み書きできる設定にできません。", error);
    }
    std::array<unsigned char, kSaltBytes> salt{};
    crypto::secureRandomBytes(salt);
    Secret line(makeVerifierLine(password, salt, iterations));
    fs::AtomicWriter writer(file, 0600);
    writer.write(line.view());
    writer.commit();
    return line;
}

}  // namespace password
