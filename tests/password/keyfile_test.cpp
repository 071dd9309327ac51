/*
 * Covers the key file key.mkf from both sides: reading its first line, checking a password against
 * such a line, and replacing it with a new verifier. checkKey takes the stored line as a PBKDF2
 * verifier when it parses as one, and these cases expect a byte-for-byte comparison otherwise.
 * ReadKeyFile gives an empty key when there is no key file, while writeKey returns the line it
 * wrote, or nothing if there was no file to replace. Faults while reading or writing surface as
 * platform::FileError.
 */
#include "password/keyfile.h"

#include "platform/file_error.h"
#include "platform/safe_file.h"
#include "support/core_support.h"
#include "support/fault_support.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

using password::checkKey;
using password::parseVerifier;
using password::ReadKeyFile;
using password::writeKey;
using testing_support::readBytes;
using testing_support::TempFolder;
using testing_support::writeBytes;

using testing_support::kPythonVerifier;

// Made with Python's hashlib.pbkdf2_hmac, independently of this program's code.
const std::string kPythonVerifierJapanese =  // password 鍵ab in CP932
    "$pbkdf2-sha256$i=1000$ZGVmZ2hpamtsbW5vcHFycw$Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs";

TEST(KeyFile, VerifierMadeElsewhereOpens) {
    EXPECT_TRUE(checkKey("abc123", kPythonVerifier));
    EXPECT_FALSE(checkKey("abc124", kPythonVerifier));
    EXPECT_FALSE(checkKey("ABC123", kPythonVerifier));
    // The literal is split because a hex escape takes in as many hex digits as follow: in \xaeab
    // the letters a and b would become part of the number.
    EXPECT_TRUE(
        checkKey("\x8c\xae"
                 "ab",
                 kPythonVerifierJapanese));
    EXPECT_FALSE(checkKey("", kPythonVerifierJapanese));
}

TEST(KeyFile, OurLineHasTheExactShape) {
    const std::array<unsigned char, 16> salt{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(password::makeVerifierLine("abc123", salt, 600000), kPythonVerifier);
}

TEST(KeyFile, MalformedVerifierLinesAreTakenAsPlainPasswords) {
    const std::string good = kPythonVerifierJapanese;
    // The lines depart from the good one in small ways, such as padding, a leading zero in the
    // count or a wrong length. The salt ending in x is subtler: 22 characters hold 132 bits for 16
    // bytes, so the last 4 bits must be zero; w is 48 (110000) but x is 49 (110001).
    const std::string lines[] = {
        "$pbkdf2-sha256$i=1000$ZGVmZ2hpamtsbW5vcHFycw$Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs=",
        "$pbkdf2-sha256$i=1000$ZGVmZ2hpamtsbW5vcHFycw==$Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+"
        "Vd5Yn3Cs",
        "$pbkdf2-sha256$i=01000$ZGVmZ2hpamtsbW5vcHFycw$Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs",
        "$pbkdf2-sha256$i=0$ZGVmZ2hpamtsbW5vcHFycw$Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs",
        "$pbkdf2-sha256$i=-5$ZGVmZ2hpamtsbW5vcHFycw$Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs",
        "$pbkdf2-sha256$i=99999999999$ZGVmZ2hpamtsbW5vcHFycw$Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+"
        "Vd5Yn3Cs",
        "$pbkdf2-sha256$i=$ZGVmZ2hpamtsbW5vcHFycw$Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs",
        "$pbkdf2-sha256$i=1000$ZGVmZ2hpamtsbW5vcHFyc$Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs",
        "$pbkdf2-sha256$i=1000$ZGVmZ2hpamtsbW5vcHFycx$Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs",
        "$pbkdf2-sha256$i=1000$ZGVmZ2hpamtsbW5vcHFycw$Epj1Z9SJB06-MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs",
        "$pbkdf2-sha256$i=1000$ZGVmZ2hpamtsbW5vcHFycw$Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3",
        "$pbkdf2-sha512$i=1000$ZGVmZ2hpamtsbW5vcHFycw$Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs",
        "$pbkdf2-sha256$i=1000$ZGVmZ2hpamtsbW5vcHFycw$Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs$",
        " " + good,
        "$pbkdf2-sha256$i=1000",
        "$",
    };
    // If the unchanged line did not parse, the rejections below would prove nothing about the
    // changes.
    ASSERT_TRUE(parseVerifier(good));
    for (const auto& line : lines) {
        EXPECT_FALSE(parseVerifier(line)) << line;
        EXPECT_TRUE(checkKey(line, line)) << line;
        EXPECT_FALSE(
            checkKey("\x8c\xae"
                     "ab",
                     line))
            << line;
    }
}

// A prefix of the stored text and a text that extends it both fail, so length counts as well as
// content.
TEST(KeyFile, PlainPasswordMatchesByteForByte) {
    EXPECT_TRUE(checkKey("abc", "abc"));
    EXPECT_FALSE(checkKey("ab", "abc"));
    EXPECT_FALSE(checkKey("abcd", "abc"));
    EXPECT_FALSE(checkKey("ABC", "abc"));
    EXPECT_FALSE(checkKey("", "abc"));
}

struct ReadCase {
    const char* name;
    std::string content;
    std::string key;
};

class ReadKey : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadKey, TakesTheFirstLineOnly) {
    TempFolder folder;
    writeBytes(folder / "key.mkf", GetParam().content);
    EXPECT_EQ(ReadKeyFile(folder.path()), GetParam().key);
    EXPECT_EQ(std::filesystem::current_path(), folder.path());
}

