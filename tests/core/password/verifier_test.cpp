#include "core/password/verifier.h"

#include "core/password/base64.h"
#include "core/password/key_line.h"
#include "support/core_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using password::matchesStoredKey;
using password::namesVerifierScheme;
using password::parseVerifier;
using testing_support::kPythonVerifier;

using testing_support::capitals;
using testing_support::kBom;
using testing_support::kJapanesePassword;
using testing_support::kPythonVerifierJapanese;
using testing_support::withCount;

TEST(Verifier, OurLineHasTheExactShape) {
    const std::array<unsigned char, 16> salt{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(password::makeVerifierLine("abc123", salt, 600000), kPythonVerifier);
}

// The line states its count so that it can be raised: any positive count that fits 64 bits,
// the type OpenSSL's PBKDF2 takes, is a verifier; parsing it derives nothing.
TEST(Verifier, AnyCountThatFitsSixtyFourBitsIsAVerifier) {
    EXPECT_EQ(password::kMaxIterations, 18'446'744'073'709'551'615u);
    for (const auto& [count, iterations] : std::vector<std::pair<std::string, std::uint64_t>>{
             {"30000001", 30'000'001u},  // over the old cap of 50 times ours
             {"40000000", 40'000'000u},
             {"2147483648", 2'147'483'648u},  // over an int, PKCS5_PBKDF2_HMAC's count
             {"4294967297", 4'294'967'297u},  // over 32 bits: not cut to 1
             {"18446744073709551615", 18'446'744'073'709'551'615u},
             {"00018446744073709551615", 18'446'744'073'709'551'615u}}) {
        const auto verifier = parseVerifier(withCount(count));
        ASSERT_TRUE(verifier) << count;
        EXPECT_EQ(verifier->iterations, iterations) << count;
        const auto key = password::classifyKeyFileStart(withCount(count) + "\r\n");
        EXPECT_EQ(key.kind, password::KeyLineKind::Verifier) << count << ": " << key.reason;
    }
}

TEST(Verifier, ACountBeyondSixtyFourBitsIsADamagedLine) {
    for (const std::string count :
         {"18446744073709551616", "99999999999999999999", "184467440737095516150",
          "000000000000000000000000018446744073709551616"}) {
        password::VerifierProblem problem{};
        EXPECT_FALSE(parseVerifier(withCount(count), &problem)) << count;
        EXPECT_EQ(problem, password::VerifierProblem::CountTooLarge) << count;
        const auto key = password::classifyKeyFileStart(withCount(count));
        EXPECT_EQ(key.kind, password::KeyLineKind::Damaged) << count;
        EXPECT_NE(key.reason.find("反復回数"), std::string::npos) << key.reason;
        EXPECT_NE(key.reason.find("18446744073709551615"), std::string::npos) << key.reason;
        EXPECT_FALSE(matchesStoredKey(kJapanesePassword, withCount(count)))
            << "opens nothing, at once";
    }
    for (const std::string count : {"0", "000", "-1", "+5", "1e9", " 5"}) {
        password::VerifierProblem problem{};
        EXPECT_FALSE(parseVerifier(withCount(count), &problem)) << count;
        EXPECT_EQ(problem, password::VerifierProblem::Shape) << count;
    }
}

// The check derives with the line's own count: the same salt and key under a count one off
// opens nothing.  (Small counts: a large one is the worker thread's business, not this suite's.)
TEST(Verifier, CheckingUsesTheStatedCount) {
    EXPECT_EQ(parseVerifier(kPythonVerifierJapanese)->iterations, 1000u);
    EXPECT_TRUE(matchesStoredKey(kJapanesePassword, withCount("1000")));
    EXPECT_TRUE(matchesStoredKey(kJapanesePassword, withCount("0001000")));
    EXPECT_FALSE(matchesStoredKey(kJapanesePassword, withCount("999")));
    EXPECT_FALSE(matchesStoredKey(kJapanesePassword, withCount("1001")));
    // Counts below the 1,000 that SP 800-132 asks for are PKCS #5's, which other tools write.
    const std::array<unsigned char, 16> salt{};
    const std::string one = password::makeVerifierLine("abc", salt, 1);
    EXPECT_EQ(parseVerifier(one)->iterations, 1u);
    EXPECT_TRUE(matchesStoredKey("abc", one));
    EXPECT_FALSE(matchesStoredKey("abd", one));
}

// A text that names the scheme, in any letter case, is a verifier or opens nothing: never a
// password stored as itself.
TEST(Verifier, TextNamingTheSchemeIsAVerifierOrOpensNothing) {
    for (const std::string& line :
         std::vector<std::string>{" " + kPythonVerifierJapanese, kBom + kPythonVerifierJapanese,
                                  "\t" + kPythonVerifierJapanese + " \r\nmore",
                                  "$PBKDF2-SHA256$i=1000$ZGVmZ2hpamtsbW5vcHFycw$Epj1Z9SJB06+"
                                  "MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs"}) {
        EXPECT_TRUE(namesVerifierScheme(line)) << line;
        ASSERT_TRUE(parseVerifier(line)) << line;
        EXPECT_TRUE(matchesStoredKey(kJapanesePassword, line)) << line;
        EXPECT_FALSE(matchesStoredKey(line, line)) << "not a password stored as itself: " << line;
    }
    for (const std::string line : {"$PbKdF2-ShA256$", "x pbkdf2-SHA256 y"}) {
        EXPECT_TRUE(namesVerifierScheme(line)) << line;
        EXPECT_FALSE(parseVerifier(line)) << line;
        EXPECT_FALSE(matchesStoredKey(line, line)) << line;
    }
    // Another scheme is no verifier of ours: the line is compared as it is.
    const std::string sha512 =
        "$pbkdf2-sha512$i=1000$ZGVmZ2hpamtsbW5vcHFycw$Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs";
    EXPECT_FALSE(namesVerifierScheme(sha512));
    EXPECT_TRUE(matchesStoredKey(sha512, sha512));
}

TEST(Verifier, ALineTurnedIntoCapitalsIsTold) {
    const std::string upper = capitals(kPythonVerifierJapanese);
    password::VerifierProblem problem{};
    EXPECT_FALSE(parseVerifier(upper, &problem));
    EXPECT_EQ(problem, password::VerifierProblem::Capitalised);
    EXPECT_FALSE(parseVerifier(withCount("99999999999999999999"), &problem));
    EXPECT_EQ(problem, password::VerifierProblem::CountTooLarge);
    EXPECT_FALSE(parseVerifier(withCount("x"), &problem));
    EXPECT_EQ(problem, password::VerifierProblem::Shape);
}

TEST(Base64, DecodesWhatItEncodesAtEveryLength) {
    std::vector<unsigned char> bytes;
    // Lengths 0 to 34 go through the three remainders of division by 3, where unpadded Base64 ends
    // differently: 1 byte gives 2 characters, 2 give 3, and 3 give 4.
    for (int n = 0; n <= 34; ++n) {
        const std::string text = password::encodeBase64(bytes);
        EXPECT_EQ(text.find('='), std::string::npos);
        std::vector<unsigned char> back(bytes.size());
        EXPECT_TRUE(password::decodeBase64(text, back)) << text;
        EXPECT_EQ(back, bytes);
        // The buffer size states the expected length, so text that is one byte short for it must
        // be refused.
        std::vector<unsigned char> oneMore(bytes.size() + 1);
        EXPECT_FALSE(password::decodeBase64(text, oneMore)) << text;
        bytes.push_back(static_cast<unsigned char>(n * 37 + 200));
    }
}

}  // namespace
