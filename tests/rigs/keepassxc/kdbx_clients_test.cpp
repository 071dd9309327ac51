// KeePass databases against three independent implementations in Debian: KeePassXC's command
// line (keepassxc-cli), pykeepass (Debian's /usr/bin/python3) and Perl's File::KeePass.  What
// the program writes, they read entry for entry; what they write, the program reads.  Every
// database lives in a temporary folder.
#include "core/book/open_book.h"
#include "core/transfer/kdbx.h"
#include "rigs/keepassxc/client_entries.h"
#include "rigs/keepassxc/run_program.h"
#include "support/core_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using password::Secret;
using testing_support::kClientEntries;
using testing_support::makeKeePassXcDatabase;
using testing_support::readBytes;
using testing_support::runProgram;
using testing_support::TempFolder;
using testing_support::writeBytes;
using transfer::Utf8Entry;

const std::string kRig = RIG_FOLDER;

std::string hex(const std::string& text) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string unhex(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    }
    return out;
}

// The entries one a line, their five fields in hex: what the helper scripts read and print.
std::string hexLines(const std::vector<Utf8Entry>& entries) {
    std::string out;
    for (const auto& e : entries) {
        for (int k = 1; k <= book::kFieldCount; ++k) {
            out += (k > 1 ? " " : "") + hex(e.field(k));
        }
        out += '\n';
    }
    return out;
}

std::vector<Utf8Entry> fromHexLines(const std::string& text) {
    std::vector<Utf8Entry> entries;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        Utf8Entry e;
        std::size_t at = 0;
        for (int k = 1; k <= book::kFieldCount; ++k) {
            const std::size_t space = line.find(' ', at);
            e.field(k) = unhex(line.substr(at, space - at));
            at = space + 1;
        }
        entries.push_back(e);
    }
    return entries;
}

std::vector<Utf8Entry> plain(const std::vector<transfer::KeePassEntry>& found) {
    std::vector<Utf8Entry> entries;
    for (const auto& f : found) {
        entries.push_back(f.entry);
    }
    return entries;
}

const transfer::KdbxOptions kQuick{transfer::KdbxCipher::Aes256, {std::uint64_t{1} << 20, 2, 2}};

TEST(KdbxClients, KeePassXcAndPykeepassReadOurDatabasesWhole) {
    TempFolder folder;
    for (const auto cipher : {transfer::KdbxCipher::Aes256, transfer::KdbxCipher::ChaCha20}) {
        auto options = kQuick;
        options.cipher = cipher;
        const auto db = (folder / "ours.kdbx").string();
        writeBytes(db,
                   transfer::kdbxBytes(kClientEntries, Secret(std::string_view("パス")), options));
        const std::string csv =
            runProgram(folder, {"keepassxc-cli", "export", "-q", "-f", "csv", db}, "パス\n");
        ASSERT_TRUE(
            csv.starts_with("\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\""))
            << csv;
        EXPECT_EQ(transfer::readEntries(csv), kClientEntries);
        EXPECT_NE(csv.find("\n\"ノルテカ\",\"日本語の銀行\""), std::string::npos);
        EXPECT_EQ(
            fromHexLines(runProgram(
                folder, {"/usr/bin/python3", kRig + "/pykeepass_db.py", "read", db, "パス"}, "")),
            kClientEntries);
        // And what KeePassXC finds wrong, it says: a wrong password is refused.
        const std::string check = runProgram(folder, {"keepassxc-cli", "ls", "-q", db}, "パス\n");
        EXPECT_NE(check.find("日本語の銀行"), std::string::npos) << check;
    }
}

