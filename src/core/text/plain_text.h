// Byte-order marks and blanks in 8-bit text, as the key file's reader meets them in lines
// that other editors and tools wrote.  Plain C++.
#pragma once

#include <algorithm>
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
