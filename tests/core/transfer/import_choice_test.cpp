#include "core/transfer/import_choice.h"

#include "core/fs/reading.h"
#include "core/transfer/csv_format.h"
#include "core/transfer/keepass_xml.h"
#include "support/core_support.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using book::PWcollection;
using transfer::KeePassEntry;
using transfer::Utf8Entry;

// KeePassXC's CSV export of a database made in Japanese and of one made in English.
TEST(ImportChoice, CsvKeepsKeePassXcGroupsAndItsRecycleBin) {
    const auto entries = transfer::readGroupedCsv(
        "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\"\n"
        "\"Root\",\"a\",\"\",\"\",\"\",\"\",\"\",\"0\"\n"
        "\"Root/ゴミ箱\",\"b\",\"\",\"\",\"\",\"\",\"\",\"0\"\n"
        "\"Passwords/Recycle Bin\",\"c\",\"\",\"\",\"\",\"\",\"\",\"0\"\n"
        "\"Passwords/Recycle Bin/Old\",\"d\",\"\",\"\",\"\",\"\",\"\",\"0\"\n"
        "\"Passwords/Mail/Recycle Bin\",\"e\",\"\",\"\",\"\",\"\",\"\",\"0\"\n"
        "\"ゴミ箱\",\"f\",\"\",\"\",\"\",\"\",\"\",\"0\"\n"
        "\"Root/ゴミ箱の横\",\"g\",\"\",\"\",\"\",\"\",\"\",\"0\"\n"
        "\"Passwords/Mail\",\"h\",\"\",\"\",\"\",\"\",\"\",\"0\"\n");
    const std::vector<std::pair<std::string, bool>> expected = {
        {"Root", false},
        {"Root/ゴミ箱", true},
        {"Passwords/Recycle Bin", true},
        {"Passwords/Recycle Bin/Old", true},    // a group moved into the bin
        {"Passwords/Mail/Recycle Bin", false},  // not directly below the root
        {"ゴミ箱", false},                      // the root itself
        {"Root/ゴミ箱の横", false},
        {"Passwords/Mail", false},
    };
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].entry.Name, std::string(1, static_cast<char>('a' + i)));
        EXPECT_EQ(entries[i].group, expected[i].first);
        EXPECT_EQ(entries[i].inRecycleBin, expected[i].second) << expected[i].first;
    }
}

// Bitwarden's folders are groups to show, but it has no recycle bin among them; the browsers'
// CSV has no groups.
TEST(ImportChoice, OtherCsvLayoutsHaveNoRecycleBin) {
    const auto bitwarden = transfer::readGroupedCsv(
        "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,"
        "login_password,login_totp\n"
        "Passwords/Recycle Bin,,login,x,,,,https://x.example/,u,p,\n");
    ASSERT_EQ(bitwarden.size(), 1u);
    EXPECT_EQ(bitwarden[0].group, "Passwords/Recycle Bin");
    EXPECT_FALSE(bitwarden[0].inRecycleBin);
    const auto chrome =
        transfer::readGroupedCsv("name,url,username,password,note\nn,https://x.example/,u,p,\n");
    ASSERT_EQ(chrome.size(), 1u);
    EXPECT_EQ(chrome[0].group, "");
    EXPECT_FALSE(chrome[0].inRecycleBin);
}

book::RecordBook bookOf(const std::vector<std::pair<int, PWcollection>>& slots) {
    book::RecordBook table;
    for (const auto& [s, slot] : slots) {
        table[s] = slot;
    }
    return table;
}

// Each entry against a book that holds 「銀行」 (with ≒ as its second code 8790 in the
// password), a nameless slot 7 and ASCII entries.
TEST(ImportChoice, EntriesTheBookHoldsOrTheBinHoldsStartUnchecked) {
    const book::RecordBook table = bookOf({
        {1, {"\x8B\xE2\x8D\x73", "id", "pw\x87\x90", "https://old.example/", "memo"}},  // 銀行
        {7, {"", "seven", "7pw", "", ""}},
        {9, {"mail", "me", "secret", "", ""}},
    });
    Utf8Entry keptBytes{"銀行", "id", "pw≒", "", ""};
    keptBytes.recordBytes = table[1];
    const struct {
        const char* name;
        KeePassEntry entry;
        bool checked;
    } cases[] = {
        {"new", {{"new", "id", "pw", "", ""}, "Root", false}, true},
        {"in the bin", {{"new", "id", "pw", "", ""}, "Root/ゴミ箱", true}, false},
        // Name, login ID and password decide; URL and notes may differ.
        {"held, other URL and notes",
         {{"mail", "me", "secret", "https://x/", "n"}, "", false},
         false},
        {"other password", {{"mail", "me", "Secret", "", ""}, "", false}, true},
        {"other login", {{"mail", "me2", "secret", "", ""}, "", false}, true},
        {"other name", {{"Mail", "me", "secret", "", ""}, "", false}, true},
        // ≒ converts to 81E0, the slot holds 8790: not the same bytes...
        {"another code of a character", {{"銀行", "id", "pw≒", "", ""}, "", false}, true},
        // ...unless the entry keeps the slot's own bytes, as this program's export writes.
        {"its record bytes", {keptBytes, "", false}, false},
        // A nameless slot is exported as "スロット 7".
        {"nameless slot by its number", {{"スロット 7", "seven", "7pw", "", ""}, "", false}, false},
        {"nameless slot, other number", {{"スロット 8", "seven", "7pw", "", ""}, "", false}, true},
        {"nameless slot, nameless entry", {{"", "seven", "7pw", "", ""}, "", false}, false},
        // Text that cannot be stored is held by no slot, and is offered (toSlots refuses it).
        {"unstorable", {{"mail", "me", "secret¥", "", ""}, "", false}, true},
    };
    std::vector<KeePassEntry> entries;
    for (const auto& c : cases) {
        entries.push_back(c.entry);
    }
    const std::vector<bool> checks = transfer::initialChecks(entries, table);
    ASSERT_EQ(checks.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(checks[i], cases[i].checked) << cases[i].name;
    }
    // An empty book holds nothing: only the bin is left out.
    const std::vector<bool> fresh = transfer::initialChecks(entries, book::RecordBook());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(fresh[i], !entries[i].inRecycleBin) << cases[i].name;
    }
}