// A carriage return ends the line and Ctrl-Z (0x1a) ends the data, while a line feed alone is
// ordinary text: "ab\ncd\r" gives "ab\ncd". The row of 10,000 characters would expose a smaller
// fixed-size line buffer.
INSTANTIATE_TEST_SUITE_P(
    Contents, ReadKey,
    ::testing::Values(ReadCase{"Empty", "", ""}, ReadCase{"PlainPassword", "abc123", "abc123"},
                      ReadCase{"CrLfThenMoreLines", "abc123\r\nsecond\r\n", "abc123"},
                      ReadCase{"LoneLfIsText", "ab\ncd\r", "ab\ncd"},
                      ReadCase{"CtrlZEndsTheData",
                               "ab\x1a"
                               "cd",
                               "ab"},
                      ReadCase{"EmptyFirstLine", "\r\nabc", ""},
                      ReadCase{"Verifier", kPythonVerifier, kPythonVerifier},
                      ReadCase{"LongLine", std::string(10000, 'x') + "\ry",
                               std::string(10000, 'x')}),
    testing_support::RowName());

TEST(KeyFile, NoKeyFileMeansNoPasswordAndNothingIsWritten) {
    TempFolder folder;
    EXPECT_EQ(ReadKeyFile(folder.path()), "");
    // writeKey does not create a key file; without one it returns nothing and the folder stays as
    // it was.
    EXPECT_FALSE(writeKey(folder.path(), "abc", 1000));
    EXPECT_FALSE(std::filesystem::exists(folder / "key.mkf"));
}

TEST(KeyFile, AFolderNamedKeyFileIsNoKeyFile) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "key.mkf");
    EXPECT_EQ(ReadKeyFile(folder.path()), "");
    EXPECT_FALSE(writeKey(folder.path(), "abc", 1000));
}

TEST(KeyFile, TwoWritesOfOnePasswordDifferAndBothMatch) {
    TempFolder folder;
    writeBytes(folder / "key.mkf", "");
    ::chmod((folder / "key.mkf").c_str(), 0600);
    // The low count of 1000 keeps the test quick. Both calls pass the same password and count, so
    // the lines can differ through the salt alone.
    const auto first = writeKey(folder.path(),
                                "\x8c\xae"
                                "ab",
                                1000);
    ASSERT_TRUE(first);
    // The returned line is the complete content of the file, with no line ending added.
    EXPECT_EQ(readBytes(folder / "key.mkf"), *first);
    const auto second = writeKey(folder.path(),
                                 "\x8c\xae"
                                 "ab",
                                 1000);
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(ReadKeyFile(folder.path()), *second);
    for (const auto& line : {*first, *second}) {
        EXPECT_TRUE(parseVerifier(line));
        EXPECT_TRUE(
            checkKey("\x8c\xae"
                     "ab",
                     line));
        EXPECT_FALSE(
            checkKey("\x8c\xae"
                     "aB",
                     line));
    }
    // The 0600 set before the first write must outlast both writes, or the key could become
    // readable to other users.
    struct stat st {};
    ASSERT_EQ(::stat((folder / "key.mkf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(KeyFile, NewVerifiersUseTheFullIterationCount) {
    TempFolder folder;
    writeBytes(folder / "key.mkf", "old");
    // Leaving out the count selects the default, which the other tests bypass with 1000.
    const auto line = writeKey(folder.path(), "pw");
    ASSERT_TRUE(line);
    EXPECT_EQ(parseVerifier(*line)->iterations, 600000u);
}

TEST(KeyFile, FailedWriteKeepsTheOldKey) {
    TempFolder folder;
    writeBytes(folder / "key.mkf", kPythonVerifier);
    {
        // The injected ENOSPC is confined to this block, so it no longer applies when the checks
        // below run.
        const testing_support::FailingWrites failing(1, ENOSPC);
        EXPECT_THROW(writeKey(folder.path(), "new", 1000), platform::FileError);
    }
    EXPECT_EQ(readBytes(folder / "key.mkf"), kPythonVerifier);
    // A second entry would be a temporary file left behind by the failed write.
    EXPECT_EQ(testing_support::entryCount(folder.path()), 1u);
}

TEST(KeyFile, UnreadableKeyFileRaisesAFileError) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    TempFolder folder;
    writeBytes(folder / "key.mkf", "abc");
    ::chmod((folder / "key.mkf").c_str(), 0);
    // The failure must not be turned into an empty key, since that is the result for a folder
    // without a key file and means no password.
    EXPECT_THROW(ReadKeyFile(folder.path()), platform::FileError);
}

}  // namespace
