#include "core/fs/recovery.h"

#include "core/crypto/sha256.h"
#include "core/fs/file_error.h"
#include "core/fs/in_place.h"
#include "core/fs/locking.h"
#include "core/fs/syscall.h"
#include "core/fs/user_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace fs {
namespace {

constexpr std::string_view kPrefix = "kept-";
constexpr std::string_view kSuffix = ".txt";
constexpr std::size_t kRandomBytes = 8;
// After the old bytes: the end of a record file's (and of a key file's) data.
constexpr char kEndOfData = '\x1A';
constexpr std::string_view kMagic = "norteka kept contents 1\n";
constexpr std::size_t kFields = 6;  // device, inode, birth seconds and nanoseconds, two sizes

using Hash = crypto::Sha256Digest;

std::string_view bytesOf(const Hash& hash) {
    return {reinterpret_cast<const char*>(hash.data()), hash.size()};
}

// Which file a file is: another file at the same path, or one that took over the inode
// number of a removed one, differs in one of these (the birth time is 0 where the file
// system does not tell it).
struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t bornSeconds = 0;
    std::uint64_t bornNanoseconds = 0;

    bool operator==(const Identity&) const = default;
};

std::optional<Identity> identityOf(int fd) {
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &st) != 0) {
        return std::nullopt;
    }
    Identity id{::makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino, 0, 0};
    if ((st.stx_mask & STATX_BTIME) != 0) {
        id.bornSeconds = static_cast<std::uint64_t>(st.stx_btime.tv_sec);
        id.bornNanoseconds = st.stx_btime.tv_nsec;
    }
    return id;
}

// The start of the names of a file's kept contents: "kept-<device>-<inode>-", in decimal.
std::string namePrefix(const Identity& id) {
    return std::string(kPrefix) + std::to_string(id.device) + "-" + std::to_string(id.inode) + "-";
}

// True for the names KeptContents gives: "kept-<device>-<inode>-<16 hex digits>.txt".
bool isKeptName(std::string_view name) {
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) {
        return false;
    }
    name.remove_prefix(kPrefix.size());
    name.remove_suffix(kSuffix.size());
    for (int number = 0; number < 2; ++number) {
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
        if (error != std::errc() || end == name.data() || end == name.data() + name.size() ||
            *end != '-') {
            return false;
        }
        name.remove_prefix(static_cast<std::size_t>(end - name.data()) + 1);
    }
    return name.size() == 2 * kRandomBytes &&
           name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// One kept file as it was written.
struct Record {
    Identity file;
    std::string path;
    Hash fresh{};  // of the new contents
    Hash old{};    // of the old ones
    std::string oldBytes;
};

void append(std::string& out, std::uint64_t value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);  // the machine's own byte order
    out.append(bytes, sizeof value);
}

// What follows the old bytes in a kept file: the end-of-data byte, so that the program's own
// Open reads the kept file as the old one; the magic line, the fields, the two hashes, the
// path and a hash of all of these since the magic line; last the old size again, which tells
// where the header starts.
std::string trailerOf(const Identity& id, const std::string& path, std::string_view old,
                      std::string_view fresh) {
    std::string header(kMagic);
    for (const std::uint64_t field :
         {id.device, id.inode, id.bornSeconds, id.bornNanoseconds,
          static_cast<std::uint64_t>(path.size()), static_cast<std::uint64_t>(old.size())}) {
        append(header, field);
    }
    header.append(bytesOf(crypto::sha256(fresh)));
    header.append(bytesOf(crypto::sha256(old)));
    header.append(path);
    header.append(bytesOf(crypto::sha256(header)));
    append(header, old.size());
    return kEndOfData + header;
}

