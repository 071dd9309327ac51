#include "core/text/cp932.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using text::Encoding;

// The one conversion stops where a sequence does not convert: the start before it is kept,
// and a whole conversion refuses the text.
TEST(Cp932, ConvertsUpToTheFirstSequenceThatDoesNotConvert) {
    struct Case {
        Encoding from, to;
        std::string in;
        std::string prefix;  // converted start
        std::size_t taken;   // bytes of in it took
    };
    const Case cases[] = {
        {Encoding::Cp932, Encoding::Utf8,
         "\x8c\xae"
         "ab",
         "鍵ab", 4},
        {Encoding::Cp932, Encoding::Utf8,
         "a\x80"
         "b",
         "a", 1},                                                         // 0x80 is no CP932
        {Encoding::Cp932, Encoding::Utf8, "ab\x81", "ab", 2},             // a cut-off lead byte
        {Encoding::Utf8, Encoding::Cp932, "～−", "\x81\x60\x81\x7c", 6},  // CP932's, not JIS's
        {Encoding::Utf8, Encoding::Cp932, "a\xE2\x82\xAC", "a", 1},       // the euro has no code
        {Encoding::Utf16LittleEndian, Encoding::Utf8, std::string("n\0e\0", 4), "ne", 4},
        {Encoding::Utf16BigEndian, Encoding::Utf8, std::string("\0n\xD8\x3D", 4), "n", 2},
    };
    for (const Case& c : cases) {
        text::Converter cd(c.from, c.to);
        std::string out = "x";
        EXPECT_EQ(cd.convertPrefix(c.in, out), c.taken) << c.prefix;
        EXPECT_EQ(out, "x" + c.prefix);
        std::vector<char> room(text::maxConvertedSize(c.from, c.to, c.in.size()));
        const auto written = cd.convertWhole(c.in, room);
        if (c.taken == c.in.size()) {
            ASSERT_TRUE(written) << c.prefix;
            EXPECT_EQ(std::string(room.data(), *written), c.prefix);
        } else {
            EXPECT_FALSE(written) << c.prefix;
        }
        if (c.from == Encoding::Cp932) {
            EXPECT_EQ(text::isCp932(c.in), c.taken == c.in.size()) << c.prefix;
        }
    }
}

TEST(Cp932, AMissingConversionIsToldInJapanese) {
    const std::string message = text::missingConversionMessage(Encoding::Cp932, Encoding::Utf8);
    EXPECT_NE(message.find("CP932"), std::string::npos);
    EXPECT_NE(message.find("変換できません"), std::string::npos);
}

}  // namespace
