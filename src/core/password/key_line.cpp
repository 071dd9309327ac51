#include "core/password/key_line.h"

#include "core/password/verifier.h"

#include <algorithm>

namespace password {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

KeyLine damaged(std::string reason) {
    return {KeyLineKind::Damaged, {}, std::move(reason)};
}

KeyLine damagedVerifier(VerifierProblem problem) {
    if (problem == VerifierProblem::CountTooLarge) {
        return damaged("パスワードの照合値の反復回数が上限の " + std::to_string(kMaxIterations) +
                       " 回を超えています。");
    }
    return damaged("1 行目はパスワードの照合値 ($pbkdf2-sha256$…) の形をしていません。");
}

}  // namespace

KeyLine classifyKeyFileStart(std::string_view start) {
    start = start.substr(0, kKeyFileReadLimit);
    if (start.starts_with(kUtf8Mark)) {
        start.remove_prefix(kUtf8Mark.size());
    }
    auto end = start.find_first_of(std::string_view("\r\x1a", 2));
    if (looksLikeVerifier(start)) {
        end = std::min(end, start.find('\n'));
    }
    const std::string_view line = start.substr(0, end);
    if (line.size() > kMaxLineBytes) {
        return damaged("1 行目が " + std::to_string(kMaxLineBytes) + " バイトを超えています。");
    }
    if (line.empty()) {
        return {};
    }
    if (looksLikeVerifier(line)) {
        VerifierProblem problem{};
        if (!parseVerifier(line, &problem)) {
            return damagedVerifier(problem);
        }
        return {KeyLineKind::Verifier, Secret(std::string(line)), {}};
    }
    return {KeyLineKind::PlainPassword, Secret(std::string(line)), {}};
}

bool checkKey(std::string_view typed, std::string_view storedKey) {
    if (typed.empty()) {
        return false;  // an empty password never opens a set one
    }
    if (looksLikeVerifier(storedKey)) {
        const auto verifier = parseVerifier(storedKey);
        return verifier && matchesVerifier(typed, *verifier);  // a damaged one opens nothing
    }
    return typed == storedKey;
}

}  // namespace password
