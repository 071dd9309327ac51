/*
 * Checks import and export of entries as CSV and KeePass XML, from bytes to slots and back. On the
 * way in, readEntries turns a file's bytes into UTF-8 entries and toSlots turns those into CP932
 * records; on the way out, exportEntries and exportBytes do the reverse, and writeExportFile and
 * readImportFile add the file itself. Refusals are checked by their message, which what() collects
 * from the TransferError thrown. Cases of one kind are rows of a parameterised test. For changes
 * during a read, a child process plays the other program.
 */
#include "core/transfer/transfer.h"

#include "core/fs/file_error.h"
#include "core/fs/reading.h"
#include "core/transfer/csv_format.h"
#include "core/transfer/keepass_xml.h"
#include "support/core_support.h"
#include "support/fault_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace {

using book::PWcollection;
using testing_support::RowName;
using transfer::Format;
using transfer::TransferError;
using transfer::Utf8Entry;

// Texts that a CSV or XML writer must take care of.
const std::vector<Utf8Entry> kAwkward = {
    {"日本語の銀行", "ユーザー,1", "pa\"ss, \"word\"", "https://bank.example/ログイン?a=1&b=<2>",
     "一行目\n二行目, \"引用\"\n\n最後"},
    {" 前後に空白 ", "", "", "", ""},
    {"", "only-login", "", "", "\t字下げ"},
    {"～−¥", "&amp;", "<![CDATA[x]]>", "", "'\"'"},
    {"空白だけ", " ", "  ", "\t", "\n"},
};

// Runs an action that must be refused and returns the message. If nothing is thrown the test fails
// here and the empty result fails the caller's search too; an exception of another type passes
// through and fails the test by itself.
std::string what(const std::function<void()>& action) {
    try {
        action();
    } catch (const TransferError& e) {
        return e.what();
    }
    ADD_FAILURE() << "no TransferError";
    return {};
}

TEST(Transfer, BothFormatsReadBackWhatTheyWrite) {
    // readEntries is not told the format: it finds out from the bytes whether it has CSV or XML.
    EXPECT_EQ(transfer::readEntries(transfer::exportBytes(kAwkward, Format::Csv)), kAwkward);
    EXPECT_EQ(transfer::readEntries(transfer::exportBytes(kAwkward, Format::KeePassXml)), kAwkward);
}

TEST(Transfer, CsvIsTheBrowsersLayoutWithEveryFieldQuoted) {
    // The columns are not in the order of Utf8Entry, which has the address fourth: in the file it
    // comes second. Rows end in CRLF while a break inside a field stays a bare LF, and a quote
    // inside a field is doubled.
    EXPECT_EQ(transfer::csvBytes({{"名前", "id", "p\"w", "https://x.example/", "a\nb"}}),
              "name,url,username,password,note\r\n"
              "\"名前\",\"https://x.example/\",\"id\",\"p\"\"w\",\"a\nb\"\r\n");
}

TEST(Transfer, XmlIsKeePassXmlWithOneGroup) {
    const std::string xml = transfer::keePassXmlBytes({{"n", "", "p<w", "", ""}});
    EXPECT_TRUE(xml.starts_with("<?xml version=\"1.0\" encoding=\"utf-8\""));
    EXPECT_NE(xml.find("<Root>\n\t\t<Group>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<String>\n\t\t\t\t\t<Key>Password</Key>\n\t\t\t\t\t<Value>p&lt;w</Value>"),
              std::string::npos)
        << xml;
    // Protected="True" marks a value as encrypted. The values here are plain text, so with that
    // mark a reader, this program's own included, would not take them as they are.
    EXPECT_EQ(xml.find("Protected"), std::string::npos);
}

TEST(Transfer, XmlRefusesControlCharactersItCannotHold) {
    // The message must name the entry and the field, since the user has to find the character in
    // order to remove it.
    const auto message = what([] { transfer::keePassXmlBytes({{"鍵", "", "a\x01", "", ""}}); });
    EXPECT_NE(message.find("「鍵」の「パスワード」"), std::string::npos) << message;
}

