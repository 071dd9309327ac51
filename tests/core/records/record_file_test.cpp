/*
 * Reads and writes the record file, in which 150 lines fill 30 slots of five fields, and checks
 * both directions against literal bytes. The reading cases run through two readers, one going by
 * way of a file and one straight from memory, so that the two cannot drift apart. They start from
 * a table filled with known old values, which shows the slots a read left alone as well as those
 * it changed. The writer tests look at the exact bytes, at what reads back, at the file's mode and
 * at what is left after a failed write.
 */
#include "core/records/record_file.h"

#include "core/fs/file_error.h"
#include "core/fs/safe_file.h"
#include "support/core_support.h"
#include "support/fault_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

using book::PWcollection;
using book::RecordBook;
using records::parseRecordFile;
using records::readRecordFile;
using records::writeRecordFile;
using testing_support::readBytes;
using testing_support::TempFolder;
using testing_support::writeBytes;

// The text differs by slot and by field, so a value that lands in the wrong place shows: old(3) is
// "old3n", "old3l", "old3p", "old3u", "old3m".
PWcollection old(int s) {
    const auto t = "old" + std::to_string(s);
    return {t + "n", t + "l", t + "p", t + "u", t + "m"};
}

RecordBook oldTable() {
    RecordBook t;
    for (int s = 1; s <= 30; ++s) {
        t[s] = old(s);
    }
    return t;
}

// Both ends are included: lines(1, 2) gives "L1\r\nL2\r\n".
std::string lines(int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i) {
        out += "L" + std::to_string(i) + "\r\n";
    }
    return out;
}

struct ReadCase {
    const char* name;
    std::string bytes;
    std::map<int, PWcollection> changed;  // every other slot keeps its old contents
};

// A slot reached by even one line is replaced whole: seven lines fill slot 1 and the first two
// fields of slot 2, whose other three become empty instead of keeping their old text. A slot that
// no line reaches is absent from the map. Literals are split after \x1a where a hex digit follows,
// since the escape would otherwise swallow it.
const ReadCase kReadCases[] = {
    {"empty file", "", {}},
    {"seven lines",
     "a1\r\na2\r\na3\r\na4\r\na5\r\nb1\r\nb2\r\n",
     {{1, {"a1", "a2", "a3", "a4", "a5"}}, {2, {"b1", "b2", "", "", ""}}}},
    {"no line end at the physical end", "a1", {{1, {"a1", "", "", "", ""}}}},
    {"0x1A ends the data",
     std::string("a1\r\na2\x1a"
                 "b\r\nc\r\nd\r\ne\r\nf\r\n"),
     {{1, {"a1", "a2", "", "", ""}}}},
    {"0x1A first",
     std::string("\x1a"
                 "a\r\n"),
     {}},
    {"0x1A right after a full slot",
     std::string("1\r\n2\r\n3\r\n4\r\n5\r\n\x1a"
                 "x\r\n"),
     {{1, {"1", "2", "3", "4", "5"}}}},
    {"lone CR ends a line, CR LF LF keeps one LF",
     "a1\ra2\r\r\na4\ra5\r\n\nz\r\n",
     {{1, {"a1", "a2", "", "a4", "a5"}}, {2, {"\nz", "", "", "", ""}}}},
    {"LF-only file is one line", "a\nb\nc\n", {{1, {"a\nb\nc\n", "", "", "", ""}}}},
    {"empty line after the last full slot is one more slot",
     "1\r\n2\r\n3\r\n4\r\n5\r\n\r\n",
     {{1, {"1", "2", "3", "4", "5"}}, {2, {"", "", "", "", ""}}}},
    {"long and space-led fields",
     "  lead\r\n" + std::string(300, 'x') + "\r\n\t\r\n \r\n" + std::string(70000, 'y') + "\r\n",
     {{1, {"  lead", std::string(300, 'x'), "\t", " ", std::string(70000, 'y')}}}},
};