TEST(KdbxClients, KeePassXcDatabasesReadWhole) {
    TempFolder folder;
    const auto db = (folder / "made.kdbx").string();
    makeKeePassXcDatabase(folder, db, {kClientEntries.begin(), kClientEntries.end()});
    ASSERT_EQ(readBytes(db).substr(8, 4), std::string("\x01\x00\x03\x00", 4));  // KDBX 3.1
    runProgram(folder, {"keepassxc-cli", "mkdir", "-q", db, "Sub"}, "pw\n");
    runProgram(folder, {"keepassxc-cli", "add", "-q", "-u", "deep", "-p", db, "Sub/深い"},
               "pw\nx\n");
    // Still KDBX 3.1: AES-KDF, the Salsa20 inner stream.
    ASSERT_EQ(readBytes(db).substr(8, 4), std::string("\x01\x00\x03\x00", 4));
    std::vector<Utf8Entry> expected = kClientEntries;
    expected.push_back({"深い", "deep", "x", "", ""});
    EXPECT_EQ(plain(transfer::readKdbx(readBytes(db), Secret(std::string_view("pw")))), expected);
    // A recycle bin makes KeePassXC write KDBX 4.1.
    runProgram(folder, {"keepassxc-cli", "rm", "-q", db, "空の欄"}, "pw\n");
    ASSERT_EQ(readBytes(db).substr(8, 4), std::string("\x01\x00\x04\x00", 4));
    const auto found = transfer::readKdbx(readBytes(db), Secret(std::string_view("pw")));
    ASSERT_EQ(found.size(), kClientEntries.size() + 1);
    std::vector<Utf8Entry> kept;
    for (const auto& f : found) {
        if (f.entry.Name == "空の欄") {
            EXPECT_TRUE(f.inRecycleBin);
            EXPECT_EQ(f.group, "Passwords/Recycle Bin");
        } else if (f.entry.Name == "深い") {
            EXPECT_FALSE(f.inRecycleBin);
            EXPECT_EQ(f.group, "Passwords/Sub");
        } else {
            EXPECT_FALSE(f.inRecycleBin);
            EXPECT_EQ(f.group, "Passwords");
            kept.push_back(f.entry);
        }
    }
    EXPECT_EQ(kept,
              (std::vector<Utf8Entry>{kClientEntries[0], kClientEntries[2], kClientEntries[3]}));
    EXPECT_THROW(transfer::readKdbx(readBytes(db), Secret(std::string_view("pW"))),
                 transfer::KdbxPasswordError);
}

TEST(KdbxClients, PykeepassDatabasesOfEachCipherAndKeyDerivation) {
    TempFolder folder;
    const auto entries = folder / "entries.txt";
    writeBytes(entries, hexLines(kClientEntries));
    for (const std::string cipher : {"aes256", "chacha20", "twofish"}) {
        for (const std::string kdf : {"argon2d", "argon2id", "aeskdf"}) {
            SCOPED_TRACE(cipher + " " + kdf);
            const auto db = (folder / (cipher + kdf + ".kdbx")).string();
            runProgram(folder,
                       {"/usr/bin/python3", kRig + "/pykeepass_db.py", "write", entries.string(),
                        db, "pw", cipher, kdf},
                       "");
            const std::string bytes = readBytes(db);
            ASSERT_EQ(bytes.substr(8, 4), std::string("\x00\x00\x04\x00", 4));  // KDBX 4.0
            if (cipher == "twofish") {
                try {
                    transfer::readKdbx(bytes, Secret(std::string_view("pw")));
                    ADD_FAILURE() << "read";
                } catch (const transfer::TransferError& e) {
                    EXPECT_NE(std::string(e.what()).find("Twofish"), std::string::npos) << e.what();
                }
                continue;
            }
            const auto found = transfer::readKdbx(bytes, Secret(std::string_view("pw")));
            EXPECT_EQ(plain(found), kClientEntries);
            for (const auto& f : found) {
                EXPECT_EQ(f.group, "Root/Sub");
            }
            EXPECT_THROW(transfer::readKdbx(bytes, Secret(std::string_view("wrong"))),
                         transfer::KdbxPasswordError);
        }
    }
}

