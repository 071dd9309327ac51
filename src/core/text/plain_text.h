// Byte-order marks and blanks in 8-bit text, as the key file's reader meets them in lines
// that other editors and tools wrote.  Plain C++.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace text {

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
inline constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
inline constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";

// A space or a tab.
constexpr bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// True when the text is empty or holds nothing but blanks.
constexpr bool isBlank(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return isBlank(c); });
}

// A control character that text of a line or of notes may not hold: below 0x20, but the tab
// and the line break (LF).
constexpr bool isStrayControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n';
}

// The text with its ASCII capitals made small letters; every other byte as it was.
inline std::string asciiLowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// The text without a UTF-8 byte-order mark at its start.
constexpr std::string_view withoutUtf8Mark(std::string_view text) {
    if (text.starts_with(kUtf8ByteOrderMark)) {
        text.remove_prefix(kUtf8ByteOrderMark.size());
    }
    return text;
}

// The text without the blanks at either end.
constexpr std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace text
