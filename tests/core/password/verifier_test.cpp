#include "core/password/verifier.h"

#include "core/password/base64.h"
#include "core/password/key_line.h"
#include "support/core_support.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using password::checkKey;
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

TEST(Verifier, TheCountIsCappedAtFiftyTimesOurs) {
    EXPECT_EQ(password::kMaxIterations, 30'000'000u);
    ASSERT_TRUE(parseVerifier(withCount("30000000")));
    EXPECT_EQ(parseVerifier(withCount("30000000"))->iterations, 30'000'000u);
    EXPECT_FALSE(parseVerifier(withCount("30000001")));
    // A line over the cap opens nothing, and at once: it is refused as it is read, before
    // any key is derived.
    EXPECT_FALSE(parseVerifier(withCount("2147483647")));
    EXPECT_FALSE(checkKey(kJapanesePassword, withCount("2147483647")));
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
        EXPECT_TRUE(checkKey(kJapanesePassword, line)) << line;
        EXPECT_FALSE(checkKey(line, line)) << "not a password stored as itself: " << line;
    }
    for (const std::string line : {"$PbKdF2-ShA256$", "x pbkdf2-SHA256 y"}) {
        EXPECT_TRUE(namesVerifierScheme(line)) << line;
        EXPECT_FALSE(parseVerifier(line)) << line;
        EXPECT_FALSE(checkKey(line, line)) << line;
    }
    // Another scheme is no verifier of ours: the line is compared as it is.
    const std::string sha512 =
        "$pbkdf2-sha512$i=1000$ZGVmZ2hpamtsbW5vcHFycw$Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs";
    EXPECT_FALSE(namesVerifierScheme(sha512));
    EXPECT_TRUE(checkKey(sha512, sha512));
}

TEST(Verifier, ALineTurnedIntoCapitalsIsTold) {
    const std::string upper = capitals(kPythonVerifierJapanese);
    password::VerifierProblem problem{};
    EXPECT_FALSE(parseVerifier(upper, &problem));
    EXPECT_EQ(problem, password::VerifierProblem::Capitalised);
    EXPECT_FALSE(parseVerifier(withCount("99999999999"), &problem));
    EXPECT_EQ(problem, password::VerifierProblem::CountTooLarge);
    EXPECT_FALSE(parseVerifier(withCount("x"), &problem));
    EXPECT_EQ(problem, password::VerifierProblem::Shape);
}

TEST(Base64, DecodesWhatItEncodesAtEveryLength) {
    std::vector<unsigned char> bytes;
    for (int n = 0; n <= 34; ++n) {
        const std::string text = password::encodeBase64(bytes);
        EXPECT_EQ(text.find('='), std::string::npos);
        std::vector<unsigned char> back(bytes.size());
        EXPECT_TRUE(password::decodeBase64(text, back)) << text;
        EXPECT_EQ(back, bytes);
        std::vector<unsigned char> oneMore(bytes.size() + 1);
        EXPECT_FALSE(password::decodeBase64(text, oneMore)) << text;
        bytes.push_back(static_cast<unsigned char>(n * 37 + 200));
    }
}

}  // namespace
