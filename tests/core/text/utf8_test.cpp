#include "core/text/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Only well-formed UTF-8 passes: no overlong form, no surrogate, nothing past U+10FFFF (which
// glibc's iconv would take), no character cut off at the end.
TEST(Utf8, TheCheckFindsTheFirstByteOfNoCharacter) {
    struct Case {
        std::string text;
        std::optional<std::size_t> bad;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"銀行 \xF0\x9F\x94\x91", std::nullopt},  // a CJK pair and U+1F511
        {"a\xF4\x8F\xBF\xBF", std::nullopt},      // U+10FFFF, the last code point
        {"a\xF4\x90\x80\x80", 1},                 // U+110000
        {"ab\xF5\x80\x80\x80", 2},                // no lead byte of a code point
        {"\xED\x9F\xBF", std::nullopt},           // U+D7FF
        {"x\xED\xA0\x80", 1},                     // U+D800, a surrogate
        {"\xC0\x80", 0},                          // NUL, overlong
        {"\xC1\xBF", 0},                          // overlong
        {"\xE0\x9F\xBF", 0},                      // overlong
        {"\xF0\x8F\xBF\xBF", 0},                  // overlong
        {"ok\x80", 2},                            // a continuation byte alone
        {"\xE3\x81", 0},                          // cut off
        {"\xE3\x81\x82\xE3\x81", 3},              // あ, then one cut off
        {"\xE3\x41\x82", 0},                      // no continuation byte
        {"\x8b\xe2\x8d\x73", 0},                  // 金 in Shift-JIS
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::firstNonUtf8(c.text), c.bad) << testing::PrintToString(c.text);
    }
}

TEST(Utf8, CharacterLengthsCodePointsAndTheirNames) {
    EXPECT_EQ(text::characterLength('a'), 1u);
    EXPECT_EQ(text::characterLength(0x80), 1u);  // cannot start one: counts as its own
    EXPECT_EQ(text::characterLength(0xBF), 1u);
    EXPECT_EQ(text::characterLength(0xC3), 2u);
    EXPECT_EQ(text::characterLength(0xE3), 3u);
    EXPECT_EQ(text::characterLength(0xF0), 4u);

    EXPECT_EQ(text::utf8Of(0x41), "A");
    EXPECT_EQ(text::utf8Of(0xE9), "\xC3\xA9");
    EXPECT_EQ(text::utf8Of(0x3042), "\xE3\x81\x82");
    EXPECT_EQ(text::utf8Of(0x10FFFF), "\xF4\x8F\xBF\xBF");
    EXPECT_EQ(text::utf8Of(0x110000), std::nullopt);
    EXPECT_EQ(text::utf8Of(0xD800), std::nullopt);
    EXPECT_EQ(text::utf8Of(0xDFFF), std::nullopt);

    EXPECT_EQ(text::codePointName("\x01"), "U+0001");
    EXPECT_EQ(text::codePointName("\xC3\xA9"), "U+00E9");
    EXPECT_EQ(text::codePointName("\xE3\x81\x82"), "U+3042");
    EXPECT_EQ(text::codePointName("\xF0\x9F\x94\x91"), "U+1F511");
}

}  // namespace
