// The record file on a full disk (a tmpfs mounted for the test) and with a line of 100 MiB:
// the record file's cases in test_slow_core.  How fast such a file opens is measured in
// bench/ (open_bench.cpp).
#include "core/records/record_file.h"

#include "core/fs/file_error.h"
#include "support/core_support.h"
#include "support/fault_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using book::RecordBook;
using records::readRecordFile;
using records::writeRecordFile;
using testing_support::readBytes;
using testing_support::TempFolder;

TEST(RecordFileWriter, FullDiskKeepsTheOldFileByteForByte) {
    TempFolder folder;
    testing_support::TmpfsMount disk(folder / "disk", "16k");
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.whyNot();
    }
    const auto file = folder / "disk" / "book.txt";
    RecordBook small;
    small[1] = {"keep", "me", "as", "I", "was"};
    writeRecordFile(small, file);
    const std::string before = readBytes(file);
    RecordBook big;
    for (int s = 1; s <= 30; ++s) {
        big[s].Memo = std::string(1000, 'm');
    }
    try {
        writeRecordFile(big, file);
        ADD_FAILURE() << "a 30 KB book cannot fit on a 16 KB disk";
    } catch (const fs::FileError& e) {
        EXPECT_EQ(e.error(), ENOSPC);
    }
    EXPECT_EQ(readBytes(file), before);
    EXPECT_EQ(testing_support::entryCount(folder / "disk"), 1u);
}

TEST(RecordFileReader, HundredMegabyteLineIsReadInOnePass) {
    TempFolder folder;
    const std::size_t size = 100u << 20;
    {
        std::string chunk(1 << 20, 'z');
        FILE* f = std::fopen((folder / "huge.txt").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (std::size_t i = 0; i < size / chunk.size(); ++i) {
            std::fwrite(chunk.data(), 1, chunk.size(), f);
        }
        std::fclose(f);
    }
    RecordBook t;
    readRecordFile(folder / "huge.txt", t);
    EXPECT_EQ(t[1].Name.size(), size);
    EXPECT_LE(t[1].Name.capacity(), size + (size >> 4)) << "no repeated doubling";
}

}  // namespace
