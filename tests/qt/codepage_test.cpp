#include "qt/codepage.h"
#include "qt/fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using qt::decodeCp932;
using qt::encodeCp932;

struct Known {
    const char16_t* text;
    const char* bytes;
};

// CP932 codes as Microsoft's code page table gives them.
const Known kKnown[] = {
    {u"～", "\x81\x60"},  // FULLWIDTH TILDE
    {u"−", "\x81\x7c"},   // MINUS SIGN
    {u"¥", "\x5c"},       // YEN SIGN: best fit onto the single byte
    {u"￥", "\x81\x8f"},  // FULLWIDTH YEN SIGN
    {u"①", "\x87\x40"},   // NEC row 13
    {u"㈱", "\x87\x8a"},
    {u"髙", "\xfb\xfc"},  // IBM extension
    {u"ｱ", "\xb1"},       // half-width katakana
    {u"鍵ab",
     "\x8c\xae"
     "ab"},
};

TEST(CodePage, EncodesKnownCharactersToTheirCp932Bytes) {
    for (const auto& k : kKnown) {
        const QString text = QString::fromUtf16(k.text);
        const auto bytes = encodeCp932(text);
        ASSERT_TRUE(bytes) << text.toStdString();
        EXPECT_EQ(*bytes, k.bytes) << text.toStdString();
    }
}

TEST(CodePage, DecodesKnownBytes) {
    EXPECT_EQ(decodeCp932("\x81\x60\x81\x7c\x87\x40\x87\x8a\xfb\xfc\xb1"),
              QStringLiteral("～\uFF0D①㈱髙ｱ"));  // 0x817C reads as FULLWIDTH HYPHEN-MINUS
}

TEST(CodePage, RefusesTextWithoutCp932Code) {
    EXPECT_FALSE(encodeCp932(QString::fromUtf8("a\xF0\x9F\x98\x80")));  // an emoji
    EXPECT_FALSE(encodeCp932(QString::fromUtf8("\xE2\x82\xAC")));       // euro sign
    EXPECT_TRUE(qt::fitsCp932(QStringLiteral("鍵鍵鍵"), 6));
    EXPECT_FALSE(qt::fitsCp932(QStringLiteral("鍵鍵鍵a"), 6));
}

TEST(CodePage, InvalidBytesSurviveDecodeAndEncode) {
    // 0x80 and 0xA0 are not CP932; 0x81 at the end is a cut-off lead byte.
    const std::string bytes(
        "a\x80"
        "b\xa0\xfd\xff\x81",
        7);
    const QString text = decodeCp932(bytes);
    EXPECT_EQ(text.size(), 7);
    EXPECT_EQ(encodeCp932(text), bytes);
}

TEST(CodePage, AnyByteStringSurvivesAFieldUnchanged) {
    std::mt19937 rng(20261215);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 64);
    for (int i = 0; i < 3000; ++i) {
        std::string bytes;
        for (int n = length(rng); n > 0; --n) {
            bytes.push_back(static_cast<char>(byte(rng)));
        }
        qt::FieldBytes field;
        const QString shown = field.assign(bytes);
        ASSERT_EQ(field.bytesFor(shown), bytes);
        // Without the remembered bytes the text still encodes; where no byte had to be
        // escaped (an escaped lead byte may pair up with what follows), to the same text.
        const auto again = encodeCp932(shown);
        ASSERT_TRUE(again);
        const bool escaped = std::any_of(shown.begin(), shown.end(), [](QChar c) {
            return c.unicode() >= 0xF780 && c.unicode() <= 0xF7FF;
        });
        if (!escaped) {
            ASSERT_EQ(decodeCp932(*again), shown);
        }
    }
}

TEST(CodePage, DuplicateCodesOfAnUntouchedFieldKeepTheirBytes) {
    // ∵ has three codes: 0x81E6, NEC's 0x879A and IBM's 0xFA5B.
    for (const std::string bytes : {"\x81\xe6", "\x87\x9a", "\xfa\x5b"}) {
        qt::FieldBytes field;
        const QString shown = field.assign(bytes);
        EXPECT_EQ(shown, QStringLiteral("∵"));
        EXPECT_EQ(field.bytesFor(shown), bytes);
    }
}

}  // namespace