// The record a kept file holds; nothing when it is damaged or no kept file at all.
std::optional<Record> parse(std::string_view bytes) {
    constexpr std::size_t kFixed = kMagic.size() + kFields * 8 + 2 * sizeof(Hash);
    constexpr std::size_t kLeast = 1 + kFixed + sizeof(Hash) + 8;
    std::uint64_t oldSize = 0;
    if (bytes.size() < kLeast) {
        return std::nullopt;
    }
    std::memcpy(&oldSize, bytes.data() + bytes.size() - 8, 8);
    if (oldSize > bytes.size() - kLeast || bytes[oldSize] != kEndOfData) {
        return std::nullopt;
    }
    const std::string_view header = bytes.substr(oldSize + 1, bytes.size() - oldSize - 1 - 8);
    std::uint64_t fields[kFields];
    if (!header.starts_with(kMagic)) {
        return std::nullopt;
    }
    std::memcpy(fields, header.data() + kMagic.size(), sizeof fields);
    const std::uint64_t pathSize = fields[4];
    if (fields[5] != oldSize || pathSize != header.size() - kFixed - sizeof(Hash)) {
        return std::nullopt;
    }
    Hash check{};
    std::memcpy(check.data(), header.data() + kFixed + pathSize, check.size());
    if (crypto::sha256(header.substr(0, kFixed + pathSize)) != check) {
        return std::nullopt;
    }
    Record record;
    record.file = {fields[0], fields[1], fields[2], fields[3]};
    std::memcpy(record.fresh.data(), header.data() + kMagic.size() + sizeof fields, 32);
    std::memcpy(record.old.data(), header.data() + kMagic.size() + sizeof fields + 32, 32);
    record.path = header.substr(kFixed, pathSize);
    record.oldBytes = bytes.substr(0, oldSize);
    if (crypto::sha256(record.oldBytes) != record.old || record.path.empty() ||
        record.path[0] != '/') {
        return std::nullopt;
    }
    return record;
}

[[noreturn]] void cannotKeep(const std::filesystem::path& file, int error, const std::string& why) {
    throw FileError(file, kCannotWrite, error,
                    "書き換える前の内容を控えておけないので、保存しませんでした"
                    "(ファイルはそのままです)。\n" +
                        why);
}

bool syncFolder(const std::filesystem::path& folder) {
    const FileHandle fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.isOpen() && ::fsync(fd.get()) == 0;
}

// The kept file called name in dir, taken (locked) and read; nothing when a save holds it.
struct Taken {
    FileHandle fd;
    std::optional<Record> record;  // nothing when damaged
};

std::optional<Taken> take(int dir, const std::string& name, const std::filesystem::path& where) {
    Taken taken{takeLeftover(dir, name), std::nullopt};
    if (!taken.fd.isOpen()) {
        return std::nullopt;
    }
    try {
        taken.record = parse(readWhole(taken.fd.get(), where));
    } catch (const FileError&) {
        // unreadable: as damaged
    }
    return taken;
}

