// Rules of 8-bit text that the whole program keeps: byte-order marks and blanks, as the key
// file's reader meets them in lines that other editors and tools wrote, the control
// characters a field may not hold, and the line breaks inside a field, which are LF.  They
// hold for CP932 and UTF-8 alike, whose characters of several bytes never hold a byte below
// 0x40.  Plain C++.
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

// Every line break made LF, in place: CR LF and a lone CR alike.  A field holds no CR.
inline void lfBreaks(std::string& text) {
    std::size_t out = text.find('\r');
    if (out == std::string::npos) {
        return;
    }
    for (std::size_t i = out; i < text.size(); ++i) {
        if (text[i] != '\r') {
            text[out++] = text[i];
        } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
            text[out++] = '\n';
        }
    }
    text.resize(out);
}

// The text with its line breaks made LF (lfBreaks): the text itself when it holds no CR,
// as fields do in practice, otherwise a copy made in `scratch`.
inline std::string_view withLfBreaks(std::string_view text, std::string& scratch) {
    if (text.find('\r') == std::string_view::npos) {
        return text;
    }
    scratch.assign(text);
    lfBreaks(scratch);
    return scratch;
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
