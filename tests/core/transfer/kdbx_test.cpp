// KeePass databases written and read back in memory, with small key-derivation figures; the
// real clients' databases are the KeePassXC rig's (tests/rigs/keepassxc).
#include "core/transfer/kdbx.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using password::Secret;
using transfer::KdbxCipher;
using transfer::KdbxOptions;
using transfer::KdbxPasswordError;
using transfer::TransferError;
using transfer::Utf8Entry;

// Each entry presses on something a writer or reader could lose: quotes and blank lines, empty
// fields, fields of white space alone, a value of more than 300 characters, and text that looks
// like markup. The round trip compares whole entries, so one trimmed space fails it.
const std::vector<Utf8Entry> kEntries = {
    {"日本語の銀行", "山田, 太郎", "pa\"ss,word\"", "https://bank.example/ログイン?a=1&b=2",
     "一行目\n二行目, \"引用\"\n\n最後の行"},
    {"空の欄", "", "", "", ""},
    {"空白だけ", " ", "  ", "\t", "\n"},
    {"長いパスワード", "id", std::string(300, 'p') + "パスワード", "", "<![CDATA[x]]> &amp;"},
    // References written out stay text, in a protected value as in any other.
    {"参照のような文字", "&lt;id&gt;", "p&amp;w<&#0;>&", "&#x41;", ""},
};

// 256 << 10 is 262144 bytes, so a derivation takes 256 KiB. The tests below derive keys dozens of
// times; full-size figures would make them slow.
KdbxOptions quick(KdbxCipher cipher) {
    return {cipher, {256 << 10, 2, 2}};
}

// Strips the group and the recycle bin mark after checking them, so that what is left compares
// directly with the entries written.
std::vector<Utf8Entry> entriesOf(const std::vector<transfer::KeePassEntry>& found) {
    std::vector<Utf8Entry> entries;
    for (const auto& f : found) {
        EXPECT_EQ(f.group, "ノルテカ");
        EXPECT_FALSE(f.inRecycleBin);
        entries.push_back(f.entry);
    }
    return entries;
}

TEST(Kdbx, WrittenDatabasesReadBackWhole) {
    const Secret pw{std::string_view("パスワード")};
    for (const auto cipher : {KdbxCipher::Aes256, KdbxCipher::ChaCha20}) {
        const std::string bytes = transfer::kdbxBytes(kEntries, pw, quick(cipher));
        EXPECT_TRUE(transfer::isKdbx(bytes));
        // The version follows the 8 signature bytes, minor number first and both little-endian: 00
        // 00 04 00 is 4.0. The explicit length keeps the literal from ending at its first NUL.
        EXPECT_EQ(bytes.substr(8, 4), std::string("\x00\x00\x04\x00", 4));
        // No password in the clear, none of the XML.
        EXPECT_EQ(bytes.find("pa\"ss"), std::string::npos);
        EXPECT_EQ(bytes.find("KeePassFile"), std::string::npos);
        EXPECT_EQ(entriesOf(transfer::readKdbx(bytes, pw)), kEntries);
    }
    EXPECT_TRUE(
        entriesOf(transfer::readKdbx(transfer::kdbxBytes({}, pw, quick(KdbxCipher::Aes256)), pw))
            .empty());
}

TEST(Kdbx, TwoDatabasesOfTheSameEntriesDiffer) {
    const Secret pw{std::string_view("pw")};
    // Entries, password and figures are equal here, so the difference must come from what the
    // writer draws afresh for each database.
    EXPECT_NE(transfer::kdbxBytes(kEntries, pw, quick(KdbxCipher::Aes256)),
              transfer::kdbxBytes(kEntries, pw, quick(KdbxCipher::Aes256)));
}

TEST(Kdbx, RecognisedBySignatureAlone) {
    EXPECT_TRUE(transfer::isKdbx(std::string("\x03\xd9\xa2\x9a\x67\xfb\x4b\xb5", 8)));
    for (const std::string& bytes :
         {std::string(), std::string("\x03\xd9\xa2\x9a\x67\xfb\x4b", 7),
          std::string("\x03\xd9\xa2\x9a\x65\xfb\x4b\xb5", 8),  // KeePass 1
          std::string("<?xml version=\"1.0\"?><KeePassFile/>")}) {
        EXPECT_FALSE(transfer::isKdbx(bytes));
    }
}

// Returns the message of the refusal and tells through passwordKind which error it was. The
// password error is caught first, so the general handler can't take it. If the action throws
// nothing, the test fails here, the result is empty and passwordKind keeps its old value.
std::string refusal(const std::function<void()>& action, bool* passwordKind = nullptr) {
    try {
        action();
    } catch (const KdbxPasswordError& e) {
        if (passwordKind != nullptr) {
            *passwordKind = true;
        }
        return e.what();
    } catch (const TransferError& e) {
        if (passwordKind != nullptr) {
            *passwordKind = false;
        }
        return e.what();
    }
    ADD_FAILURE() << "read";
    return {};
}

