// The exchange formats against the real KeePassXC command line (keepassxc-cli): what the
// program exports, KeePassXC imports whole, and what KeePassXC exports, the program reads
// into the record book.  Every database and file lives in a temporary folder.
#include "core/book/open_book.h"
#include "core/records/record_file.h"
#include "core/transfer/transfer.h"
#include "rigs/keepassxc/client_entries.h"
#include "rigs/keepassxc/run_program.h"
#include "support/core_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using book::PWcollection;
using testing_support::kClientEntries;
using testing_support::readBytes;
using testing_support::TempFolder;
using testing_support::writeBytes;

// Runs keepassxc-cli with these arguments and standard input; its standard output.  The test
// fails when it does not end with exit code 0.
std::string keepassxc(const TempFolder& folder, const std::vector<std::string>& args,
                      const std::string& input) {
    std::vector<std::string> command = {"keepassxc-cli"};
    command.insert(command.end(), args.begin(), args.end());
    return testing_support::runProgram(folder, std::move(command), input);
}

book::RecordBook bookOf(const std::vector<transfer::Utf8Entry>& entries, int firstSlot) {
    book::RecordBook table;
    const auto slots = transfer::toSlots(entries);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        table[firstSlot + static_cast<int>(i) * 2] = slots[i];
    }
    return table;
}

TEST(KeePassXc, ImportsTheExportedXmlWhole) {
    TempFolder folder;
    const auto table = bookOf(kClientEntries, 3);
    const auto xml = folder / "export.xml";
    transfer::writeExportFile(
        xml, transfer::exportBytes(transfer::exportEntries(table), transfer::Format::KeePassXml));
    const auto db = (folder / "imported.kdbx").string();
    keepassxc(folder, {"import", "-q", "-p", "-t", "100", xml.string(), db}, "pw\npw\n");
    const std::string csv = keepassxc(folder, {"export", "-q", "-f", "csv", db}, "pw\n");
    ASSERT_TRUE(csv.starts_with("\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\""))
        << csv;
    EXPECT_EQ(transfer::readEntries(csv), kClientEntries);
}

// CP932's second codes of a character (≒ as 8790, 纊 as ED40, Ⅰ as FA4A) through our XML,
// KeePassXC's import and its own XML export: the record file comes back byte for byte.
TEST(KeePassXc, ItsXmlExportOfOurXmlGivesBackTheRecordBytes) {
    TempFolder folder;
    book::RecordBook table;
    table[2] = testing_support::kSecondCodesSlot;
    table[5] = {"plain", "login", "pw", "", ""};
    const auto xml = folder / "export.xml";
    transfer::writeExportFile(
        xml, transfer::exportBytes(transfer::exportEntries(table), transfer::Format::KeePassXml));
    const auto db = (folder / "imported.kdbx").string();
    keepassxc(folder, {"import", "-q", "-p", "-t", "100", xml.string(), db}, "pw\npw\n");
    const auto again = folder / "again.xml";
    writeBytes(again, keepassxc(folder, {"export", "-q", "-f", "xml", db}, "pw\n"));

    book::RecordBook back;
    book::fillEmptySlots(back, transfer::toSlots(transfer::readImportFile(again, 30)));
    book::RecordBook expected;
    expected[1] = table[2];
    expected[2] = table[5];
    EXPECT_EQ(records::recordFileBytes(back), records::recordFileBytes(expected));
}

TEST(KeePassXc, ItsCsvExportReadsIntoTheRecordFileExpected) {
    TempFolder folder;
    const auto db = (folder / "made.kdbx").string();
    testing_support::makeKeePassXcDatabase(folder, db,
                                           {kClientEntries.begin(), kClientEntries.end()});
    const auto csv = folder / "export.csv";
    writeBytes(csv, keepassxc(folder, {"export", "-q", "-f", "csv", db}, "pw\n"));

    book::RecordBook table;
    table[1].Name = "used";
    const auto slots = book::fillEmptySlots(
        table, transfer::toSlots(transfer::readImportFile(csv, book::emptySlots(table).size())));
    EXPECT_EQ(slots, (std::vector<int>{2, 3, 4, 5}));

    // The same book made by hand: slot 1 kept, the entries in 2 to 5 in CP932.
    book::RecordBook expected;
    expected[1].Name = "used";
    expected[2] = {"\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x8b\xe2\x8d\x73",
                   "\x8e\x52\x93\x63, \x91\xbe\x98\x59", "pa\"ss,word\"",
                   "https://bank.example/\x83\x8d\x83\x4f\x83\x43\x83\x93?a=1&b=2",
                   "\x88\xea\x8d\x73\x96\xda\n\x93\xf1\x8d\x73\x96\xda, \"\x88\xf8\x97\x70\"\n\n"
                   "\x8d\xc5\x8c\xe3\x82\xcc\x8d\x73"};
    expected[3] = {"\x8b\xf3\x82\xcc\x97\x93", "", "", "", ""};
    expected[4] = {"\x83\x81\x81\x5b\x83\x8b <\x8e\x64\x8e\x96>", "taro@example.com",
                   " \x91\x4f\x8c\xe3\x82\xc9\x8b\xf3\x94\x92 ", "",
                   "'\x92\x50\x88\xea\x88\xf8\x97\x70\x95\x84' & "
                   "\x83\x41\x83\x93\x83\x70\x83\x54\x83\x93\x83\x68"};
    expected[5] = {"\x81\x60\x81\x7c\x81\x5f\x87\x40", "id", "\\backslash", "",
                   "\x83\x5e\x83\x75\t\x82\xa0\x82\xe8"};
    const auto record = folder / "book.txt";
    records::writeRecordFile(table, record);
    EXPECT_EQ(readBytes(record), records::recordFileBytes(expected));
}

}  // namespace
