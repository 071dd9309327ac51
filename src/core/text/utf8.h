// UTF-8 as the exchange formats hold it: the check that a text is well-formed, the length of
// a character from its first byte, a code point's bytes and its name.  The check is the
// program's own: glibc's iconv takes code points past U+10FFFF for UTF-8.  Plain C++.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace text {

// The offset of the first byte that does not belong to a well-formed UTF-8 character
// (overlong forms, surrogates and code points past U+10FFFF are not), or nothing.
std::optional<std::size_t> firstNonUtf8(std::string_view text);

// How many bytes the character that starts with `lead` takes; a byte that cannot start a
// character (0x80 to 0xBF) counts as one of its own.
constexpr std::size_t characterLength(unsigned char lead) {
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The UTF-8 of a code point, or nothing for one that is no character.
std::optional<std::string> utf8Of(unsigned long c);

// The code point of one well-formed UTF-8 character as "U+XXXX".
std::string codePointName(std::string_view character);

}  // namespace text
