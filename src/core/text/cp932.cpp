/*
 * Converts text between encodings with glibc's iconv. Converter owns one descriptor, and both of
 * its methods first reset it to the initial state, so one object serves call after call, even
 * after a failed one. convertPrefix goes through a stack buffer and keeps what converted before a
 * bad sequence; convertWhole writes straight into the caller's memory and gives all or nothing.
 * convertedText and isCp932 each open a converter for a single call and size their strings with
 * maxConvertedSize.
 */
#include "core/text/cp932.h"

#include "core/failure.h"

#include <iconv.h>
#include <string.h>

#include <algorithm>
#include <cerrno>

namespace text {
namespace {

const char* iconvName(Encoding encoding) {
    switch (encoding) {
        case Encoding::Cp932:
            return "CP932";
        case Encoding::Utf8:
            return "UTF-8";
        case Encoding::Utf16LittleEndian:
            return "UTF-16LE";
        case Encoding::Utf16BigEndian:
            return "UTF-16BE";
    }
    return "";
}

iconv_t descriptor(void* cd) {
    return static_cast<iconv_t>(cd);
}

}  // namespace

std::string missingConversionMessage(Encoding from, Encoding to) {
    return std::string("文字コードを ") + iconvName(from) + " から " + iconvName(to) +
           " に変換できません。システムの iconv (glibc) に変換表がありません。";
}

Converter::Converter(Encoding from, Encoding to)
    : cd_(::iconv_open(iconvName(to), iconvName(from))) {
    // iconv_open signals failure with -1, not null. Throwing here means the destructor never runs,
    // so iconv_close gets no invalid descriptor.
    if (descriptor(cd_) == reinterpret_cast<iconv_t>(-1)) {
        throw core::Failure(missingConversionMessage(from, to));
    }
}

Converter::~Converter() {
    ::iconv_close(descriptor(cd_));
}

std::size_t Converter::convertPrefix(std::string_view in, std::string& out) {
    ::iconv(descriptor(cd_), nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    char buffer[4096];
    std::size_t used = 0;
    while (left > 0) {
        char* dst = buffer;
        std::size_t room = sizeof buffer;
        const std::size_t rc = ::iconv(descriptor(cd_), &src, &left, &dst, &room);
        const auto produced = static_cast<std::size_t>(dst - buffer);
        out.append(buffer, produced);
        // The most bytes any round put into the buffer, so the wipe covers every byte written.
        used = std::max(used, produced);
        // E2BIG only means the buffer is full: src and left already stand at the next character,
        // so another round goes on from there. Other errors end the loop.
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            break;
        }
    }
    ::explicit_bzero(buffer, used);  // it may have held a password
    return in.size() - left;
}

std::optional<std::size_t> Converter::convertWhole(std::string_view in, std::span<char> out) {
    ::iconv(descriptor(cd_), nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    char* dst = out.data();
    std::size_t room = out.size();
    // The second call, without input, flushes what the conversion still holds back. An out that is
    // too small fails here like a bad sequence.
    if (::iconv(descriptor(cd_), &src, &left, &dst, &room) == static_cast<std::size_t>(-1) ||
        ::iconv(descriptor(cd_), nullptr, nullptr, &dst, &room) == static_cast<std::size_t>(-1)) {
        return std::nullopt;
    }
    return out.size() - room;
}

std::size_t maxConvertedSize(Encoding from, Encoding to, std::size_t inBytes) {
    // A CP932 character (1 or 2 bytes) becomes at most 3 bytes of UTF-8; a UTF-16 code unit
    // at most 3, a surrogate pair 4; a UTF-8 character at most as many bytes of CP932.
    std::size_t most = 3 * inBytes;
    if (from == Encoding::Utf8) {
        most = to == Encoding::Cp932 ? inBytes : 2 * inBytes;
    } else if (from != Encoding::Cp932) {
        // Ten bytes of UTF-16 are five units, so 15 bytes, and 19 with the spare four.
        most = inBytes / 2 * 3;
    }
    return most + 4;
}

std::optional<std::string> convertedText(std::string_view in, Encoding from, Encoding to) {
    if (in.empty()) {
        return std::string();
    }
    std::string out(maxConvertedSize(from, to, in.size()), '\0');
    const auto size = Converter(from, to).convertWhole(in, out);
    if (!size) {
        return std::nullopt;
    }
    out.resize(*size);
    return out;
}

bool isCp932(std::string_view bytes) {
    if (bytes.empty()) {
        return true;
    }
    Converter cd(Encoding::Cp932, Encoding::Utf8);
    std::string utf8;
    // Room for the longest result keeps the appends from moving the string, which would leave
    // unwiped copies in freed memory.
    utf8.reserve(maxConvertedSize(Encoding::Cp932, Encoding::Utf8, bytes.size()));
    const bool whole = cd.convertPrefix(bytes, utf8) == bytes.size();
    ::explicit_bzero(utf8.data(), utf8.capacity());  // the text of a password, maybe
    return whole;
}

}  // namespace text
