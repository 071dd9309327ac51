/*
 * Sets up key files in temporary folders and checks what reading and writing them gives. The table
 * rows are built by small helpers, each row carrying a function that makes its file and the
 * outcome expected. The KeyFiles test runs that function, reads through readKeyFileAs and judges
 * the state, the stored line and the message. Separate tests drive writeKeyFile, which needs an
 * existing key file, and look at the bytes, the mode and the folder left behind. Two things
 * outlive a test body: the lock in heldLock, which TearDown lets go, and the process's current
 * folder, which a read moves to the program folder. Tests that hand files to other users need root
 * and skip without it.
 */
#include "core/password/keyfile.h"

#include "core/fs/file_error.h"
#include "core/fs/safe_file.h"
#include "support/core_support.h"
#include "support/fault_support.h"
#include "support/process_watch.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

namespace {

using testing_support::PrintTo;  // rows print as their names

using password::KeyState;
using password::matchesStoredKey;
using password::parseVerifier;
using password::ReadKeyFile;
using password::StoredKey;
using password::writeKeyFile;
using testing_support::ascii16;
using testing_support::capitals;
using testing_support::giveTo;
using testing_support::kBom;
using testing_support::kJapanesePassword;
using testing_support::kNekoCp932;
using testing_support::kNobody;
using testing_support::kNoGroup;
using testing_support::kPythonVerifier;
using testing_support::kPythonVerifierJapanese;
using testing_support::otherUser;
using testing_support::readBytes;
using testing_support::runAs;
using testing_support::TempFolder;
using testing_support::utf16;
using testing_support::withCount;
using testing_support::writeBytes;

// kPythonVerifierJapanese in the forms other tools write: padding, leading zeros in the count,
// unused low Base64 bits set ("x" for "w" and "t" for "s" decode to the same bytes).
const std::string kPadded =
    "$pbkdf2-sha256$i=1000$ZGVmZ2hpamtsbW5vcHFycw==$Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs=";
const std::string kLeadingZeros =
    "$pbkdf2-sha256$i=0001000$ZGVmZ2hpamtsbW5vcHFycw$Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs";
// The 16-byte salt leaves two bits for its 22nd Base64 character, so four of that character's six
// bits are unused: w is 110000 and x is 110001, and both give 11. The 32-byte key leaves four bits
// for its 43rd character: s is 101100 and t is 101101, and both give 1011. The rows built on this
// text show that such a line still opens with the same password.
const std::string kLowBitsSet =
    "$pbkdf2-sha256$i=1000$ZGVmZ2hpamtsbW5vcHFycx$Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Ct";

// Stored: a verifier whose count makes a check too long for this suite; it is kept as read.
enum class Outcome { Opens, Stored, NoPassword, Locked };

// One key file in the program folder and what the program makes of it.
struct KeyFileCase {
    const char* name;
    // Runs inside the test rather than when the table is built, since the folder it fills exists
    // only then.
    std::function<void(const std::filesystem::path& folder)> make;
    Outcome outcome;
    std::string password;  // Opens: the password that opens it; Stored: the verifier line
    std::string error;     // Locked: words the error must hold
    // Asks for the read to run as nobody when the suite runs as root, because root is not bound by
    // file modes. Without root the read stays in this process.
    bool asOtherUser = false;
};

// Captures the bytes by value: the returned function runs long after the argument of this call has
// gone.
std::function<void(const std::filesystem::path&)> content(std::string bytes) {
    return [bytes](const std::filesystem::path& folder) { writeBytes(folder / "key.mkf", bytes); };
}

std::filesystem::path keyFile(const std::filesystem::path& folder) {
    return folder / "key.mkf";
}

using Maker = std::function<void(const std::filesystem::path& folder)>;

KeyFileCase noPassword(const char* name, Maker make) {
    // Password and error stay empty because the NoPassword branch of the test does not look at
    // them; it wants an empty line and an empty message.
    return {name, std::move(make), Outcome::NoPassword, {}, {}, false};
}
KeyFileCase opens(const char* name, std::string bytes, std::string password) {
    return {name, content(std::move(bytes)), Outcome::Opens, std::move(password), {}, false};
}
// The one text is both the file's content and the line expected back, and the test compares them
// for equality. Pass a bare verifier here; with blanks or a line end around it the comparison
// would fail.
KeyFileCase stored(const char* name, const std::string& line) {
    return {name, content(line), Outcome::Stored, line, {}, false};
}
// The error is a fragment to be found in the message, not the whole message, so it should be words
// that set this cause apart from the others.
KeyFileCase locked(const char* name, Maker make, std::string error, bool asOtherUser = false) {
    return {name, std::move(make), Outcome::Locked, {}, std::move(error), asOtherUser};
}
// Differs from locked in taking bytes instead of a function. The outcome is the same Locked, under
// which the test accepts the Unreadable state as well as Damaged, so a row's error words are what
// pin down the cause.
KeyFileCase damaged(const char* name, std::string bytes, std::string error = "壊れています") {
    return locked(name, content(std::move(bytes)), std::move(error));
}

// Lives outside the row because the lock has to be held after the row's function has returned,
// while the test reads the file. The fixture empties it after each row.
std::optional<testing_support::HeldByAnotherCopy> heldLock;  // another copy's, on the key file

// The rows put both sides of each limit next to each other. A plain password may have six bytes,
// counted in CP932: three kana are nine bytes in UTF-8 but six in CP932 and open, four make eight
// and lock. The same three kanji lock without a byte-order mark, where their nine UTF-8 bytes are
// taken as CP932, and open with it, where they become six. A count of 18446744073709551615, the
// largest in 64 bits, is kept, and one more is damaged.
const KeyFileCase kKeyFiles[] = {
    // No password set.
    noPassword("NoKeyFile", [](const auto&) {}),
    noPassword("EmptyFile", content("")),
    noPassword("LineEndOnly", content("\n")),  // echo > key.mkf
    noPassword("CrLfOnly", content("\r\n")),
    noPassword("EmptyFirstLine", content("\r\nabc")),
    noPassword("ByteOrderMarkOnly", content(kBom)),
    // A password stored as itself.
    opens("PlainPassword", "abc123", "abc123"),
    opens("PlainPasswordFirstLineOnly", "abc123\r\nsecond\r\n", "abc123"),
    opens("PlainPasswordEndsAt1A",
          "ab\x1a"
          "cd",
          "ab"),
    opens("PlainPasswordEndsAtLoneLf", "ab\ncd\r", "ab"),
    opens("PlainPasswordOfEcho", "abc123\n", "abc123"),
    opens("PlainPasswordOfSixBytes", kJapanesePassword + "cd", kJapanesePassword + "cd"),
    opens("PlainPasswordInUtf8", "ねこ", kNekoCp932),
    opens("PlainPasswordInUtf8OfSixCp932Bytes", "あいう\n", "\x82\xa0\x82\xa2\x82\xa4"),
    // Without the mark, these UTF-8 bytes are valid CP932 (9 bytes of other characters).
    opens("PlainPasswordInUtf8AfterByteOrderMark", kBom + "鍵鍵鍵\r\n", "\x8c\xae\x8c\xae\x8c\xae"),
    opens("PlainPasswordInUtf16", utf16(u"ねこ\r\n"), kNekoCp932),
    // Verifiers, also in the forms other tools write.
    opens("Verifier", kPythonVerifier, "abc123"),
    opens("VerifierJapanesePassword", kPythonVerifierJapanese, kJapanesePassword),
    opens("VerifierThenCrLfAndMore", kPythonVerifierJapanese + "\r\nmore", kJapanesePassword),
    opens("VerifierThenLoneLf", kPythonVerifierJapanese + "\n", kJapanesePassword),
    opens("VerifierThenLfAndMore", kPythonVerifierJapanese + "\nmore lines\n", kJapanesePassword),
    opens("VerifierTrailingBlanks", kPythonVerifierJapanese + " \t \r\n", kJapanesePassword),
    opens("VerifierAfterByteOrderMark", kBom + kPythonVerifierJapanese, kJapanesePassword),
    opens("VerifierPadded", kPadded, kJapanesePassword),
    opens("VerifierCountWithLeadingZeros", kLeadingZeros, kJapanesePassword),
    opens("VerifierUnusedBitsSet", kLowBitsSet, kJapanesePassword),
    opens("VerifierInUtf16", utf16(ascii16(kPythonVerifierJapanese + "\r\n")), kJapanesePassword),
    opens("VerifierInUtf16BigEndian", utf16(ascii16(kPythonVerifierJapanese), true),
          kJapanesePassword),
    opens("VerifierAfterLeadingBlanks", "  \t" + kPythonVerifierJapanese, kJapanesePassword),
    opens(
        "VerifierSchemeInCapitals",
        "$PBKDF2-SHA256$I=1000$ZGVmZ2hpamtsbW5vcHFycw$Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs",
        kJapanesePassword),
    opens("VerifierInEveryOtherForm",
          kBom + "$pbkdf2-sha256$i=01000$ZGVmZ2hpamtsbW5vcHFycx==$" +
              "Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Ct= \n",
          kJapanesePassword),
    // Damaged: a line that claims to be a verifier but is none.
    damaged(
        "SaltTooShort",
        "$pbkdf2-sha256$i=1000$ZGVmZ2hpamtsbW5vcHFyc$Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs"),
    damaged(
        "KeyTooShort",
        "$pbkdf2-sha256$i=1000$ZGVmZ2hpamtsbW5vcHFycw$Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3"),
    damaged(
        "NotBase64",
        "$pbkdf2-sha256$i=1000$ZGVmZ2hpamtsbW5vcHFycw$Epj1Z9SJB06-MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs"),
    damaged("WrongPadding",
            "$pbkdf2-sha256$i=1000$ZGVmZ2hpamtsbW5vcHFycw=$Epj1Z9SJB06+"
            "MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs"),
    damaged("ExtraPart", kPythonVerifierJapanese + "$"),
    damaged("NoCount", withCount("")),
    damaged("CountZero", withCount("0")),
    damaged("CountNegative", withCount("-5")),
    damaged(
        "NoCountName",
        "$pbkdf2-sha256$1000$ZGVmZ2hpamtsbW5vcHFycw$Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs"),
    damaged("PrefixOnly", "$pbkdf2-sha256$"),
    damaged("PrefixInCapitalsOnly", "$PBKDF2-SHA256$"),
    damaged("SchemeNamedInTheMiddle", "key: " + kPythonVerifierJapanese),
    damaged("VerifierOfAnotherFormat",  // no "i=", and "." for "+"
            "$pbkdf2-sha256$29000$N2YuJAdAtwJdp2XK$hsG84wZkxV9mmgGsg4b3H6EjiufvIvSUxfjyn7o9C.U"),
    damaged("VerifierAllInCapitals", capitals(kPythonVerifierJapanese), "大文字"),
    damaged("VerifierInUtf16AllInCapitals", utf16(ascii16(capitals(kPythonVerifierJapanese))),
            "大文字"),
    damaged("VerifierAfterAnEmptyLine", "\n" + kPythonVerifierJapanese, "1 行目が空"),
    damaged("VerifierAfterAnEmptyCrLfLine", "\r\n" + kPythonVerifierJapanese, "1 行目が空"),
    damaged("VerifierAfterABlankLine", " \r\n" + kPythonVerifierJapanese, "1 行目が空"),
    damaged("VerifierInUtf16AfterAnEmptyLine", utf16(ascii16("\r\n" + kPythonVerifierJapanese)),
            "1 行目が空"),
    damaged("VerifierInUtf16WithoutByteOrderMark",
            utf16(ascii16(kPythonVerifierJapanese)).substr(2), "制御文字"),
    // Damaged: a password stored as itself that no one can type into the password field.
    damaged("PlainPasswordOfSevenBytes", "abcdefg", "7 バイト"),
    damaged("PlainPasswordInUtf8OfEightCp932Bytes", "あいうえ", "8 バイト"),
    damaged("PlainPasswordInUtf8ThatIsValidCp932", "鍵鍵鍵", "9 バイト"),
    damaged("LineOfTheLongestLength", std::string(4096, 'x') + "\r\n", "4096 バイトあり"),
    damaged("PlainPasswordWithATab", "ab\tc", "制御文字"),
    damaged("PlainPasswordWithAZeroByte", std::string("ab\0c", 4), "制御文字"),
    damaged("PlainPasswordWithEscape", "ab\x1b", "制御文字"),
    damaged("PlainPasswordOfNoEncoding", "ab\x80\xff", "文字として読めない"),
    damaged("PlainPasswordWithAnEmoji", "\xF0\x9F\x98\x80", "CP932"),
    damaged("PlainPasswordInUtf16WithAnEmoji", utf16(u"\U0001F600"), "CP932"),
    damaged("BrokenUtf16", utf16(u"a") + std::string("\x00\xDC", 2) + utf16(u"b").substr(2),
            "UTF-16"),
    // The line states its count so that it can be raised: any count of 64 bits.
    stored("RaisedCount", withCount("40000000")),
    stored("CountOfAnHour", withCount("2147483647")),
    stored("LargestCount", withCount("18446744073709551615")),
    damaged("CountBeyondSixtyFourBits", withCount("18446744073709551616"), "反復回数"),
    damaged("CountBeyondAnyInteger", withCount("99999999999999999999"), "反復回数"),
    damaged("FirstLineTooLong", std::string(4097, 'x') + "\r\n", "4096 バイト"),
    damaged("TenThousandByteLine", std::string(10000, 'x') + "\ry", "4096 バイト"),
    locked(
        "OneGigabyteLine",
        [](const auto& folder) {
            // resize_file works on an existing file, so an empty one is made first.
            writeBytes(keyFile(folder), "");
            // The growth reads as zero bytes with no line end, so the first line is 1073741824
            // bytes long. Reading it whole would break the test's limit on bytes read as well as
            // giving the wrong message.
            std::filesystem::resize_file(keyFile(folder), 1ull << 30);  // sparse: no disk used
        },
        "4096 バイト"),
    // Unreadable.
    locked(
        "FolderNamedKeyFile",
        [](const auto& folder) { std::filesystem::create_directory(keyFile(folder)); },
        "フォルダです"),
    locked(
        "LinkToAFolder",
        [](const auto& folder) {
            // The link's target is a real folder, so this row shows that the link is followed and
            // gets the same words as a folder that bears the key file's name itself.
            std::filesystem::create_directory(folder / "elsewhere");
            std::filesystem::create_symlink(folder / "elsewhere", keyFile(folder));
        },
        "フォルダです"),
    locked(
        "NoPermission",
        [](const auto& folder) {
            // Mode 0 on the file is what must refuse the read. The folder is opened to 0755 so
            // that nobody can enter it and the refusal does not come from the folder instead.
            writeBytes(keyFile(folder), "abc123");
            ::chmod(keyFile(folder).c_str(), 0);
            ::chmod(folder.c_str(), 0755);
        },
        "アクセスが拒否されました", true),
    locked(
        "LockedByAnotherProgram",
        [](const auto& folder) {
            // Owner-only: only the user's own programs could hold it.
            writeBytes(keyFile(folder), "abc123");
            ::chmod(keyFile(folder).c_str(), 0600);
            // Taken last, after the content and mode are in place, and held past the end of this
            // function so that the read meets it.
            heldLock.emplace(keyFile(folder));
        },
        "もう一つ起動しているこのプログラム"),
    locked(
        "Fifo", [](const auto& folder) { ::mkfifo(keyFile(folder).c_str(), 0600); },
        "通常のファイルではありません"),
    locked(
        "Socket",
        [](const auto& folder) {
            // Binding creates the socket's entry in the folder, and closing the descriptor leaves
            // that entry there. Nothing needs to listen, as the file's type alone must make the
            // read refuse it.
            const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
            // Zeroed because string::copy adds no terminator: the copy stops one byte short of the
            // array, so the path ends in a zero that was already there.
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            keyFile(folder).string().copy(address.sun_path, sizeof address.sun_path - 1);
            ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
            ::close(s);
        },
        "通常のファイルではありません"),
    locked(
        "DanglingLink",
        [](const auto& folder) {
            // The target is not created. A link that leads nowhere must lock, unlike a folder with
            // no key.mkf entry at all, which means that no password is set.
            std::filesystem::create_symlink(folder / "gone", keyFile(folder));
        },
        "リンク先のファイルがありません"),
    locked(
        "LinkLoop",
        [](const auto& folder) { std::filesystem::create_symlink("key.mkf", keyFile(folder)); },
        "シンボリックリンク"),
    locked(
        "ReadError",  // the kernel refuses to read this file
        [](const auto& folder) {
            // This proc file offers writing but no reading, so the read fails even for root, whom
            // a file mode would not stop.
            std::filesystem::create_symlink("/proc/self/clear_refs", keyFile(folder));
        },
        "を読み込めません"),
};

// Reads the key file as this process, or as the user "nobody" in a child process; nullopt
// when this machine cannot switch users.
std::optional<StoredKey> readKeyFileAs(bool otherUser, const std::filesystem::path& folder) {
    // Without root the process is already bound by file modes and can read for itself. The short
    // lock wait keeps the row with a held lock from slowing the suite.
    if (!otherUser || ::geteuid() != 0) {
        return ReadKeyFile(folder, testing_support::kShortLockWait);
    }
    // The child hands back text, so the state goes as its number, then a newline, then the
    // message: state 2 with message x would be 2, newline, x. The stored line is not sent, and the
    // key rebuilt below has an empty one whatever the child read. A row expected to open could
    // therefore not be read this way.
    const auto report = runAs(kNobody, kNoGroup, [&] {
        const StoredKey key = ReadKeyFile(folder);
        return std::to_string(static_cast<int>(key.state)) + "\n" + key.message;
    });
    // No report means the switch of user did not work. A report without a newline is not in the
    // form the child writes, and is treated the same rather than passed to stoi.
    if (!report || report->find('\n') == std::string::npos) {
        return std::nullopt;
    }
    // The first newline is the separator, since the number before it holds none; newlines inside
    // the message stay part of it.
    const auto newline = report->find('\n');
    return StoredKey(static_cast<KeyState>(std::stoi(report->substr(0, newline))), {},
                     report->substr(newline + 1));
}

class KeyFiles : public ::testing::TestWithParam<KeyFileCase> {
  protected:
    // Runs after the test body even when a failed ASSERT or a skip left it early, so one row's
    // lock is not carried into the next.
    void TearDown() override { heldLock.reset(); }
};

// Makes the row's file, reads it once and judges the result by outcome. What holds for all rows
// read in this process, the bytes read and the current folder, is checked before the switch.
TEST_P(KeyFiles, OpenWithTheirPasswordSayNoPasswordOrLockWithAnError) {
    const KeyFileCase& c = GetParam();
    TempFolder folder;
    c.make(folder.path());
    // Taken after the row's file is made, so that the difference covers the read and not the
    // preparation.
    const std::uint64_t readBefore = testing_support::bytesReadSoFar();
    const std::optional<StoredKey> key = readKeyFileAs(c.asOtherUser, folder.path());
    const std::uint64_t read = testing_support::bytesReadSoFar() - readBefore;
    if (!key) {
        GTEST_SKIP() << "this machine cannot switch to the user nobody";
    }
    // One mebibyte leaves ample room above the 4096-byte line limit for whatever else the read
    // touches, yet is 1024 times less than the file of OneGigabyteLine.
    EXPECT_LT(read, 1u << 20) << "only the start of the key file is read";
    // The read moves the process into the program folder, and this must hold for locked rows too.
    // Rows read as another user are left out because a child's change of folder does not reach
    // this process.
    if (!c.asOtherUser) {
        EXPECT_EQ(std::filesystem::current_path(), folder.path());
    }
    switch (c.outcome) {
        case Outcome::NoPassword:
            EXPECT_EQ(key->state, KeyState::NoPassword);
            EXPECT_EQ(key->line.view(), "");
            EXPECT_EQ(key->message, "");
            break;
        case Outcome::Opens: {
            ASSERT_EQ(key->state, KeyState::Stored) << key->message;
            EXPECT_EQ(key->message, "");
            EXPECT_TRUE(matchesStoredKey(c.password, key->line.view()));
            std::string wrong = c.password;
            // Flips the lowest bit of the last byte to get a wrong password of the same length:
            // abc123 becomes abc122, and ab becomes ac. It needs a password that is not empty,
            // which the rows that open all have.
            wrong.back() ^= 1;
            EXPECT_FALSE(matchesStoredKey(wrong, key->line.view()));
            EXPECT_FALSE(matchesStoredKey("", key->line.view()));
            break;
        }
        case Outcome::Stored:
            EXPECT_EQ(key->state, KeyState::Stored) << key->message;
            EXPECT_EQ(key->line.view(), c.password);
            // Parsing reads the count without deriving a key, so even the largest count is checked
            // at once. Calling matchesStoredKey here would start a derivation of that many rounds.
            EXPECT_TRUE(parseVerifier(key->line.view())) << key->line.view();
            EXPECT_EQ(key->message, "");
            break;
        case Outcome::Locked:
            // Locked rows cover files that cannot be read and files whose content is bad, so
            // either state will do. What may not happen is NoPassword, which would treat a key
            // file in trouble as no password at all.
            EXPECT_TRUE(key->state == KeyState::Unreadable || key->state == KeyState::Damaged);
            // A refused file must leave nothing behind that could be compared with a typed
            // password.
            EXPECT_EQ(key->line.view(), "");
            EXPECT_NE(key->message.find(c.error), std::string::npos) << key->message;
            EXPECT_NE(key->message.find(keyFile(folder.path()).string()), std::string::npos)
                << "the message names the file: " << key->message;
            EXPECT_NE(key->message.find("ロック"), std::string::npos) << key->message;
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Contents, KeyFiles, ::testing::ValuesIn(kKeyFiles),
                         testing_support::RowName());

// A key file that is another user's link to a file of the user's own: setting a password
// neither writes the verifier into that file nor makes it owner-only.
TEST(KeyFile, AnotherUsersLinkIsRefusedBeforeAnythingChanges) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a link of another user's needs root to make";
    }
    TempFolder folder;
    writeBytes(folder / "profile", "the user's own");
    ::chmod((folder / "profile").c_str(), 0644);
    std::filesystem::create_symlink(folder / "profile", folder / "key.mkf");
    giveTo(folder / "key.mkf", otherUser(), testing_support::otherGroup(), 0);
    try {
        writeKeyFile(folder.path(), "abc", 1000);
        // Records the failure without ending the test, so the checks below still tell whether the
        // user's own file was touched.
        ADD_FAILURE() << "the verifier went through another user's link";
    } catch (const fs::FileError& e) {
        EXPECT_NE(std::string(e.what()).find("key.mkf\" は、ほかのユーザー"), std::string::npos)
            << e.what();
    }
    // A write through the link would show in two ways, as a verifier in place of these bytes and
    // as mode 0600 in place of 0644, so both are checked.
    EXPECT_EQ(readBytes(folder / "profile"), "the user's own");
    EXPECT_EQ(testing_support::modeOf(folder / "profile"), 0644u);
    // Moves the process out of the test folder before the folder object is destroyed at the end of
    // this scope.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
}

