/*
 * Sorts the first line of a key file into no password, a plain password, a verifier or damage, and
 * compares typed passwords with the stored result. Text with a byte-order mark is brought to UTF-8
 * before the line is cut out, and the verifier's scheme is looked for before the line is taken as
 * a password. Matching a plain password goes from the exact bytes to its CP932 form and then to
 * the UTF-8 text of both sides.
 */
#include "core/password/key_line.h"

#include "core/password/verifier.h"
#include "core/text/cp932.h"
#include "core/text/plain_text.h"

#include <algorithm>

namespace password {
namespace {

using text::Encoding;

constexpr std::string_view kLineEnds("\r\n\x1a", 3);

// The bytes converted, held as a secret; nothing when a sequence does not convert.
std::optional<Secret> converted(std::string_view bytes, Encoding from, Encoding to) {
    // The buffer has room for the largest possible result and is cut to the bytes written
    // afterwards.
    Secret out = Secret::zeros(text::maxConvertedSize(from, to, bytes.size()));
    const auto written =
        text::Converter(from, to).convertWhole(bytes, std::span(out.data(), out.size()));
    if (!written) {
        return std::nullopt;
    }
    out.truncate(*written);
    return out;
}

bool isControl(char c) {
    // Where char is signed, a byte such as 0x83 would be -125 and pass for a control character
    // without the cast. Second bytes of CP932 characters start at 0x40 and leave out 0x7F, so
    // testing byte by byte does not misread them.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

KeyLine damaged(std::string reason) {
    return {KeyLineKind::Damaged, {}, std::move(reason)};
}

KeyLine damagedVerifier(VerifierProblem problem) {
    switch (problem) {
        case VerifierProblem::CountTooLarge:
            return damaged("パスワードの照合値の反復回数が、扱える最大の " +
                           std::to_string(kMaxIterations) + " 回 (64 ビット) を超えています。");
        case VerifierProblem::Capitalised:
            return damaged(
                "パスワードの照合値 ($pbkdf2-sha256$…) が、Base64 の部分まで大文字に"
                "変えられています。");
        case VerifierProblem::Shape:
            break;
    }
    return damaged("1 行目はパスワードの照合値 ($pbkdf2-sha256$…) の形をしていません。");
}

// A password stored as itself, checked against what the password fields can take.
KeyLine plainPassword(std::string_view line, bool unicode) {
    // After a byte-order mark the line is known to be UTF-8. typedFormOf would try CP932 first and
    // could misread UTF-8 bytes that happen to be valid there too.
    const std::optional<Secret> typed =
        unicode ? converted(line, Encoding::Utf8, Encoding::Cp932) : typedFormOf(line);
    if (!typed) {
        return damaged(
            "1 行目のパスワードに、Shift-JIS (CP932) で表せない文字か、文字として読めない"
            "バイトがあり、パスワードの欄では入力できません。");
    }
    if (std::ranges::any_of(typed->view(), isControl)) {
        return damaged(
            "1 行目のパスワードに制御文字 (タブなど) があり、パスワードの欄では入力"
            "できません。");
    }
    // The limit counts CP932 bytes, not characters: three kanji of two bytes each just fit in 6,
    // four make 8 and are refused.
    if (typed->size() > kPasswordBytes) {
        return damaged("1 行目のパスワードは Shift-JIS (CP932) で " +
                       std::to_string(typed->size()) + " バイトあり、" +
                       std::to_string(kPasswordBytes) +
                       " バイトまでのパスワードの欄では入力できません。");
    }
    // Without a mark the file's own bytes are kept, even if they are UTF-8; matchesStoredKey
    // converts them again at each check.
    return {KeyLineKind::PlainPassword, unicode ? *typed : Secret(line), {}};
}

}  // namespace

KeyLine classifyKeyFileStart(std::string_view start) {
    start = start.substr(0, kKeyFileReadLimit);
    // The encoding: UTF-16 is decoded to UTF-8; a byte-order mark says the text is Unicode.
    bool unicode = false;
    // Declared outside the branch because start, and the line cut from it, view this buffer until
    // the function returns.
    std::optional<Secret> decoded;
    if (start.starts_with(text::kUtf16LittleEndianMark) ||
        start.starts_with(text::kUtf16BigEndianMark)) {
        const Encoding units16 = start.starts_with(text::kUtf16BigEndianMark)
                                     ? Encoding::Utf16BigEndian
                                     : Encoding::Utf16LittleEndian;
        auto units = start.substr(2);
        // Clearing the lowest bit drops half a code unit at the end: 7 bytes become 6.
        units = units.substr(0, units.size() & ~std::size_t{1});
        decoded = converted(units, units16, Encoding::Utf8);
        // The size is even here, so the test only rules out 0, from which subtracting 2 would wrap
        // round.
        if (!decoded && units.size() >= 2) {
            // The read may have stopped inside a surrogate pair.
            decoded = converted(units.substr(0, units.size() - 2), units16, Encoding::Utf8);
        }
        if (!decoded) {
            return damaged("UTF-16 の文字として読めないバイトがあります。");
        }
        start = decoded->view();
        unicode = true;
    } else if (start.starts_with(text::kUtf8ByteOrderMark)) {
        start = text::withoutUtf8Mark(start);
        unicode = true;
    }

    // In a file with CRLF ends the line stops at the CR, and the rest begins with the LF.
    const auto end = start.find_first_of(kLineEnds);
    const std::string_view line = start.substr(0, end);
    // After 0x1A, the end-of-file mark, nothing counts.
    const std::string_view rest = end == std::string_view::npos || start[end] == '\x1a'
                                      ? std::string_view()
                                      : start.substr(end + 1);
    // The size is counted after decoding. The read limit of 8196 bytes holds a UTF-16 mark and
    // 4097 units, so an ASCII line one character too long still shows as 4097 bytes.
    if (line.size() > kMaxLineBytes) {
        return damaged("1 行目が " + std::to_string(kMaxLineBytes) + " バイトを超えています。");
    }
    // A line that names the scheme but does not parse ends as damaged here and is not tried as a
    // plain password.
    if (namesVerifierScheme(line)) {
        VerifierProblem problem{};
        if (!parseVerifier(line, &problem)) {
            return damagedVerifier(problem);
        }
        return {KeyLineKind::Verifier, Secret(bareLine(line)), {}};
    }
    if (text::isBlank(line) && namesVerifierScheme(rest)) {
        return damaged(
            "1 行目が空で、パスワードの照合値 ($pbkdf2-sha256$…) はその後の行にあります。"
            "照合値は 1 行目に書きます。");
    }
    // Only a line without a single byte means no password; one made of spaces goes on to
    // plainPassword.
    if (line.empty()) {
        return {};
    }
    return plainPassword(line, unicode);
}

std::optional<Secret> typedFormOf(std::string_view line) {
    // CP932 comes first, so bytes valid in both encodings are taken as CP932.
    if (text::isCp932(line)) {
        return Secret(line);
    }
    return converted(line, Encoding::Utf8, Encoding::Cp932);
}

bool matchesStoredKey(std::string_view typed, std::string_view storedKey) {
    if (typed.empty()) {
        return false;  // an empty password never opens a set one
    }
    // A key naming the scheme does not reach the byte comparison below, so typing the verifier
    // line itself does not match it.
    if (namesVerifierScheme(storedKey)) {
        const auto verifier = parseVerifier(storedKey);
        return verifier && matchesVerifier(typed, *verifier);  // a damaged one opens nothing
    }
    if (sameBytes(typed, storedKey)) {
        return true;
    }
    const auto form = typedFormOf(storedKey);
    if (!form) {
        return false;
    }
    if (*form == typed) {
        return true;
    }
    // CP932 has two codes for some characters (NEC's and IBM's 纊, ≒, Ⅰ, ＂...), and a key
    // file written elsewhere may hold the code that typing does not give: the same
    // characters match.
    const auto typedText = converted(typed, Encoding::Cp932, Encoding::Utf8);
    // Duplicate codes become the same UTF-8 text, so the two sides are compared there. A typed
    // password that is not valid CP932 converts to nothing and does not match.
    const auto storedText = converted(form->view(), Encoding::Cp932, Encoding::Utf8);
    return typedText && storedText && *typedText == *storedText;
}

bool matchesStoredKey(const Secret& typed, const Secret& storedKey) {
    return matchesStoredKey(typed.view(), storedKey.view());
}

}  // namespace password
