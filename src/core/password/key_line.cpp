#include "core/password/key_line.h"

#include "core/password/code_page.h"
#include "core/password/verifier.h"

#include <algorithm>

namespace password {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";
constexpr std::string_view kLineEnds("\r\n\x1a", 3);

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isControl(char c) {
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
    const std::optional<Secret> typed = unicode ? utf8ToCp932(line) : typedFormOf(line);
    if (!typed) {
        return damaged(
            "1 行目のパスワードに、Shift-JIS (CP932) で表せない文字か、文字として読めない"
            "バイトがあり、パスワードの欄では入力できません。");
    }
    if (std::ranges::any_of(*typed, isControl)) {
        return damaged(
            "1 行目のパスワードに制御文字 (タブなど) があり、パスワードの欄では入力"
            "できません。");
    }
    if (typed->size() > kMaxPlainPasswordBytes) {
        return damaged("1 行目のパスワードは Shift-JIS (CP932) で " +
                       std::to_string(typed->size()) + " バイトあり、" +
                       std::to_string(kMaxPlainPasswordBytes) +
                       " バイトまでのパスワードの欄では入力できません。");
    }
    return {KeyLineKind::PlainPassword, unicode ? *typed : Secret(std::string(line)), {}};
}

}  // namespace

KeyLine classifyKeyFileStart(std::string_view start) {
    start = start.substr(0, kKeyFileReadLimit);
    // The encoding: UTF-16 is decoded to UTF-8; a byte-order mark says the text is Unicode.
    bool unicode = false;
    std::optional<Secret> decoded;
    if (start.starts_with(kUtf16LittleEndianMark) || start.starts_with(kUtf16BigEndianMark)) {
        const bool bigEndian = start.starts_with(kUtf16BigEndianMark);
        auto units = start.substr(2);
        units = units.substr(0, units.size() & ~std::size_t{1});
        decoded = utf16ToUtf8(units, bigEndian);
        if (!decoded && units.size() >= 2) {
            // The read may have stopped inside a surrogate pair.
            decoded = utf16ToUtf8(units.substr(0, units.size() - 2), bigEndian);
        }
        if (!decoded) {
            return damaged("UTF-16 の文字として読めないバイトがあります。");
        }
        start = *decoded;
        unicode = true;
    } else if (start.starts_with(kUtf8Mark)) {
        start.remove_prefix(kUtf8Mark.size());
        unicode = true;
    }

    const auto end = start.find_first_of(kLineEnds);
    const std::string_view line = start.substr(0, end);
    // After 0x1A, the end-of-file mark, nothing counts.
    const std::string_view rest = end == std::string_view::npos || start[end] == '\x1a'
                                      ? std::string_view()
                                      : start.substr(end + 1);
    if (line.size() > kMaxLineBytes) {
        return damaged("1 行目が " + std::to_string(kMaxLineBytes) + " バイトを超えています。");
    }
    if (namesVerifierScheme(line)) {
        VerifierProblem problem{};
        if (!parseVerifier(line, &problem)) {
            return damagedVerifier(problem);
        }
        return {KeyLineKind::Verifier, Secret(std::string(bareLine(line))), {}};
    }
    if (std::ranges::all_of(line, isBlank) && namesVerifierScheme(rest)) {
        return damaged(
            "1 行目が空で、パスワードの照合値 ($pbkdf2-sha256$…) はその後の行にあります。"
            "照合値は 1 行目に書きます。");
    }
    if (line.empty()) {
        return {};
    }
    return plainPassword(line, unicode);
}

std::optional<Secret> typedFormOf(std::string_view line) {
    if (isCp932(line)) {
        return Secret(std::string(line));
    }
    return utf8ToCp932(line);
}

bool checkKey(std::string_view typed, std::string_view storedKey) {
    if (typed.empty()) {
        return false;  // an empty password never opens a set one
    }
    if (namesVerifierScheme(storedKey)) {
        const auto verifier = parseVerifier(storedKey);
        return verifier && matchesVerifier(typed, *verifier);  // a damaged one opens nothing
    }
    if (typed == storedKey) {
        return true;
    }
    const auto form = typedFormOf(storedKey);
    if (!form) {
        return false;
    }
    if (typed == *form) {
        return true;
    }
    // CP932 has two codes for some characters (NEC's and IBM's 纊, ≒, Ⅰ, ＂...), and a key
    // file written elsewhere may hold the code that typing does not give: the same
    // characters match.
    const auto typedText = cp932ToUtf8(typed);
    const auto storedText = cp932ToUtf8(*form);
    return typedText && storedText && *typedText == *storedText;
}

}  // namespace password