// A missing program folder must not pass for a missing key file: the first is Unreadable, the
// second means no password.
TEST(KeyFile, AProgramFolderThatCannotBeEnteredLocks) {
    TempFolder folder;
    const StoredKey key = ReadKeyFile(folder / "gone");
    EXPECT_EQ(key.state, KeyState::Unreadable);
    EXPECT_NE(key.message.find("gone"), std::string::npos) << key.message;
}

// An empty path stands for a program folder that could not be determined. Reading must lock then
// instead of looking for key.mkf in the current folder.
TEST(KeyFile, NoProgramFolderLocks) {
    const StoredKey key = ReadKeyFile(std::filesystem::path());
    EXPECT_EQ(key.state, KeyState::Unreadable);
    EXPECT_NE(key.message.find("プログラムのフォルダを決められません"), std::string::npos)
        << key.message;
    EXPECT_NE(key.message.find("ロック"), std::string::npos) << key.message;
}

// Setting a password depends on the file being there: without it writeKeyFile returns an empty
// result and creates nothing. The message for that case has to name both the file and the folder
// where it is expected.
TEST(KeyFile, NoKeyFileMeansNothingIsWritten) {
    TempFolder folder;
    EXPECT_FALSE(writeKeyFile(folder.path(), "abc", 1000));
    EXPECT_FALSE(std::filesystem::exists(folder / "key.mkf"));
    const std::string message = password::missingKeyFileMessage(folder.path());
    EXPECT_NE(message.find("key.mkf"), std::string::npos);
    EXPECT_NE(message.find(folder.path().string()), std::string::npos);
}

