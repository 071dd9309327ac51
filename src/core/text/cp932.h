// The program's code page, CP932, and the other encodings a file may come in: UTF-8 from a
// Linux editor, UTF-16 from a Windows editor's "Unicode".  Every conversion goes through
// glibc's iconv, behind the one wrapper below: Qt's own Shift_JIS codec maps several
// characters (～ − ¥ ...) to other bytes than CP932 does.  Plain C++.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace text {

enum class Encoding { Cp932, Utf8, Utf16LittleEndian, Utf16BigEndian };

// What is shown when the system's iconv lacks a conversion, in Japanese.
std::string missingConversionMessage(Encoding from, Encoding to);

// One iconv conversion descriptor, closed when it goes out of scope.  Opening the first one
// of CP932 loads iconv's CP932 module.
class Converter {
  public:
    // Raises core::Failure (missingConversionMessage) when the system's iconv lacks it.
    Converter(Encoding from, Encoding to);
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts the longest start of in that converts, appending it to out; returns how many
    // bytes of in it took.  It stops at the first sequence that is invalid, cut off at the
    // end of in, or has no code in the target encoding.
    std::size_t convertPrefix(std::string_view in, std::string& out);

    // Converts the whole of in into out, which must have room for it (maxConvertedSize);
    // returns the bytes written, or nothing when a sequence does not convert.  Nothing is
    // copied anywhere else, so out may be a password's buffer.
    std::optional<std::size_t> convertWhole(std::string_view in, std::span<char> out);

  private:
    void* cd_;  // the iconv_t
};

// The most bytes that inBytes bytes of from become in to, with room to spare.
std::size_t maxConvertedSize(Encoding from, Encoding to, std::size_t inBytes);

// The whole text converted, or nothing when a sequence does not convert (for texts that are
// no secret: a password's conversion goes into its own buffer, through convertWhole).
std::optional<std::string> convertedText(std::string_view in, Encoding from, Encoding to);

// True when the bytes are valid CP932 text, every character one that CP932 defines.
bool isCp932(std::string_view bytes);

}  // namespace text