struct ReadCase {
    const char* name;
    std::string bytes;
    std::vector<Utf8Entry> entries;
};

class Reading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(Reading, FindsTheFiveFields) {
    // In the XML row, entries are taken in document order through nested groups. Left out are
    // custom strings, old versions under History, and the group whose UUID the Meta element gives
    // as the recycle bin.
    EXPECT_EQ(transfer::readEntries(GetParam().bytes), GetParam().entries);
}

// Small files written to each program's published header rows.
INSTANTIATE_TEST_SUITE_P(
    Exports, Reading,
    ::testing::Values(
        ReadCase{
            "KeePassXC",
            "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\","
            "\"Icon\",\"Last Modified\",\"Created\"\n"
            "\"Root\",\"銀行\",\"u\",\"p, \"\"q\"\"\",\"https://b.example/\",\"a\nb\",\"\","
            "\"0\",\"2024-01-01T00:00:00Z\",\"2024-01-01T00:00:00Z\"\n"
            "\"Root/Sub\",\"二つ目\",\"\",\"\",\"\",\"\",\"\",\"0\",\"\",\"\"",
            {{"銀行", "u", "p, \"q\"", "https://b.example/", "a\nb"}, {"二つ目", "", "", "", ""}}},
        ReadCase{"Chrome",
                 "name,url,username,password,note\r\n"
                 "example.com,https://example.com/,alice, spaced ,\"line1\r\nline2\"\r\n"
                 ",,,,\r\n"
                 "\r\n",
                 {{"example.com", "alice", " spaced ", "https://example.com/", "line1\nline2"}}},
        ReadCase{"OlderChrome",
                 "name,url,username,password\n"
                 "site,https://s.example/,bob,pw\n",
                 {{"site", "bob", "pw", "https://s.example/", ""}}},
        ReadCase{
            "Firefox",
            "\"url\",\"username\",\"password\",\"httpRealm\",\"formActionOrigin\",\"guid\","
            "\"timeCreated\",\"timeLastUsed\",\"timePasswordChanged\"\r\n"
            "\"https://carol@www.example.org:8443/login\",\"carol\",\"c\",,"
            "\"https://www.example.org\",\"{1}\",\"1\",\"1\",\"1\"\r\n",
            {{"www.example.org", "carol", "c", "https://carol@www.example.org:8443/login", ""}}},
        ReadCase{"Bitwarden",
                 "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,"
                 "login_password,login_totp\n"
                 "Work,1,login,メール,\"メモ\",,0,https://mail.example/,dave,d-pw,\n"
                 ",,note,秘密のメモ,本文,,0,,,,\n",
                 {{"メール", "dave", "d-pw", "https://mail.example/", "メモ"},
                  {"秘密のメモ", "", "", "", "本文"}}},
        ReadCase{"ByteOrderMark",
                 "\xEF\xBB\xBFname,url,username,password,note\nn,,,,\n",
                 {{"n", "", "", "", ""}}},
        ReadCase{"KeePassXml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KeePassFile><Meta>"
                 "<RecycleBinEnabled>True</RecycleBinEnabled>"
                 "<RecycleBinUUID>cmVjeWNsZWJpbnV1aWQxMg==</RecycleBinUUID></Meta><Root><Group>"
                 "<Name>Root</Name>"
                 "<Entry><String><Key>Title</Key><Value>一</Value></String>"
                 "<String><Key>Password</Key><Value ProtectInMemory=\"True\">p1</Value></String>"
                 "<String><Key>Notes</Key><Value>x\r\ny</Value></String>"
                 "<String><Key>Custom</Key><Value>ignored</Value></String>"
                 "<History><Entry><String><Key>Title</Key><Value>old</Value></String></Entry>"
                 "</History></Entry>"
                 "<Group><Name>Sub</Name><Entry><String><Key>UserName</Key><Value>二</Value>"
                 "</String><String><Key>URL</Key><Value>https://u/</Value></String></Entry>"
                 "</Group>"
                 "<Group><UUID>cmVjeWNsZWJpbnV1aWQxMg==</UUID><Name>Recycle Bin</Name>"
                 "<Entry><String><Key>Title</Key><Value>deleted</Value></String></Entry></Group>"
                 "<Entry><String><Key>Title</Key><Value>三</Value></String></Entry>"
                 "</Group></Root></KeePassFile>",
                 {{"一", "", "p1", "", "x\ny"},
                  {"", "二", "", "https://u/", ""},
                  {"三", "", "", "", ""}}}),
    RowName());