// The two readers of the same rules: of a file that holds the bytes, and of the bytes.
struct Reader {
    const char* name;
    // The table comes in already filled, and the reader changes it in place. A plain function
    // pointer is enough because the lambdas below capture nothing.
    void (*read)(const std::string& bytes, RecordBook& table);
};

const Reader kReaders[] = {
    {"file",
     [](const std::string& bytes, RecordBook& table) {
         TempFolder folder;
         writeBytes(folder / "book.txt", bytes);
         readRecordFile(folder / "book.txt", table);
     }},
    {"bytes", [](const std::string& bytes, RecordBook& table) { parseRecordFile(bytes, table); }},
};

TEST(RecordFileReader, FollowsTheLineRules) {
    for (const Reader& reader : kReaders) {
        for (const auto& c : kReadCases) {
            RecordBook t = oldTable();
            reader.read(c.bytes, t);
            // Going through all 30 slots, not just the changed ones, also catches a read that
            // spills into a slot it should leave alone.
            for (int s = 1; s <= 30; ++s) {
                const auto it = c.changed.find(s);
                EXPECT_EQ(t[s], it == c.changed.end() ? old(s) : it->second)
                    << reader.name << ", " << c.name << ": slot " << s;
            }
        }
    }
}

TEST(RecordFileReader, IgnoresLinesAfterThe150th) {
    for (const Reader& reader : kReaders) {
        RecordBook t = oldTable();
        // 30 slots of five fields take 150 lines, so L150 is the last field of slot 30. L151 to
        // L160 must be dropped: wrapping round would put L151 into the name of slot 1.
        reader.read(lines(1, 160), t);
        EXPECT_EQ(t[1].Name, "L1") << reader.name;
        EXPECT_EQ(t[30].Memo, "L150") << reader.name;
    }
}

TEST(RecordFileWriter, WritesExactly150LinesEvenForOneFilledSlot) {
    RecordBook t;
    t[1] = {"n", "l", "p", "u", "m"};
    const std::string bytes = records::recordFileBytes(t);
    std::string expected = "n\r\nl\r\np\r\nu\r\nm\r\n";
    // Slot 1 gives five lines, and the 29 empty slots give 29 * 5 = 145 bare line ends.
    for (int i = 0; i < 145; ++i) {
        expected += "\r\n";
    }
    EXPECT_EQ(bytes, expected);
}

TEST(RecordFileWriter, FullJapaneseBookMatchesIndependentCp932Bytes) {
    // Bytes from Python's cp932 codec: アマゾン, yahoo@example.jp, パス①, https://例え.jp/,
    // ～メモ LF ２行目.
    const PWcollection entry{"\x83\x41\x83\x7d\x83\x5d\x83\x93", "yahoo@example.jp",
                             "\x83\x70\x83\x58\x87\x40", "https://\x97\xe1\x82\xa6.jp/",
                             "\x81\x60\x83\x81\x83\x82\x0a\x82\x51\x8d\x73\x96\xda"};
    RecordBook t;
    for (int s = 1; s <= 30; ++s) {
        t[s] = entry;
    }
    std::string expected;
    for (int s = 1; s <= 30; ++s) {
        expected +=
            "\x83\x41\x83\x7d\x83\x5d\x83\x93\r\nyahoo@example.jp\r\n"
            "\x83\x70\x83\x58\x87\x40\r\nhttps://\x97\xe1\x82\xa6.jp/\r\n"
            "\x81\x60\x83\x81\x83\x82\x0a\x82\x51\x8d\x73\x96\xda\r\n";
    }
    TempFolder folder;
    writeRecordFile(t, folder / "book.txt");
    EXPECT_EQ(readBytes(folder / "book.txt"), expected);
    // Starting from the old values makes the comparison prove that each slot was overwritten. The
    // LF inside the memo has to come back as part of the field, not as a line end.
    RecordBook back = oldTable();
    readRecordFile(folder / "book.txt", back);
    EXPECT_EQ(back, t);
}

