#include "core/password/keyfile.h"

#include "core/os/file_error.h"
#include "core/os/program_folder.h"
#include "core/os/reading.h"
#include "core/os/safe_file.h"

#include <openssl/rand.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace password {
namespace {

constexpr const char* kStaysLocked =
    "起動用パスワードを確かめられないため、主画面はロックしたままです。";

void enterProgramFolder(const std::filesystem::path& folder) {
    if (::chdir(folder.c_str()) != 0) {
        throw os::FileError(folder, "に移動できません。", errno);
    }
}

KeyFileStart cannotRead(std::string error) {
    return {true, {}, std::move(error)};
}

KeyFileStart cannotRead(const std::filesystem::path& shown, int error) {
    return cannotRead(os::FileError(shown, "を読み込めません。", error).what());
}

// Reads the start of the key file in the current directory.
KeyFileStart readFromCurrentFolder(const std::filesystem::path& shown) {
    const char* file = os::kKeyFileName;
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
            return cannotRead("ファイル \"" + shown.string() +
                              "\" を読み込めません。\nリンク先のファイルがありません。");
        }
        return cannotRead(shown, errno);
    }
    if (S_ISDIR(target.st_mode)) {
        return cannotRead(shown, EISDIR);
    }
    if (!S_ISREG(target.st_mode)) {
        return cannotRead("ファイル \"" + shown.string() +
                          "\" を読み込めません。\n通常のファイルではありません。");
    }
    // Only the start is read, whatever size the file states: unlike a record file, read up
    // to the size it had when opened, a key file that keeps growing still ends here, and one
    // whose stated size is 0 (the kernel's own files) still reports what reading it does.
    KeyFileStart start{true, Secret(kKeyFileReadLimit, '\0'), {}};
    std::size_t filled = 0;
    try {
        const os::FileHandle fd = os::openForReading(file);
        while (filled < kKeyFileReadLimit) {
            const std::size_t n = os::readSome(fd.get(), file, start.bytes.data() + filled,
                                               kKeyFileReadLimit - filled);
            if (n == 0) {
                break;
            }
            filled += n;
        }
    } catch (const os::FileError& e) {
        return cannotRead(shown, e.error());
    }
    start.bytes.resize(filled);
    return start;
}

}  // namespace

KeyFileStart readKeyFile(const std::filesystem::path& programFolder) {
    if (programFolder.empty()) {
        return cannotRead(
            "キーファイル key.mkf を置くプログラムのフォルダを決められませんでした。");
    }
    std::error_code ec;
    const std::filesystem::path shown =
        std::filesystem::absolute(programFolder, ec) / os::kKeyFileName;
    try {
        enterProgramFolder(programFolder);
    } catch (const os::FileError& e) {
        return cannotRead(e.what());
    }
    return readFromCurrentFolder(shown);
}

StoredKey ReadKeyFile(const std::filesystem::path& programFolder) {
    const KeyFileStart start = readKeyFile(programFolder);
    if (!start.error.empty()) {
        return {KeyState::Unreadable, {}, start.error + "\n" + kStaysLocked};
    }
    KeyLine key = classifyKeyFileStart(start.bytes);
    switch (key.kind) {
        case KeyLineKind::NoPassword:
            return {};
        case KeyLineKind::PlainPassword:
        case KeyLineKind::Verifier:
            return {KeyState::Stored, std::move(key.line), {}};
        case KeyLineKind::Damaged:
            break;
    }
    std::error_code ec;
    const std::filesystem::path shown =
        std::filesystem::absolute(programFolder, ec) / os::kKeyFileName;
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

std::optional<std::string> writeKeyFile(const std::filesystem::path& programFolder,
                                        std::string_view password, std::uint32_t iterations) {
    enterProgramFolder(programFolder);
    const std::filesystem::path file = os::kKeyFileName;
    if (!os::isRegularFile(file)) {
        return std::nullopt;
    }
    // Owner-only before the new verifier goes in (the writer keeps the file's mode).  A key
    // file the user may not write is left to the writer to refuse; another user's keeps the
    // mode its owner gave it.
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && st.st_uid == ::geteuid() &&
        (st.st_mode & 07777) != 0600 && ::access(file.c_str(), W_OK) == 0 &&
        ::chmod(file.c_str(), 0600) != 0) {
        const int error = errno;
        std::error_code ec;
        throw os::FileError(std::filesystem::absolute(file, ec),
                            "を本人だけが読み書きできる設定にできません。", error);
    }
    std::array<unsigned char, kSaltBytes> salt{};
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) {
        throw std::runtime_error("安全な乱数を得られませんでした。");
    }
    std::string line = makeVerifierLine(password, salt, iterations);
    os::AtomicWriter writer(file, 0600);
    writer.write(line);
    writer.commit();
    return line;
}

}  // namespace password
