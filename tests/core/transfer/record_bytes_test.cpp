// A book sent out as a KeePass file (XML or database) and brought back keeps its bytes,
// CP932's second codes of a character too, unless the text was edited elsewhere meanwhile.
#include "core/book/open_book.h"
#include "core/text/cp932.h"
#include "core/transfer/kdbx.h"
#include "core/transfer/keepass_xml.h"
#include "core/transfer/transfer.h"
#include "support/core_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using book::PWcollection;
using password::Secret;
using testing_support::PrintTo;
using testing_support::RowName;
using transfer::Format;
using transfer::Utf8Entry;

// For texts known to convert: value() throws where there is no result.
std::string utf8(const std::string& cp932) {
    return text::convertedText(cp932, text::Encoding::Cp932, text::Encoding::Utf8).value();
}

std::string cp932(const std::string& utf8) {
    return text::convertedText(utf8, text::Encoding::Utf8, text::Encoding::Cp932).value();
}

// Every two-byte code of CP932 whose character converts to another code.
std::vector<std::string> secondCodes() {
    std::vector<std::string> codes;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const std::string code = {static_cast<char>(lead), static_cast<char>(trail)};
            const auto text =
                text::convertedText(code, text::Encoding::Cp932, text::Encoding::Utf8);
            // Pairs that are no character give no text and drop out. A pair such as B1 41 reads as
            // two single-byte characters and comes back the same, so it drops out too. 87 90 reads
            // as ≒, which converts to 81 E0, so it is kept.
            if (text &&
                text::convertedText(*text, text::Encoding::Utf8, text::Encoding::Cp932) != code) {
                codes.push_back(code);
            }
        }
    }
    return codes;
}

// Copies the slots in order into a vector, so that two books compare with one ==.
std::vector<PWcollection> slotsOf(const book::RecordBook& table) {
    std::vector<PWcollection> slots;
    for (int s = book::kFirstSlot; s <= book::kLastSlot; ++s) {
        slots.push_back(table[s]);
    }
    return slots;
}

const transfer::KdbxOptions kQuick{transfer::KdbxCipher::ChaCha20, {256 << 10, 2, 2}};

// Has the same signature as throughXml, so a test can loop over both ways out and back.
std::vector<Utf8Entry> throughKdbx(const std::vector<Utf8Entry>& entries) {
    const Secret password(std::string_view("パス"));
    std::vector<Utf8Entry> back;
    for (auto& found :
         transfer::readKdbx(transfer::kdbxBytes(entries, password, kQuick), password)) {
        back.push_back(std::move(found.entry));
    }
    return back;
}

std::vector<Utf8Entry> throughXml(const std::vector<Utf8Entry>& entries) {
    return transfer::readEntries(transfer::exportBytes(entries, Format::KeePassXml));
}

TEST(RecordBytes, EverySecondCodeComesBackThroughXmlAndDatabases) {
    const auto codes = secondCodes();
    // NEC's row 13 (8790 ≒ …), NEC's selection of IBM's kanji (ED40-EEFC) and IBM's own
    // (FA40-FC4B) that are NEC's or JIS's already.
    ASSERT_EQ(codes.size(), 398u);
    book::RecordBook table;
    // Spreads the codes over 30 slots of 5 fields: code 0 goes to slot 1 field 1, code 30 to slot
    // 1 field 2, and code 150 to slot 1 field 1 again, hence the +=. Field 5 is the memo, which
    // may hold line breaks; the other fields get a space.
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const int s = static_cast<int>(i % 30) + 1;
        const int k = static_cast<int>(i / 30 % 5) + 1;
        table[s].field(k) += codes[i] + (k == 5 ? "\n" : " ");
    }
    for (const auto& through : {throughXml, throughKdbx}) {
        book::RecordBook back;
        // Exported entries carry no slot numbers. The books match slot for slot because all 30
        // slots are in use and an empty book is filled from the first one on.
        book::fillEmptySlots(back, transfer::toSlots(through(transfer::exportEntries(table))));
        EXPECT_EQ(slotsOf(back), slotsOf(table));
    }
}

struct SecondCode {
    const char* name;
    std::string second;  // a code that converts to another one
    std::string first;   // that one
};

class SecondCodes : public ::testing::TestWithParam<SecondCode> {};