TEST(Kdbx, AWrongPasswordOrAnyFlippedByteIsRefused) {
    const Secret pw{std::string_view("正しい")};
    const std::string bytes = transfer::kdbxBytes(kEntries, pw, quick(KdbxCipher::Aes256));
    bool kind = false;
    EXPECT_EQ(
        refusal([&] { transfer::readKdbx(bytes, Secret(std::string_view("正しくない"))); }, &kind),
        "パスワードが違うか、ファイルが壊れています。");
    EXPECT_TRUE(kind);
    // The && makes sure that kind is read after the call that sets it.
    EXPECT_TRUE(refusal([&] { transfer::readKdbx(bytes, Secret()); }, &kind).size() > 0 && kind);

    // The header ends with the end field "\r\n\r\n"; its SHA-256 and HMAC follow, then blocks.
    const std::size_t headerEnd = bytes.find("\r\n\r\n") + 4;
    std::vector<std::size_t> offsets;
    for (std::size_t i = 12; i < headerEnd; i += 5) {
        offsets.push_back(i);  // the header's fields
    }
    // From headerEnd: 32 bytes of SHA-256, 32 of HMAC, then the first block with its own HMAC at
    // +64, its length at +96 and its data from +100. The file closes with an empty block of 32 + 4
    // = 36 bytes, so size - 37 is the last byte of the data before it.
    for (const std::size_t i : {headerEnd, headerEnd + 31, headerEnd + 32, headerEnd + 63,
                                headerEnd + 64, headerEnd + 96, headerEnd + 100, headerEnd + 150,
                                bytes.size() - 37, bytes.size() - 36, bytes.size() - 1}) {
        offsets.push_back(i);
    }
    for (const std::size_t i : offsets) {
        std::string damaged = bytes;
        damaged[i] = static_cast<char>(damaged[i] ^ 0x01);
        const std::string message = refusal([&] { transfer::readKdbx(damaged, pw); }, &kind);
        // A flip within the header may be refused as a malformed field or a bad figure before the
        // password matters, so there the kind is left open.
        if (i >= headerEnd) {
            EXPECT_TRUE(kind) << i << ": " << message;
        }
    }
    // Cut short anywhere.
    for (const std::size_t size : {std::size_t{12}, headerEnd, headerEnd + 64, bytes.size() - 1}) {
        refusal([&] { transfer::readKdbx(bytes.substr(0, size), pw); });
    }
}

// A database whose header asks these figures of Argon2id (a KDBX 4 header made by hand).
std::string askingArgon2(std::uint64_t memory, std::uint64_t iterations, std::uint32_t lanes) {
    std::string bytes =
        transfer::kdbxBytes({}, Secret(std::string_view("pw")), quick(KdbxCipher::Aes256));
    // The variant names are "M", "I", "P" after a 32-bit name length of 1.
    const auto set = [&](char name, std::uint64_t value, std::size_t size) {
        const std::string key = std::string("\x01\x00\x00\x00", 4) + name;
        const std::size_t at = bytes.find(key);
        // ASSERT_NE needs a function that returns void, which this lambda is and askingArgon2 is
        // not.
        ASSERT_NE(at, std::string::npos);
        for (std::size_t i = 0; i < size; ++i) {
            // The value stands after the name and its own 4-byte length, lowest byte first: 5000
            // is 0x1388 and is written 88 13 00 and so on.
            bytes[at + key.size() + 4 + i] = static_cast<char>(value >> (8 * i) & 0xFF);
        }
    };
    set('M', memory, 8);
    set('I', iterations, 8);
    set('P', lanes, 4);
    // The hash and HMAC after the header still belong to the unpatched one. The reader can name
    // the figure only by checking the limits before them.
    return bytes;
}

TEST(Kdbx, KeyDerivationsBeyondTheLimitsAreRefusedNamingTheFigure) {
    // Each row exceeds one limit and keeps the other figures small. 2 << 30 bytes are 2048 MiB; 1
    // << 40 iterations are reported as 4294967295, the largest 32-bit number.
    const struct {
        std::uint64_t memory, iterations;
        std::uint32_t lanes;
        const char* named;
    } cases[] = {
        {std::uint64_t{2} << 30, 2, 2, "2048 MiB"},
        {std::uint64_t{1} << 40, 2, 2, "1048576 MiB"},
        {std::uint64_t{64} << 20, 5000, 2, "5000 回"},
        {std::uint64_t{1} << 20, std::uint64_t{1} << 40, 2, "4294967295 回"},
        {std::uint64_t{1} << 20, 2, 100000, "並列度 100000"},
    };
    for (const auto& c : cases) {
        const std::string bytes = askingArgon2(c.memory, c.iterations, c.lanes);
        bool kind = true;
        const std::string message =
            refusal([&] { transfer::readKdbx(bytes, Secret(std::string_view("pw"))); }, &kind);
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        EXPECT_FALSE(kind);
    }
}

TEST(Kdbx, ControlCharactersAreRefusedBeforeAnythingIsWritten) {
    EXPECT_THROW(transfer::kdbxBytes({{"a\x01", "", "", "", ""}}, Secret(std::string_view("pw")),
                                     quick(KdbxCipher::Aes256)),
                 TransferError);
}

TEST(Kdbx, MeasuredSettingsAreKeePassXcsKind) {
    // The memory is the same 64 MiB whatever time is asked for; iterations and lanes depend on the
    // machine, so they are checked by range.
    const auto settings = transfer::argon2SettingsFor(std::chrono::milliseconds(20));
    EXPECT_EQ(settings.memoryBytes, std::uint64_t{64} << 20);
    EXPECT_GE(settings.parallelism, 1U);
    EXPECT_GE(settings.iterations, 2U);
    EXPECT_LE(settings.iterations, 1000U);
}

}  // namespace
