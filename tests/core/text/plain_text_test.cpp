#include "core/text/plain_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PlainText, MarksAndBlanks) {
    EXPECT_EQ(text::withoutUtf8Mark("\xEF\xBB\xBF"
                                    "abc"),
              "abc");
    EXPECT_EQ(text::withoutUtf8Mark("\xEF\xBB"
                                    "abc"),
              "\xEF\xBB"
              "abc");
    EXPECT_EQ(text::trimBlanks(" \t a b \t"), "a b");
    EXPECT_EQ(text::trimBlanks(" \t "), "");
    EXPECT_TRUE(text::isBlank(std::string_view(" \t")));
    EXPECT_TRUE(text::isBlank(std::string_view()));
    EXPECT_FALSE(text::isBlank(std::string_view(" \r")));  // a line end is no blank
}

// Every line break inside a field becomes LF, CR LF and a lone CR alike, wherever the text
// came from: the record file writes it so, an import reads it so, a paste into the notes too.
TEST(PlainText, LineBreaksBecomeLf) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", ""},
        {"a\nb", "a\nb"},
        {"a\r\nb", "a\nb"},
        {"a\rb", "a\nb"},
        {"\r", "\n"},
        {"a\r\r\nb\r", "a\n\nb\n"},
        {"a\n\rb", "a\n\nb"},
        {"\x83\x81\r\n\x83\x82", "\x83\x81\n\x83\x82"},  // メ CR LF モ in CP932
    };
    for (const auto& c : cases) {
        std::string inPlace = c.in;
        text::lfBreaks(inPlace);
        EXPECT_EQ(inPlace, c.out) << c.in;
        std::string scratch;
        EXPECT_EQ(text::withLfBreaks(c.in, scratch), c.out) << c.in;
    }
    // Without a CR the text itself comes back, and nothing is copied.
    const std::string plain = "a\nb";
    std::string scratch;
    EXPECT_EQ(text::withLfBreaks(plain, scratch).data(), plain.data());
    EXPECT_TRUE(scratch.empty());
}

}  // namespace