struct RefusalCase {
    const char* name;
    std::string bytes;
    std::string says;  // a part of the message
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, SaysWhy) {
    const auto message = what([this] { transfer::readEntries(GetParam().bytes); });
    EXPECT_NE(message.find(GetParam().says), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Files, Refusal,
    ::testing::Values(
        RefusalCase{"Utf16", std::string("\xFF\xFEn\0a\0", 6), "UTF-16"},
        RefusalCase{"ShiftJis", "name,url,username,password,note\n\x8b\xe2\x8d\x73,,,,\n",
                    "UTF-8 のテキストではない"},
        RefusalCase{"LineOfTheBadByte", "name,url,username,password,note\nok,,,,\n\xff,,,,\n",
                    "3 行目"},
        RefusalCase{"OtherHeader", "Title,User,Pass\nx,y,z\n", "name,url,username,password,note"},
        RefusalCase{"OtherHeaderShown", "Title,User,Pass\nx,y,z\n", "見出し行: Title,User,Pass"},
        RefusalCase{"NoHeader", "", "見出し行がありません"},
        RefusalCase{"StrayQuote", "name,url,username,password,note\nn,u,l,p\"w,\n", "2 行目"},
        RefusalCase{"OpenQuote", "name,url,username,password,note\nn,u,l,\"pw\n", "引用符"},
        RefusalCase{"BrokenXml", "<KeePassFile><Root>", "XML ファイルとして読めません"},
        RefusalCase{"NotKeePass", "<html><body/></html>", "Root 要素がありません"},
        RefusalCase{"Protected",
                    "<KeePassFile><Root><Group><Entry><String><Key>Title</Key><Value>鍵</Value>"
                    "</String><String><Key>Password</Key><Value Protected=\"True\">c2VjcmV0"
                    "</Value></String></Entry></Group></Root></KeePassFile>",
                    "「鍵」には暗号化された値"}),
    RowName());

TEST(Transfer, SlotsHoldTheCp932Bytes) {
    // The memo's line break stays one LF byte between the codes of its two characters.
    const auto slots = transfer::toSlots({{"～－＼①", "", "", "", "一\n二"}});
    ASSERT_EQ(slots.size(), 1u);
    // CP932's own codes: FULLWIDTH TILDE 81 60, FULLWIDTH HYPHEN-MINUS 81 7C, FULLWIDTH
    // REVERSE SOLIDUS 81 5F, CIRCLED DIGIT ONE (NEC's row 13) 87 40.
    EXPECT_EQ(slots[0],
              (PWcollection{"\x81\x60\x81\x7c\x81\x5f\x87\x40", "", "", "", "\x88\xea\n\x93\xf1"}));
}

struct SlotRefusal {
    const char* name;
    Utf8Entry entry;
    std::string says;
};

class Unstorable : public ::testing::TestWithParam<SlotRefusal> {};

TEST_P(Unstorable, NamesTheEntryAndTheField) {
    // A good entry goes first, so that the refused one is the second and the number in the message
    // is put to the test.
    const std::vector<Utf8Entry> entries = {{"fine", "", "", "", ""}, GetParam().entry};
    const auto message = what([&] { transfer::toSlots(entries); });
    EXPECT_NE(message.find(GetParam().says), std::string::npos) << message;
}

// The yen sign U+00A5 and the minus sign U+2212 resemble characters that CP932 has. Storing a
// lookalike would change a password silently, so they are refused with their code points, which
// tell the user which of the similar signs is meant.
INSTANTIATE_TEST_SUITE_P(
    Texts, Unstorable,
    ::testing::Values(
        SlotRefusal{"Emoji",
                    {"銀行", "", "pw😀", "", ""},
                    "2 件目の項目「銀行」の「パスワード」にある文字「😀」(U+1F600) は "
                    "Shift-JIS (CP932) にない"},
        SlotRefusal{"Hangul",
                    {"", "", "", "", "메모"},
                    "「（名前なし）」の「備考」にある文字「메」(U+BA54)"},
        SlotRefusal{"YenSign", {"円", "", "p¥", "", ""}, "「パスワード」にある文字「¥」(U+00A5)"},
        SlotRefusal{"MinusSign", {"", "", "", "", "a−b"}, "「備考」にある文字「−」(U+2212)"},
        SlotRefusal{"BreakInALineField", {"a\nb", "", "", "", ""}, "「名前」に改行"},
        SlotRefusal{"ControlCharacter",
                    {"x", std::string("a\0b", 3), "", "", ""},
                    "「ログイン ID」に制御文字"}),
    RowName());

TEST(Transfer, TheImportedMessageNamesTheSlots) {
    // Neighbouring slots are joined into a range, so 3, 4, 9, 10 becomes 3〜4 and 9〜10, and a slot
    // on its own is given as one number.
    EXPECT_EQ(transfer::importedMessage({3, 4, 9, 10}),
              "4 件の項目をスロット 3〜4、9〜10 に読み込みました。");
    EXPECT_EQ(transfer::importedMessage({7}), "1 件の項目をスロット 7 に読み込みました。");
}

TEST(Transfer, ExportTakesEverySlotInUseAndNamesTheNameless) {
    book::RecordBook table;
    table[2] = {"\x8b\xe2\x8d\x73", "id", "pw", "https://b/",
                "\x88\xea\n\x93\xf1"};  // 銀行, 一\n二
    table[7].PW = "only";
    // Entries come in slot order with the empty slots left out. A password alone is enough for
    // slot 7 to count as in use, and it gets its slot number as a name so that it can be found
    // again.
    EXPECT_EQ(transfer::exportEntries(table),
              (std::vector<Utf8Entry>{{"銀行", "id", "pw", "https://b/", "一\n二"},
                                      {"スロット 7", "", "only", "", ""}}));
    // Half a character has no text. The export as a whole is refused, naming slot and field, and
    // does not drop or replace the byte.
    table[9].URL = "\x81";  // the first byte of a two-byte character, alone
    const auto message = what([&] { transfer::exportEntries(table); });
    EXPECT_NE(message.find("スロット 9 の「URL」"), std::string::npos) << message;
}

struct TargetCase {
    const char* name;
    std::string typed;
    Format chosen;
    std::string file;
    Format format;
};

class Target : public ::testing::TestWithParam<TargetCase> {};

TEST_P(Target, FollowsTheExtensionTyped) {
    const auto target = transfer::exportTarget(GetParam().typed, GetParam().chosen);
    EXPECT_EQ(target.name, GetParam().file);
    EXPECT_EQ(target.format, GetParam().format);
}

INSTANTIATE_TEST_SUITE_P(
    Names, Target,
    ::testing::Values(
        TargetCase{"Csv", "/d/a.csv", Format::KeePassXml, "/d/a.csv", Format::Csv},
        TargetCase{"UpperXml", "/d/a.XML", Format::Csv, "/d/a.XML", Format::KeePassXml},
        TargetCase{"NoneTakesXml", "/d.x/a", Format::KeePassXml, "/d.x/a.xml", Format::KeePassXml},
        TargetCase{"NoneTakesCsv", "/d/a", Format::Csv, "/d/a.csv", Format::Csv},
        TargetCase{"HiddenName", "/d/.a", Format::Csv, "/d/.a.csv", Format::Csv},
        TargetCase{"OtherKeepsItsName", "/d/a.txt", Format::Csv, "/d/a.txt", Format::Csv},
        TargetCase{"UpperKdbx", "/d/a.KDBX", Format::Csv, "/d/a.KDBX", Format::Kdbx},
        TargetCase{"NoneTakesKdbx", "/d/a", Format::Kdbx, "/d/a.kdbx", Format::Kdbx},
        TargetCase{"XmlOverKdbx", "/d/a.xml", Format::Kdbx, "/d/a.xml", Format::KeePassXml}),
    RowName());

// An export holds every password in clear text: it is its owner's alone, also where it
// takes the place of a file that others could read, and not for a moment before.
TEST(Transfer, ExportFilesAreTheOwnersAlone) {
    // The ACL row is last because GTEST_SKIP leaves the whole test: on a file system without ACLs
    // the other rows have been checked by then.
    const struct {
        const char* name;
        std::optional<mode_t> before;  // an existing file's mode; none: a new file
        bool acl;                      // the existing file lets the user nobody read it too
    } rows[] = {
        {"new file", std::nullopt, false},
        {"over an owner-only file", 0600, false},
        {"over a file everyone may read", 0644, false},
        {"over a file everyone may write", 0666, false},
        {"over a file an ACL lets another user read", 0640, true},
    };
    const std::vector<Utf8Entry> entries = {{"n", "l", "p", "u", "m"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testing_support::TempFolder folder;
        const auto file = folder / "out.csv";
        if (row.before) {
            // The mode is set by a chmod of its own, since the umask may cut the mode a file is
            // created with.
            testing_support::writeBytes(file, "old");
            ::chmod(file.c_str(), *row.before);
            if (row.acl && !testing_support::giveNobodyReadByAcl(file)) {
                GTEST_SKIP() << "this file system keeps no ACLs";
            }
        }
        std::vector<mode_t> modes;
        {
            // The watch covers the write alone: the block ends it before the checks below read the
            // file, and the modes are copied out first.
            const testing_support::WatchedWrites watched;
            transfer::writeExportFile(file, transfer::exportBytes(entries, Format::Csv));
            modes = watched.modes();
        }
        EXPECT_EQ(testing_support::modeOf(file), 0600u);
        // With a size of 0, getxattr just asks how long the attribute is; a negative result means
        // that there is none to read. The mode alone would not show that another user was let in.
        EXPECT_LT(::getxattr(file.c_str(), "system.posix_acl_access", nullptr, 0), 0)
            << "no ACL lets anyone else in";
        // Without this, a watch that saw no write at all would let the loop below pass with
        // nothing checked.
        ASSERT_FALSE(modes.empty());
        for (const mode_t mode : modes) {
            EXPECT_EQ(mode, 0600u) << "the contents were written into a file others may read";
        }
        // Room for 1 is just enough for the single entry, so this also reads at the limit.
        EXPECT_EQ(transfer::readImportFile(file, 1), entries);
        // One name in the folder means that no temporary file is left beside the export.
        EXPECT_EQ(testing_support::entryCount(folder.path()), 1u);
    }
}

TEST(Transfer, HostOfAnAddress) {
    // Scheme, user part, port and path are dropped. The brackets of an IPv6 address are kept, so
    // its inner colons are not taken for a port, and a text without a scheme comes back whole.
    EXPECT_EQ(transfer::hostOf("https://a.example"), "a.example");
    EXPECT_EQ(transfer::hostOf("http://[::1]:80/x"), "[::1]");
    EXPECT_EQ(transfer::hostOf("android://hash@com.example.app/"), "com.example.app");
    EXPECT_EQ(transfer::hostOf("no-scheme"), "no-scheme");
}

}  // namespace

namespace {

// Runs both steps of an import as one action, so a case need not know whether the reading or the
// conversion to CP932 refuses it. room is the number of empty slots, 30 being a whole empty book.
std::string importing(const std::string& bytes, std::size_t room = 30) {
    return what([&] { transfer::toSlots(transfer::readEntries(bytes, room)); });
}

const std::string kChrome = "name,url,username,password,note\n";

std::string keePass(const std::string& entries) {
    return "<KeePassFile><Root><Group>" + entries + "</Group></Root></KeePassFile>";
}

// Title and password go in as raw XML, unescaped, so that a case can pass references such as &#0;
// through to the reader.
std::string keePassEntry(const std::string& title, const std::string& password) {
    return "<Entry><String><Key>Title</Key><Value>" + title +
           "</Value></String><String><Key>Password</Key><Value>" + password +
           "</Value></String></Entry>";
}

struct ImportCase {
    const char* name;
    std::string bytes;
    std::string says;  // a part of the message
};

class Import : public ::testing::TestWithParam<ImportCase> {};

// The whole message is there: none is cut short by a NUL of the file's, nor made long by a
// long field of it.
TEST_P(Import, RefusesAndSaysWhyInFull) {
    const auto message = importing(GetParam().bytes);
    EXPECT_NE(message.find(GetParam().says), std::string::npos) << message;
    // The closing 。 shows that the message was not cut at a NUL on its way through what(). The
    // refusal of a header ends differently, with the list of what can be read, and is known by
    // that phrase.
    EXPECT_TRUE(message.ends_with("。") || message.find("読み込めるのは") != std::string::npos)
        << message;
    // The limit is in bytes of UTF-8, about three for each Japanese character.
    EXPECT_LT(message.size(), 1200u);
}

// A NUL in a quoted name is shown as U+FFFD, and names and headers are cut after 40 characters
// with … added. The emoji after 100 letters lies beyond that cut and must still be named as the
// offending character. The explicit lengths, 9 and 8, keep the NULs inside the literals.
INSTANTIATE_TEST_SUITE_P(
    Files, Import,
    ::testing::Values(
        ImportCase{"XmlNulReference", keePass(keePassEntry("A", "pass&#0;word")),
                   "1 件目の項目「A」の「パスワード」に制御文字 (U+0000) があるため"},
        ImportCase{"XmlHexReference", keePass(keePassEntry("A", "&#x1;")),
                   "1 件目の項目「A」の「パスワード」に制御文字 (U+0001)"},
        ImportCase{"XmlNulWrittenOut", keePass(keePassEntry("A", std::string("pass\0word", 9))),
                   "1 件目の項目「A」の「パスワード」に制御文字 (U+0000)"},
        ImportCase{"XmlNulInTheName", keePass(keePassEntry("A&#0;B", "p")),
                   "1 件目の項目「A\uFFFDB」の「名前」に制御文字 (U+0000)"},
        ImportCase{"CsvNulInTheName", kChrome + std::string("A\0B,,,,\n", 8),
                   "1 件目の項目「A\uFFFDB」の「名前」に制御文字 (U+0000) があるため、読み込め"
                   "ません。何も読み込みませんでした。"},
        ImportCase{"LongNameQuotedShort", kChrome + std::string(100, 'a') + "😀,,,,\n",
                   "1 件目の項目「" + std::string(40, 'a') + "…」の「名前」にある文字「😀」"},
        ImportCase{"LongHeaderQuotedShort", std::string(100, 'h') + "\n",
                   "見出し行: " + std::string(40, 'h') + "…\n"},
        ImportCase{"XmlLongNameQuotedShort",
                   keePass("<Entry><String><Key>Title</Key><Value>" + std::string(100, 'n') +
                           "</Value></String><String><Key>Password</Key><Value Protected=\"True\""
                           ">c2VjcmV0</Value></String></Entry>"),
                   "「" + std::string(40, 'n') + "…」には暗号化された値"}),
    RowName());

// Reading stops at the first entry past the empty slots: what comes after it is never read
// (here, a bad quote).
TEST(Transfer, RoomIsTheEmptySlots) {
    const std::string tooMany =
        "項目が 3 件以上ありますが、空いているスロットは 2 個しかありません";
    // Entry c is the third for two slots and ends the reading. Had the reader gone on to d, the
    // message would be about its quote instead.
    EXPECT_NE(importing(kChrome + "a,,,,\nb,,,,\nc,,,,\nd,\"bad\"quote,,,\n", 2).find(tooMany),
              std::string::npos);
    EXPECT_NE(importing(keePass(keePassEntry("a", "") + keePassEntry("b", "") +
                                keePassEntry("c", "") + keePassEntry("d", "")),
                        2)
                  .find(tooMany),
              std::string::npos);
    // As many entries as there are slots still fit; the refusal starts with the one after them.
    // With no room at all the first entry is already too many, hence 1 件以上 below.
    EXPECT_EQ(transfer::readEntries(kChrome + "a,,,,\nb,,,,\n", 2).size(), 2u);
    EXPECT_NE(importing(kChrome + "a,,,,\n", 0).find("1 件以上"), std::string::npos);
}

TEST(Transfer, XmlReferencesAreDecodedWhole) {
    // The named references, decimal 65 for A, hexadecimal 42 for B and decimal 26085 for 日 each
    // become one character.
    const auto entries = transfer::readEntries(keePass(
        keePassEntry("a&lt;b&gt;&amp;&apos;&quot;&#65;&#x42;&#26085;", "&bogus;&#xD800;&#;&amp")));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Name, "a<b>&'\"AB日");
    // What is no valid reference stays as written: an unknown name, the surrogate D800, a number
    // without digits, and an ampersand never closed by a semicolon.
    EXPECT_EQ(entries[0].PW, "&bogus;&#xD800;&#;&amp");
}

// A file is read in pieces of 1 MiB: a character across the end of one is read whole, and a
// bad byte is found on its line in a later piece.
TEST(Transfer, PiecesKeepCharactersAndLinesWhole) {
    // before is the offset at which the three bytes of 日 begin. At 2^20 - 3 the character ends
    // exactly with the first piece, at - 2 and - 1 it is split after two bytes and after one, and
    // at 2^20 it opens the second piece.
    for (std::size_t before = (1u << 20) - 3; before <= (1u << 20) + 1; ++before) {
        std::string bytes = kChrome + "n,,,,";
        // The row so far is the header and the 5 bytes of n,,,, so the padding is before less
        // both, which is the count expected in the memo below.
        bytes += std::string(before - bytes.size(), 'm') + "日本\n";
        const auto entries = transfer::readEntries(bytes);
        ASSERT_EQ(entries.size(), 1u) << before;
        EXPECT_EQ(entries[0].Memo, std::string(before - kChrome.size() - 5, 'm') + "日本");
    }
    std::string bytes = kChrome;
    // Fills 3 MiB with good rows, so that the bad byte lies several pieces in and its line number
    // is right only if the count carries over from piece to piece.
    while (bytes.size() < (3u << 20)) {
        bytes += "n,,,,\n";
    }
    const auto lines = std::count(bytes.begin(), bytes.end(), '\n');
    // Each line so far ends in a newline, so the byte appended stands on line lines + 1.
    EXPECT_NE(what([&] {
                  transfer::readEntries(bytes + "\xff\n");
              }).find(std::to_string(lines + 1) + " 行目"),
              std::string::npos);
}

// A field is converted a run of characters at a time: runs longer than one step convert
// whole, and a character that does not come back is found in any of them.
TEST(Transfer, LongFieldsConvertWhole) {
    // 70,000 rounds make 490,000 bytes of UTF-8 and 350,000 of CP932. Characters of one and of
    // three bytes alternate, so the ends of the runs don't fall at a fixed place within a
    // character.
    std::string name;
    std::string cp932;
    for (int i = 0; i < 70'000; ++i) {
        name += "日a本";
        // The literal is split because a hex escape takes in all hex digits that follow: written
        // together, the letter a would become part of \xfa.
        cp932 +=
            "\x93\xfa"
            "a"
            "\x96\x7b";
    }
    std::string ascii;
    // The 95 printable characters from 0x20 to 0x7E must keep their byte values, the backslash and
    // the tilde included.
    for (char c = 0x20; c < 0x7F; ++c) {
        ascii += c;
    }
    const auto slots = transfer::toSlots({{name, ascii, "", "", "\t\n"}});
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].Name, cp932);
    EXPECT_EQ(slots[0].Login, ascii);
    // The bad character comes after more than 210,000 good ones, and after 100,001 in the next
    // check, so it is found only if the later runs are examined as closely as the first.
    EXPECT_NE(what([&] {
                  transfer::toSlots({{name + "日本¥", "", "", "", ""}});
              }).find("にある文字「¥」(U+00A5)"),
              std::string::npos);
    EXPECT_NE(what([&] {
                  transfer::toSlots({{"日" + std::string(100'000, 'x') + "−", "", "", "", ""}});
              }).find("にある文字「−」(U+2212)"),
              std::string::npos);
}

}  // namespace

namespace {

// How another program changes a file while the import reads it.
struct Change {
    const char* name;
    std::function<void(int fd)> make;
};

// The file begins as 63 bytes that end in Corr. The first change adds the 23 bytes that complete
// the row, and the second cuts the file to 40 bytes, inside the address.
const Change kChanges[] = {
    {"Appended", [](int fd) { ASSERT_GT(::write(fd, "ectHorseBatteryStaple,\n", 23), 0); }},
    {"Truncated", [](int fd) { ASSERT_EQ(::ftruncate(fd, 40), 0); }},
    // The same size, the modification time set back as `touch -r` does: the change time
    // tells.  The file's clock ticks coarsely, so the change waits for the next tick.
    {"TouchedBack",
     [](int fd) {
         struct stat st {};
         ASSERT_EQ(::fstat(fd, &st), 0);
         struct stat now = st;
         // Setting the mode the file already has alters nothing but the change time, so the loop
         // can repeat it until the clock has moved on.
         while (now.st_ctim.tv_sec == st.st_ctim.tv_sec &&
                now.st_ctim.tv_nsec == st.st_ctim.tv_nsec) {
             ASSERT_EQ(::fchmod(fd, st.st_mode & 07777), 0);  // sets the change time to now
             ASSERT_EQ(::fstat(fd, &now), 0);
         }
         ASSERT_EQ(::fstat(fd, &st), 0);
         ASSERT_EQ(::pwrite(fd, "X", 1, 40), 1);
         const struct timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(::futimens(fd, times), 0);
     }},
};

class ChangedWhileRead : public ::testing::TestWithParam<Change> {};

// The password "Corr" of a file still being written is never imported: another program
// changes the file after the import opened it and before it ends.
TEST_P(ChangedWhileRead, ImportsNothing) {
    testing_support::TempFolder folder;
    const auto file = folder / "in.csv";
    testing_support::writeBytes(file, kChrome + "site,https://s.example/,me,Corr");
    // The reader opens the file before the child is started, so what it knows of the file is the
    // state before the change.
    fs::FileReader reader(file);
    const pid_t writer = testing_support::startChild([&](int ready) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        GetParam().make(fd);
        ::close(fd);
        testing_support::signalReady(ready);
    });
    // Waiting for the child puts the change wholly between opening and reading. The outcome then
    // does not hang on timing.
    ASSERT_TRUE(testing_support::childSucceeded(writer));
    const auto message = what([&] { transfer::readImportFile(reader, 30); });
    EXPECT_NE(message.find("読み込んでいる間に大きさか更新日時が変わりました"), std::string::npos)
        << message;
    EXPECT_NE(message.find(file.string()), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Writers, ChangedWhileRead, ::testing::ValuesIn(kChanges),
                         testing_support::RowName());

// A FIFO or a device is refused as no regular file, as a save refuses it, and never opened:
// nobody writes this FIFO, and opening it would wait for ever.
TEST(Transfer, ImportRefusesAFifoOrADeviceAsASaveDoes) {
    testing_support::TempFolder folder;
    const auto fifo = folder / "pipe.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::filesystem::path& file : {fifo, std::filesystem::path("/dev/null")}) {
        // Stays empty if nothing is thrown, and the searches below then fail, so a missing refusal
        // is noticed without a failure call of its own. The same goes for saving.
        std::string reading;
        try {
            transfer::readImportFile(file, 30);
        } catch (const fs::FileError& e) {
            reading = e.what();
        }
        std::string saving;
        try {
            transfer::writeExportFile(file, "x");
        } catch (const fs::FileError& e) {
            saving = e.what();
        }
        for (const auto& message : {reading, saving}) {
            // Import and export must both give the path in quotes and the same reason, so the two
            // messages go through the same checks.
            EXPECT_NE(message.find("\"" + file.string() + "\""), std::string::npos) << message;
            EXPECT_NE(message.find("通常のファイルではありません(パイプやデバイス"),
                      std::string::npos)
                << message;
        }
    }
}

}  // namespace