// Writing and reading differ here: writing returns an empty result, as for a missing file, while
// reading the same folder locks with an error in the FolderNamedKeyFile row.
TEST(KeyFile, AFolderNamedKeyFileIsNoKeyFile) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "key.mkf");
    EXPECT_FALSE(writeKeyFile(folder.path(), "abc", 1000));
}

// PBKDF2 gives the same key for the same password, salt and count, so two differing lines mean
// that each write took a new salt. Both must still match, since each line carries the salt and
// count needed to check it.
TEST(KeyFile, TwoWritesOfOnePasswordDifferAndBothMatch) {
    TempFolder folder;
    // The file has to exist before the first write, or writeKeyFile would return an empty result;
    // an empty one is enough.
    writeBytes(folder / "key.mkf", "");
    ::chmod((folder / "key.mkf").c_str(), 0600);
    const auto first = writeKeyFile(folder.path(), kJapanesePassword, 1000);
    ASSERT_TRUE(first);
    // The file holds exactly the returned line, with no line end added, so a caller can go on with
    // the result without reading the file again.
    EXPECT_EQ(readBytes(folder / "key.mkf"), first->view());
    const auto second = writeKeyFile(folder.path(), kJapanesePassword, 1000);
    ASSERT_TRUE(second);
    EXPECT_NE(first->view(), second->view());
    EXPECT_EQ(ReadKeyFile(folder.path()).line.view(), second->view());
    for (const std::string_view line : {first->view(), second->view()}) {
        EXPECT_TRUE(parseVerifier(line));
        EXPECT_TRUE(matchesStoredKey(kJapanesePassword, line));
        // A near miss of the password, with the last letter in the other case.
        EXPECT_FALSE(
            matchesStoredKey("\x8c\xae"
                             "aB",
                             line));
    }
    EXPECT_EQ(testing_support::modeOf(folder / "key.mkf"), 0600u);
}

