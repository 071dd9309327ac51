#include "core/password/verifier.h"

#include "core/password/base64.h"
#include "core/password/key_line.h"
#include "support/core_support.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace {

using password::checkKey;
using password::parseVerifier;
using testing_support::kPythonVerifier;

// Made with Python's hashlib.pbkdf2_hmac, independently of this program's code.
const std::string kPythonVerifierJapanese =  // password 鍵ab in CP932
    "$pbkdf2-sha256$i=1000$ZGVmZ2hpamtsbW5vcHFycw$Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs";
const std::string kJapanesePassword =
    "\x8c\xae"
    "ab";
const std::string kBom = "\xEF\xBB\xBF";

std::string withCount(const std::string& count) {
    return "$pbkdf2-sha256$i=" + count +
           "$ZGVmZ2hpamtsbW5vcHFycw$Epj1Z9SJB06+MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs";
}

TEST(Verifier, OurLineHasTheExactShape) {
    const std::array<unsigned char, 16> salt{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(password::makeVerifierLine("abc123", salt, 600000), kPythonVerifier);
}

TEST(Verifier, TheCountIsCappedAtFiftyTimesOurs) {
    EXPECT_EQ(password::kMaxIterations, 30'000'000u);
    ASSERT_TRUE(parseVerifier(withCount("30000000")));
    EXPECT_EQ(parseVerifier(withCount("30000000"))->iterations, 30'000'000u);
    EXPECT_FALSE(parseVerifier(withCount("30000001")));
    // A line over the cap opens nothing, and at once.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(checkKey(kJapanesePassword, withCount("2147483647")));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

TEST(Verifier, OnlyLinesThatClaimToBeVerifiersAreRead) {
    for (const std::string& line :
         std::vector<std::string>{" " + kPythonVerifierJapanese,
                                  "$pbkdf2-sha512$i=1000$ZGVmZ2hpamtsbW5vcHFycw$Epj1Z9SJB06+"
                                  "MnaWSUaGDiXnnC7bR0OmGo+Vd5Yn3Cs"}) {
        EXPECT_FALSE(password::looksLikeVerifier(line)) << line;
        EXPECT_TRUE(checkKey(line, line)) << "a password stored as itself";
    }
    EXPECT_TRUE(password::looksLikeVerifier(kBom + "$pbkdf2-sha256$"));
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