TEST(RecordFileWriter, MultiLineNotesReadBackIntoTheirOwnSlot) {
    RecordBook t;
    // A CR left inside a field would end the line early on reading and push the fields after it
    // out of place. The writer therefore turns CR LF and a lone CR into LF, and slot 4 is filled
    // to show that nothing shifted.
    t[3].Memo = "line 1\nline 2\r\nline 3\rline 4";
    t[3].Name = "cr\r\nin a name";
    t[4].Name = "next";
    TempFolder folder;
    writeRecordFile(t, folder / "book.txt");
    const std::string written = readBytes(folder / "book.txt");
    // One CR for each of the 150 line ends, and none from the fields.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\r'), 150);
    RecordBook back;
    readRecordFile(folder / "book.txt", back);
    EXPECT_EQ(back[3].Memo, "line 1\nline 2\nline 3\nline 4");
    EXPECT_EQ(back[3].Name, "cr\nin a name");
    EXPECT_EQ(back[4].Name, "next");
}

TEST(RecordFileWriter, NewFileIsOwnerOnlyAndExistingFileKeepsItsMode) {
    TempFolder folder;
    writeRecordFile(RecordBook{}, folder / "new.txt");
    EXPECT_EQ(testing_support::modeOf(folder / "new.txt"), 0600u);
    // The chmod that follows fixes the mode at 0644 whatever the umask is, so the check cannot
    // pass by way of the 0600 that a new file gets.
    writeBytes(folder / "shared.txt", "x");
    ::chmod((folder / "shared.txt").c_str(), 0644);
    writeRecordFile(RecordBook{}, folder / "shared.txt");
    EXPECT_EQ(testing_support::modeOf(folder / "shared.txt"), 0644u);
}

TEST(RecordFileWriter, InjectedWriteFailureKeepsTheOldFile) {
    TempFolder folder;
    writeBytes(folder / "book.txt", "old\r\n");
    {
        // The block ends this object's life before the file is read back and the folder is
        // counted.
        const testing_support::FailingWrites failing(1, EIO);
        EXPECT_THROW(writeRecordFile(oldTable(), folder / "book.txt"), fs::FileError);
    }
    EXPECT_EQ(readBytes(folder / "book.txt"), "old\r\n");
    // The single entry is book.txt itself: a failed write may leave no temporary file beside it.
    EXPECT_EQ(testing_support::entryCount(folder.path()), 1u);
}

TEST(RecordFileReader, FailuresRaiseFileErrors) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "dir.txt");
    RecordBook t = oldTable();
    EXPECT_THROW(readRecordFile(folder / "dir.txt", t), fs::FileError);
    EXPECT_THROW(readRecordFile(folder / "missing.txt", t), fs::FileError);
    // Neither failure may touch the caller's table, not even to empty it.
    EXPECT_EQ(t, oldTable());
}

TEST(RecordFileReader, AnyBytesReadWithoutHarm) {
    // The fixed seed repeats the same inputs from run to run, so a failure can be reproduced.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    TempFolder folder;
    for (int i = 0; i < 200; ++i) {
        // Lengths run from 0 to 1999, so an empty file can come up too.
        std::string bytes(static_cast<std::size_t>(rng() % 2000), '\0');
        for (auto& b : bytes) {
            b = static_cast<char>(byte(rng));
        }
        writeBytes(folder / "bin.dat", bytes);
        RecordBook t;
        readRecordFile(folder / "bin.dat", t);
        for (int s = 1; s <= 30; ++s) {
            for (int k = 1; k <= 5; ++k) {
                // CR ends a line and 0x1A ends the data, so neither can be part of a field,
                // whatever the input.
                ASSERT_EQ(t[s].field(k).find('\r'), std::string::npos);
                ASSERT_EQ(t[s].field(k).find('\x1a'), std::string::npos);
            }
        }
        // Like t, this book starts out empty, so the two can differ only by what the readers
        // stored.
        RecordBook parsed;
        parseRecordFile(bytes, parsed);
        ASSERT_EQ(parsed, t) << "the bytes read otherwise than the file";
    }
}

}  // namespace