TEST(KeyFile, NewVerifiersUseTheFullIterationCount) {
    TempFolder folder;
    writeBytes(folder / "key.mkf", "old");
    // Leaves out the count to get the default one. The other tests pass 1000 to stay quick, so
    // this is the one that pins the default at 600000.
    const auto line = writeKeyFile(folder.path(), "pw");
    ASSERT_TRUE(line);
    EXPECT_EQ(parseVerifier(line->view())->iterations, 600000u);
}

// The write must be all or nothing: a full disk raises an error and leaves the old verifier
// usable.
TEST(KeyFile, FailedWriteKeepsTheOldKey) {
    TempFolder folder;
    writeBytes(folder / "key.mkf", kPythonVerifier);
    {
        // Confined to this block so that writes work again before the checks that follow.
        const testing_support::FailingWrites failing(1, ENOSPC);
        EXPECT_THROW(writeKeyFile(folder.path(), "new", 1000), fs::FileError);
    }
    EXPECT_EQ(readBytes(folder / "key.mkf"), kPythonVerifier);
    // The single entry is key.mkf itself; a second would be a temporary file left behind by the
    // failed write.
    EXPECT_EQ(testing_support::entryCount(folder.path()), 1u);
}

// Writing the password makes the key file owner-only, whatever mode it was made with (a key
// file made with touch is 0644), as the user nobody so that modes bind.
struct ModeCase {
    const char* name;
    mode_t before;
    bool anotherUsers;  // owned by another user, writable by the user
    // False covers both ways of refusing, an empty result and a thrown FileError.
    bool written;
    // Equals 0600 in the rows that are written and the mode before in those that are refused,
    // since a refusal must not alter the mode either.
    mode_t after;
};