TEST_P(SecondCodes, KeptWhileTheTextIsTheSameTakenFromTheTextOnceEdited) {
    const auto& [name, second, first] = GetParam();
    // Both codes must read as the same character, or the rest of the test would prove nothing.
    ASSERT_EQ(utf8(second), utf8(first));
    book::RecordBook table;
    table[3] = {cp932("名") + second, "id", "pw" + second, "https://a.example/",
                cp932("備考\n") + second};
    table[5] = {cp932("名") + first, "id", "pw" + first, "", ""};
    const auto entries = transfer::exportEntries(table);
    ASSERT_EQ(entries.size(), 2u);
    // The bytes travel along only where converting the text back would give others: slot 3 holds
    // second codes and needs them, slot 5 holds first codes and does not.
    EXPECT_EQ(entries[0].recordBytes, table[3]);
    EXPECT_EQ(entries[1].recordBytes, std::nullopt);  // its text gives it back

    // What the text alone would give back.
    Utf8Entry textOnly = entries[0];
    textOnly.recordBytes.reset();
    EXPECT_EQ(transfer::toSlots({textOnly})[0].PW, "pw" + first);

    for (const auto& through : {throughXml, throughKdbx}) {
        auto back = through(entries);
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(transfer::toSlots(back), (std::vector<PWcollection>{table[3], table[5]}));
        // Edited in the other program: the edited fields take their new text, the others
        // keep their bytes.
        back[0].Name = "新しい名" + utf8(second);
        back[0].URL = "https://b.example/";
        // Each field is judged by itself. The new name is converted from its text, so its last
        // character gets the first code, while the untouched password and memo keep the second.
        EXPECT_EQ(transfer::toSlots(back)[0],
                  (PWcollection{cp932("新しい名") + first, "id", "pw" + second,
                                "https://b.example/", cp932("備考\n") + second}));
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, SecondCodes,
                         ::testing::Values(SecondCode{"NecSelectedIbmKanji", "\xED\x40",
                                                      "\xFA\x5C"},
                                           SecondCode{"NecRowThirteen", "\x87\x90", "\x81\xE0"},
                                           SecondCode{"IbmRomanNumeral", "\xFA\x4A", "\x87\x54"},
                                           SecondCode{"IbmNotSign", "\xFA\x54", "\x81\xCA"},
                                           SecondCode{"NecSelectedNotSign", "\xEE\xF9", "\x81\xCA"},
                                           SecondCode{"IbmBecause", "\xFA\x5B", "\x81\xE6"},
                                           SecondCode{"NecBecause", "\x87\x9A", "\x81\xE6"}),
                         RowName());

TEST(RecordBytes, OnlyTheEntriesThatNeedThemCarryThem) {
    book::RecordBook table;
    table[1] = {"\x81\x60\x81\x7c\x81\x5f\x87\x40", "id", "pw", "", ""};  // ～－＼①
    table[2] = {"\x87\x90", "", "", "", ""};
    // Record 1 has codes that convert back to themselves, the circled digit of row 13 included.
    // Record 2 has 87 90, which would come back as 81 E0, so the key must appear once, after that
    // record's name.
    const std::string xml =
        transfer::exportBytes(transfer::exportEntries(table), Format::KeePassXml);
    const std::string key = "<Key>" + std::string(transfer::kRecordBytesKey) + "</Key>";
    const auto at = xml.find(key);
    ASSERT_NE(at, std::string::npos) << xml;
    EXPECT_EQ(xml.find(key, at + 1), std::string::npos) << xml;
    EXPECT_LT(xml.find("<Value>≒</Value>"), at) << xml;
    // KeePassXC hides it as it hides a password.
    EXPECT_EQ(xml.compare(xml.find("<Value", at), 30, "<Value ProtectInMemory=\"True\">"), 0)
        << xml;
}

TEST(RecordBytes, ValuesReadBackAndAnythingElseIsNoValue) {
    // The fields include empty ones, a NUL and a line break, so the value can't rely on a
    // separator or a terminator to tell where a field ends.
    const PWcollection fields = {"\x87\x90", "", std::string("a\0b", 3), "", "\n"};
    const Secret value = transfer::recordBytesValue(fields);
    EXPECT_EQ(transfer::recordBytesOf(value.view()), fields);
    // A record with five empty fields is still a value, distinct from the nullopt that stands for
    // an unreadable one.
    EXPECT_EQ(transfer::recordBytesOf(transfer::recordBytesValue({}).view()), PWcollection{});
    const std::string whole(value.view());
    // The string may have been altered in another program, so damage of any of these kinds, from a
    // value cut to 8 characters to one with more appended, must give nullopt and not a partly
    // filled record.
    for (const std::string& other : {std::string(), std::string("@@@@"), whole.substr(0, 8),
                                     whole + "AAAA", std::string("/////w=="),
                                     // five lengths, the first 2^32 - 1
                                     std::string("/////wAAAAAAAAAAAAAAAAAAAAAA")}) {
        EXPECT_EQ(transfer::recordBytesOf(other), std::nullopt) << other;
    }
}

}  // namespace