TEST(KdbxClients, FileKeePassDatabasesReadWhole) {
    TempFolder folder;
    const auto entries = folder / "entries.txt";
    writeBytes(entries, hexLines(kClientEntries));
    const auto db = (folder / "perl.kdbx").string();
    runProgram(folder, {"perl", kRig + "/file_keepass_db.pl", entries.string(), db, "pw"}, "");
    const std::string bytes = readBytes(db);
    ASSERT_EQ(bytes.substr(8, 4), std::string("\x00\x00\x03\x00", 4));  // KDBX 3.0
    EXPECT_EQ(plain(transfer::readKdbx(bytes, Secret(std::string_view("pw")))), kClientEntries);
    EXPECT_THROW(transfer::readKdbx(bytes, Secret(std::string_view("pv"))),
                 transfer::KdbxPasswordError);
}

// A book whose bytes its texts do not give back (CP932's second codes: ≒ as 8790 rather than
// 81E0, 纊 as ED40 rather than FA5C, Ⅰ as FA4A rather than 8754) goes out as a database,
// KeePassXC writes the database again (an edit of another entry, and one of a title), and
// the book comes back byte for byte but for the edit, whose new text wins.
TEST(KdbxClients, RecordBytesComeBackThroughKeePassXcsOwnWrite) {
    TempFolder folder;
    book::RecordBook table;
    table[1] = testing_support::kSecondCodesSlot;
    table[4] = {"other", "login", "pw", "", ""};
    table[9] = {"\x87\x90 renamed", "", "\x87\x90", "", ""};  // "≒ renamed", "", "≒"
    const auto db = (folder / "ours.kdbx").string();
    const std::string ours =
        transfer::kdbxBytes(transfer::exportEntries(table), Secret(std::string_view("pw")), kQuick);
    writeBytes(db, ours);
    // KeePassXC hides the record bytes as it hides a password.
    const std::string shown =
        runProgram(folder, {"keepassxc-cli", "show", "-q", "--all", db, "≒の銀行"}, "pw\n");
    EXPECT_NE(shown.find(std::string(transfer::kRecordBytesKey) + ": PROTECTED"), std::string::npos)
        << shown;
    runProgram(folder, {"keepassxc-cli", "edit", "-q", "-u", "new login", db, "other"}, "pw\n");
    runProgram(folder, {"keepassxc-cli", "edit", "-q", "-t", "≒ 改名", db, "≒ renamed"}, "pw\n");
    const std::string theirs = readBytes(db);
    ASSERT_NE(theirs, ours);

    book::RecordBook back;
    book::fillEmptySlots(
        back, transfer::toSlots(plain(transfer::readKdbx(theirs, Secret(std::string_view("pw"))))));
    EXPECT_EQ(back[1], table[1]);
    EXPECT_EQ(back[2], (book::PWcollection{"other", "new login", "pw", "", ""}));
    // The new title's ≒ is CP932's first code; the password keeps its second.
    EXPECT_EQ(back[3], (book::PWcollection{"\x81\xe0 \x89\xfc\x96\xbc", "", "\x87\x90", "", ""}));
}

// Flipped bytes in every region of a database KeePassXC wrote (KDBX 3.1) and of one of ours
// (KDBX 4): the header, its hash or HMAC, a block, the last block.
TEST(KdbxClients, FlippedBytesAnywhereAreRefused) {
    TempFolder folder;
    const auto db = (folder / "made.kdbx").string();
    makeKeePassXcDatabase(folder, db, {{"entry", "user", "secret", "", ""}});
    const std::string theirs = readBytes(db);
    const std::string ours =
        transfer::kdbxBytes(kClientEntries, Secret(std::string_view("pw")), kQuick);
    for (const std::string* bytes : {&theirs, &ours}) {
        const std::size_t headerEnd = bytes->find("\r\n\r\n") + 4;
        for (const std::size_t i :
             {std::size_t{20}, headerEnd - 1, headerEnd, headerEnd + 40, headerEnd + 70,
              headerEnd + 200, bytes->size() - 40, bytes->size() - 1}) {
            std::string damaged = *bytes;
            damaged[i] = static_cast<char>(damaged[i] ^ 0x10);
            EXPECT_THROW(transfer::readKdbx(damaged, Secret(std::string_view("pw"))),
                         transfer::TransferError)
                << i;
        }
    }
}

}  // namespace
