#include "core/password/key_line.h"

#include "support/core_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using password::classifyKeyFileStart;
using password::KeyLineKind;
using testing_support::ascii16;
using testing_support::kBom;
using testing_support::kNekoCp932;
using testing_support::kPythonVerifierJapanese;
using testing_support::utf16;

// The stored key is the verifier alone, whatever surrounded it in the file.
TEST(KeyLine, AVerifierComesBackBare) {
    for (const std::string& start : {" \t" + kPythonVerifierJapanese + " \r\nmore",
                                     utf16(u" " + ascii16(kPythonVerifierJapanese) + u"\r\n"),
                                     kBom + kPythonVerifierJapanese + "\n"}) {
        const auto key = classifyKeyFileStart(start);
        EXPECT_EQ(key.kind, KeyLineKind::Verifier) << key.reason;
        EXPECT_EQ(key.line.view(), kPythonVerifierJapanese);
    }
}

// A password in a file that says it is Unicode is stored as the CP932 bytes it is typed as;
// one without a mark is stored as it is and compared both ways.
TEST(KeyLine, APasswordInUnicodeIsKeptAsItIsTyped) {
    EXPECT_EQ(classifyKeyFileStart(utf16(u"ねこ")).line.view(), kNekoCp932);
    EXPECT_EQ(classifyKeyFileStart(kBom + "ねこ").line.view(), kNekoCp932);
    const auto bare = classifyKeyFileStart("ねこ\n");
    EXPECT_EQ(bare.kind, KeyLineKind::PlainPassword);
    EXPECT_EQ(bare.line.view(), "ねこ");
    EXPECT_TRUE(password::matchesStoredKey(kNekoCp932, bare.line.view()));
    EXPECT_TRUE(password::matchesStoredKey("ねこ", bare.line.view()));
    EXPECT_FALSE(password::matchesStoredKey("\x82\xcb", bare.line.view()));
}

// A key file may hold one of CP932's duplicate codes (NEC's or IBM's) where typing gives the
// other: the same characters match, other characters do not.
TEST(KeyLine, APlainKeyMatchesTheSameCharactersInEitherCode) {
    struct Pair {
        const char* stored;
        const char* typed;
    };
    for (const Pair& p : {Pair{"\xED\x40", "\xFA\x5C"},  // 纊, NEC-selected and IBM
                          Pair{"\x87\x90", "\x81\xE0"},  // ≒, NEC row 13 and JIS
                          Pair{"\xFA\x4A", "\x87\x54"},  // Ⅰ, IBM and NEC row 13
                          Pair{"\xEE\xFC", "\xFA\x57"},  // ＂, NEC-selected and IBM
                          Pair{"a\xED\x40"
                               "b",
                               "a\xFA\x5C"
                               "b"}}) {
        const auto key = classifyKeyFileStart(p.stored);
        ASSERT_EQ(key.kind, KeyLineKind::PlainPassword) << key.reason;
        EXPECT_TRUE(password::matchesStoredKey(p.typed, key.line.view())) << p.stored;
        EXPECT_TRUE(password::matchesStoredKey(p.stored, key.line.view())) << p.stored;
    }
    EXPECT_FALSE(password::matchesStoredKey("\xFA\x5C", "\x87\x90"));  // 纊 is not ≒
    EXPECT_FALSE(password::matchesStoredKey("a\xFA\x5C", "\xED\x40"));
}

TEST(KeyLine, TypedFormPrefersTheBytesAsTheyAre) {
    EXPECT_EQ(password::typedFormOf("\x8c\xae"
                                    "ab"),
              "\x8c\xae"
              "ab");
    EXPECT_EQ(password::typedFormOf("ねこ"), kNekoCp932);
    EXPECT_EQ(password::typedFormOf("\x80\xff"), std::nullopt);
}

// Only the start of a key file is read; a line longer than the longest one taken is damaged
// in either encoding, and a read that ends inside a UTF-16 character does not matter.
TEST(KeyLine, TheLongestLineIsTheSameInUtf16) {
    const auto narrow = classifyKeyFileStart(std::string(5000, 'x'));
    EXPECT_EQ(narrow.kind, KeyLineKind::Damaged);
    EXPECT_NE(narrow.reason.find("4096 バイトを超えて"), std::string::npos) << narrow.reason;
    const auto wide = classifyKeyFileStart(utf16(std::u16string(5000, u'x')));
    EXPECT_EQ(wide.kind, KeyLineKind::Damaged);
    EXPECT_NE(wide.reason.find("4096 バイトを超えて"), std::string::npos) << wide.reason;
    // A verifier line, then a pair of surrogates cut by the read limit.
    std::u16string text = ascii16(kPythonVerifierJapanese) + u"\r\n";
    // Byte-order mark, these units and the first surrogate fill the read limit exactly.
    text.resize((password::kKeyFileReadLimit - 4) / 2, u'y');
    text += u"\U0001F600";
    const auto cut = classifyKeyFileStart(utf16(text).substr(0, password::kKeyFileReadLimit));
    EXPECT_EQ(cut.kind, KeyLineKind::Verifier) << cut.reason;
}

}  // namespace