// What this program exports comes back unchecked, duplicate codes and nameless slots too.
TEST(ImportChoice, AnExportOfTheBookIsAllHeld) {
    const book::RecordBook table = bookOf({
        {2, {"\x8B\xE2\x8D\x73", "id", "pw\x87\x90", "", ""}},
        {5, {"", "", "only-pw", "", "notes"}},
    });
    const std::string bytes = transfer::keePassXmlBytes(transfer::exportEntries(table));
    std::vector<KeePassEntry> entries;
    for (auto& e : transfer::readEntries(bytes)) {
        entries.push_back({std::move(e), "ノルテカ", false});
    }
    EXPECT_EQ(transfer::initialChecks(entries, table), (std::vector<bool>{false, false}));
}

// An import offers the recycle bin's entries too, marked, each with its group, from a file
// of either format, read as the record files are; room counts what lies outside the bin.
TEST(ImportChoice, ImportFilesGiveGroupsAndTheBin) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KeePassFile><Meta>"
        "<RecycleBinEnabled>True</RecycleBinEnabled>"
        "<RecycleBinUUID>cmVjeWNsZWJpbnV1aWQxMg==</RecycleBinUUID></Meta><Root><Group>"
        "<Name>ルート</Name>"
        "<Entry><String><Key>Title</Key><Value>一</Value></String></Entry>"
        "<Group><UUID>cmVjeWNsZWJpbnV1aWQxMg==</UUID><Name>ゴミ箱</Name>"
        "<Entry><String><Key>Title</Key><Value>消した</Value></String>"
        "<String><Key>Notes</Key><Value>a\r\nb</Value></String></Entry></Group>"
        "<Group><Name>メール</Name>"
        "<Entry><String><Key>Title</Key><Value>二</Value></String></Entry></Group>"
        "</Group></Root></KeePassFile>";
    const std::string csv =
        "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\"\r\n"
        "\"ルート\",\"一\",\"\",\"\",\"\",\"\"\r\n"
        "\"ルート/ゴミ箱\",\"消した\",\"\",\"\",\"\",\"a\r\nb\"\r\n"
        "\"ルート/メール\",\"二\",\"\",\"\",\"\",\"\"\r\n";
    const std::vector<std::tuple<std::string, std::string, bool>> expected = {
        {"一", "ルート", false}, {"消した", "ルート/ゴミ箱", true}, {"二", "ルート/メール", false}};
    testing_support::TempFolder folder;
    for (const auto& [name, bytes, room] :
         {std::tuple{"xml", xml, std::size_t{2}}, std::tuple{"csv", csv, std::size_t{3}}}) {
        const auto file = folder / (std::string("export.") + name);
        testing_support::writeBytes(file, bytes);
        fs::FileReader reader(file);
        const auto entries = transfer::readGroupedImportFile(reader, room);
        ASSERT_EQ(entries.size(), expected.size()) << name;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].entry.Name, std::get<0>(expected[i])) << name;
            EXPECT_EQ(entries[i].group, std::get<1>(expected[i])) << name;
            EXPECT_EQ(entries[i].inRecycleBin, std::get<2>(expected[i])) << name;
        }
        EXPECT_EQ(entries[1].entry.Memo, "a\nb") << name;  // line breaks made LF
        fs::FileReader again(file);
        EXPECT_THROW(transfer::readGroupedImportFile(again, room - 1), transfer::TransferError)
            << name;
    }
    // The plain import still leaves KeePass XML's bin out.
    EXPECT_EQ(transfer::readEntries(xml).size(), 2u);
}

TEST(ImportChoice, ChosenEntriesKeepTheFilesOrder) {
    std::vector<KeePassEntry> entries;
    for (const char* name : {"a", "b", "c", "d"}) {
        entries.push_back({{name, "", "", "", ""}, "", false});
    }
    const auto chosen = transfer::chosenEntries(entries, {3, 0, 3, 2});
    ASSERT_EQ(chosen.size(), 3u);
    EXPECT_EQ(chosen[0].Name, "a");
    EXPECT_EQ(chosen[1].Name, "c");
    EXPECT_EQ(chosen[2].Name, "d");
}

}  // namespace
