/*
 * Checks, encodes and names UTF-8 characters by their bits alone. firstNonUtf8 steps from lead
 * byte to lead byte and stops at the first bad character. utf8Of and codePointName are inverse in
 * their arithmetic, but only utf8Of checks its input: codePointName needs exactly one character,
 * not empty, that is already known to be well-formed.
 */
#include "core/text/utf8.h"

#include <cstdio>

namespace text {

std::optional<std::size_t> firstNonUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;  // the range of the second byte
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            // After E0 a second byte below A0 would be an overlong form; after ED one above 9F
            // would be a surrogate.
            low = b == 0xE0 ? 0xA0 : 0x80;
            high = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            // Likewise F0 needs at least 90 to reach U+10000, and F4 at most 8F to stay within
            // U+10FFFF.
            low = b == 0xF0 ? 0x90 : 0x80;
            high = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return i;
        }
        if (i + length > text.size()) {
            return i;
        }
        for (std::size_t j = 1; j < length; ++j) {
            const auto c = static_cast<unsigned char>(text[i + j]);
            if (c < (j == 1 ? low : 0x80) || c > (j == 1 ? high : 0xBF)) {
                // The offset is the character's first byte, not the byte that failed.
                return i;
            }
        }
        i += length;
    }
    return std::nullopt;
}

std::optional<std::string> utf8Of(unsigned long c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return std::nullopt;
    }
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+3042 gives E3 81 82: its top 4 bits, then twice 6 bits.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string codePointName(std::string_view character) {
    auto b = static_cast<unsigned char>(character[0]);
    // The mask strips the length bits of the lead byte: 0x0F for three bytes, so E3 leaves 3. A
    // single byte is taken whole, since 0x3F would turn 0x41 into 1.
    char32_t c = character.size() == 1 ? b : b & (0x7F >> character.size());
    for (std::size_t j = 1; j < character.size(); ++j) {
        c = (c << 6) | (static_cast<unsigned char>(character[j]) & 0x3F);
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    return buffer;
}

}  // namespace text