// The names of kept files in dir, in order, those beginning with prefix.
std::vector<std::string> keptNames(int dir, std::string_view prefix = {}) {
    std::vector<std::string> names;
    for (std::string& name : namesIn(dir)) {
        if (isKeptName(name) && name.starts_with(prefix)) {
            names.push_back(std::move(name));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

enum class Settled { WasNew, WasOld, PutBack };

// The file open as fd is the kept one's: its old bytes go back when it holds neither its old
// nor its new contents; then the kept file goes.  Raises FileError naming file.
Settled settle(int fd, const Record& record, int dir, const std::string& name,
               const std::filesystem::path& file) {
    const std::string now = readWhole(fd, file);
    Settled settled = Settled::PutBack;
    if (crypto::sha256(now) == record.fresh) {
        settled = Settled::WasNew;
    } else if (now == record.oldBytes) {
        settled = Settled::WasOld;
    } else {
        overwrite(fd, record.oldBytes, file);
    }
    ::unlinkat(dir, name.c_str(), 0);
    ::fsync(dir);
    return settled;
}

// Appended in place: GCC 12 takes `"\"" + path.string()` for an overlapping copy
// (-Wrestrict) in optimised builds.
std::string quoted(const std::filesystem::path& path) {
    std::string text = "\"";
    text += path.string();
    text += '"';
    return text;
}

void say(RecoveryReport& report, const std::string& sentences, bool warning) {
    report.text += sentences + "\n";
    report.warning = report.warning || warning;
}

// Settles one kept file at start-up, through the file at its recorded path.
void recoverAtStart(RecoveryReport& report, const Record& record, int dir, const std::string& name,
                    const std::filesystem::path& where) {
    const std::filesystem::path file = record.path;
    const std::string stays =
        "前回の保存の前の内容は " + quoted(where) + " に控えたままです(このプログラムで開けます)。";
    LockedFile target = openLocked(AT_FDCWD, file, O_RDWR | O_NOFOLLOW, Lock::Exclusive);
    const std::string other =
        "ファイル " + quoted(file) + " は、前回保存したときとは別のファイルになっています。";
    if (!target.fd.isOpen()) {
        if (target.error == ENOENT || target.error == ENOTDIR) {
            say(report, "ファイル " + quoted(file) + " が見つかりません。" + stays, true);
        } else if (target.error == 0 || target.error == ELOOP) {
            say(report, other + stays, true);  // a link, a folder ... in its place
        } else {
            say(report,
                "ファイル " + quoted(file) + " を開けません。" + lockFailureReason(target.error) +
                    stays,
                true);
        }
        return;
    }
    if (identityOf(target.fd.get()) != record.file) {
        say(report, other + stays, true);
        return;
    }
    try {
        switch (settle(target.fd.get(), record, dir, name, file)) {
            case Settled::PutBack:
                say(report,
                    "ファイル " + quoted(file) +
                        " は前回の保存が途中で止まって書きかけになっていたので、保存する前の内容に"
                        "戻しました。",
                    true);
                break;
            case Settled::WasNew:
                say(report,
                    "ファイル " + quoted(file) +
                        " への前回の保存は終わっていたので、控えておいた保存前の内容を削除しました"
                        "。",
                    false);
                break;
            case Settled::WasOld:
                say(report,
                    "ファイル " + quoted(file) +
                        " は前回の保存の前の内容のままだったので、控えておいた内容を削除しました。",
                    false);
                break;
        }
    } catch (const FileError& e) {
        say(report,
            "ファイル " + quoted(file) +
                " を、途中で止まった前回の保存の前の内容に戻せませんでした。" + stays + "\n" +
                e.what(),
            true);
    }
}

}  // namespace

KeptContents::KeptContents(int fd, const std::filesystem::path& path, std::string_view old,
                           std::string_view fresh, const std::filesystem::path& file) {
    try {
        folder_ = *recoveryFolder(true);
    } catch (const FileError& e) {
        cannotKeep(file, e.error(), e.what());
    }
    const auto failed = [&] {
        const int error = errno;
        cannotKeep(file, error, quoted(folder_) + ": " + reasonInJapanese(error));
    };
    dir_ = FileHandle(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto id = identityOf(fd);
    if (!dir_.isOpen() || !id) {
        failed();
    }
    const std::string trailer = trailerOf(*id, path.string(), old, fresh);
    if (!file_.create(dir_.get(), folder_) ||
        sys::writeFull(file_.fd(), old.data(), old.size()) != static_cast<ssize_t>(old.size()) ||
        sys::writeFull(file_.fd(), trailer.data(), trailer.size()) !=
            static_cast<ssize_t>(trailer.size()) ||
        ::fsync(file_.fd()) != 0) {
        failed();
    }
    name_ = namePrefix(*id) + randomHex(kRandomBytes) + std::string(kSuffix);
    try {
        file_.replace(name_, where());
    } catch (const FileError& e) {
        cannotKeep(file, e.error(), e.what());
    }
    if (::fsync(dir_.get()) != 0 || !syncFolder(folder_.parent_path())) {
        const int error = errno;
        drop();
        errno = error;
        failed();
    }
}

KeptContents::~KeptContents() = default;

void KeptContents::drop() {
    if (name_.empty()) {
        return;
    }
    ::unlinkat(dir_.get(), name_.c_str(), 0);
    ::fsync(dir_.get());
    name_.clear();
}

RecoveryReport recoverInterruptedSaves() {
    RecoveryReport report;
    std::optional<std::filesystem::path> folder;
    try {
        folder = recoveryFolder(false);
    } catch (const FileError& e) {
        say(report,
            std::string(e.what()) +
                "\n途中で止まった保存の前の内容が控えてあっても、そのフォルダからは戻しません。",
            true);
        return report;
    }
    if (!folder) {
        return report;
    }
    const FileHandle dir(::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isOpen()) {
        say(report, FileError(*folder, kCannotOpen, errno).what(), true);
        return report;
    }
    removeLeftovers(dir.get());  // kept contents never finished: their file was not touched
    for (const std::string& name : keptNames(dir.get())) {
        const std::filesystem::path where = *folder / name;
        const auto taken = take(dir.get(), name, where);
        if (!taken) {
            continue;  // a save running now holds it
        }
        if (!taken->record) {
            say(report,
                "控えておいた保存前の内容 " + quoted(where) + " は壊れているので使えません。",
                true);
            continue;
        }
        recoverAtStart(report, *taken->record, dir.get(), name, where);
    }
    return report;
}

void recoverInterruptedSaveOf(int fd, const std::filesystem::path& file) {
    std::optional<std::filesystem::path> folder;
    try {
        folder = recoveryFolder(false);
    } catch (const FileError&) {
        return;  // nothing is taken from a folder others may change; the start says why
    }
    const auto id = identityOf(fd);
    if (!folder || !id) {
        return;
    }
    const FileHandle dir(::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isOpen()) {
        return;
    }
    for (const std::string& name : keptNames(dir.get(), namePrefix(*id))) {
        const auto taken = take(dir.get(), name, *folder / name);
        if (taken && taken->record && taken->record->file == *id) {
            settle(fd, *taken->record, dir.get(), name, file);
        }
    }
}

}  // namespace fs
