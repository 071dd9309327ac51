/*
 * Converts CP932 bytes to QString and back, with UTF-8 as the step between. Both directions work
 * in runs: decodeCp932 turns each byte that stops the converter into one escape character, and
 * encodeCp932 cuts the text at those characters and puts the bytes back between the converted
 * runs. fitsCp932 measures a text by encoding it in full.
 */
#include "qt/codepage.h"

#include "core/text/cp932.h"

namespace qt {
namespace {

constexpr char16_t kEscapeBase = 0xF700;  // U+F780..U+F7FF stand for undecodable bytes 0x80..0xFF

}  // namespace

QString decodeCp932(std::string_view bytes) {
    if (bytes.empty()) {
        return {};  // without opening iconv, which loads its CP932 module: empty fields at start
    }
    ::text::Converter cd(::text::Encoding::Cp932, ::text::Encoding::Utf8);
    std::string utf8;
    utf8.reserve(bytes.size() * 3 / 2);
    QString text;
    while (!bytes.empty()) {
        const std::size_t done = cd.convertPrefix(bytes, utf8);
        bytes.remove_prefix(done);
        if (bytes.empty()) {
            break;
        }
        // An invalid or cut-off sequence: keep its first byte as an escape and go on after it.
        text += QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
        utf8.clear();
        // A lone lead byte 0x81 at the end becomes U+F781. Without the cast to unsigned char, a
        // signed char would give a negative offset.
        text += QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[0])));
        bytes.remove_prefix(1);
    }
    text += QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    return text;
}

std::optional<std::string> encodeCp932(const QString& text) {
    if (text.isEmpty()) {
        return std::string();
    }
    ::text::Converter cd(::text::Encoding::Utf8, ::text::Encoding::Cp932);
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()) * 2);
    qsizetype runStart = 0;
    auto flush = [&](qsizetype end) {
        // Two escapes side by side leave an empty run between them, which counts as success.
        if (end <= runStart) {
            return true;
        }
        const QByteArray utf8 = text.mid(runStart, end - runStart).toUtf8();
        const std::string_view in(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        // Stopping short of the run's end means a character has no CP932 code, and the whole text
        // is then refused.
        return cd.convertPrefix(in, out) == in.size();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) {
            if (!flush(i)) {
                return std::nullopt;
            }
            out.push_back(static_cast<char>(c - kEscapeBase));
            runStart = i + 1;
        }
    }
    if (!flush(text.size())) {
        return std::nullopt;
    }
    return out;
}

bool fitsCp932(const QString& text, std::size_t maxBytes) {
    const auto bytes = encodeCp932(text);
    // The limit counts bytes, not characters: two kanji need 4. An empty text fits even a limit of
    // 0.
    return bytes && bytes->size() <= maxBytes;
}

}  // namespace qt