class KeyFileModes : public ::testing::TestWithParam<ModeCase> {};

// Root prepares the files, the write runs as nobody, and root then inspects the result, which it
// can do whatever the mode.
TEST_P(KeyFileModes, WritingMakesItOwnerOnly) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to hand the files to other users";
    }
    const ModeCase& c = GetParam();
    TempFolder root;
    ::chmod(root.path().c_str(), 0755);
    // A folder of its own inside the temporary one, so that it can be given to nobody, who must be
    // able to write in it. The outer folder is opened to 0755 so that nobody can reach it.
    const auto folder = root / "program";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
    writeBytes(keyFile(folder), "old");
    const uid_t owner = c.anotherUsers ? otherUser() : kNobody;
    ASSERT_NO_FATAL_FAILURE(giveTo(keyFile(folder), owner, owner, c.before));
    // True means the write went as the row says. A refusal row passes on an empty result, where
    // false equals false, or on a FileError; a row that should be written fails on either.
    EXPECT_PASSES_OR_SKIPS(testing_support::asNobody([&] {
        try {
            return writeKeyFile(folder, "abc", 1000).has_value() == c.written;
        } catch (const fs::FileError&) {
            return !c.written;
        }
    }));
    EXPECT_EQ(testing_support::modeOf(keyFile(folder)), c.after);
    // Rows that are refused still hold old, which abc does not match, so this tells a kept file
    // from a written one without comparing bytes that change with the salt.
    EXPECT_EQ(matchesStoredKey("abc", readBytes(keyFile(folder))), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, KeyFileModes,
    ::testing::Values(ModeCase{"MadeWithTouch", 0644, false, true, 0600},
                      ModeCase{"ReadableByItsGroup", 0640, false, true, 0600},
                      ModeCase{"WritableByEveryone", 0666, false, true, 0600},
                      ModeCase{"AlreadyOwnerOnly", 0600, false, true, 0600},
                      ModeCase{"ReadOnlyIsRefusedAndKept", 0444, false, false, 0444},
                      // Another user's file is never written, as a record file is not: its
                      // owner could read the verifier.
                      ModeCase{"AnotherUsersIsRefusedAndKept", 0666, true, false, 0666}),
    testing_support::RowName());

}  // namespace
