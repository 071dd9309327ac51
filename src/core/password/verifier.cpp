/*
 * Turns a password into a one-line verifier and checks passwords against such lines.
 * makeVerifierLine and matchesVerifier both go through derive, so the same password, salt and
 * count give the same key on both sides. parseVerifier wraps parse, which cuts the text down with
 * bareLine and then takes it apart from left to right: prefix, count, salt, key. The raw derived
 * keys are wiped once they have been encoded or compared.
 */
#include "core/password/verifier.h"

#include "core/crypto/libcrypto.h"
#include "core/failure.h"
#include "core/password/base64.h"
#include "core/password/secret.h"
#include "core/text/plain_text.h"

#include <openssl/core_names.h>
#include <openssl/obj_mac.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <system_error>

namespace password {
namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr std::string_view kPrefix = "$pbkdf2-sha256$i=";

char lower(char c) {  // ASCII only, whatever the locale
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

// Unpadded Base64 of 16 and 32 bytes is 22 and 43 characters, and 26 of its 64 symbols are small
// letters, so random parts without a single one are practically impossible.
bool hasLowerCase(std::string_view text) {
    return std::ranges::any_of(text, [](char c) { return c >= 'a' && c <= 'z'; });
}

// PBKDF2 through OpenSSL's KDF interface, which takes a 64-bit count (PKCS5_PBKDF2_HMAC takes
// an int and goes this same way inside).  PKCS #5's own rules, as PKCS5_PBKDF2_HMAC has them:
// no lower bounds on the count or the salt, which other tools' verifiers may go below.
std::array<unsigned char, kKeyBytes> derive(std::string_view password,
                                            std::span<const unsigned char> salt,
                                            std::uint64_t iterations) {
    std::array<unsigned char, kKeyBytes> key{};
    const crypto::LibCrypto& crypto = crypto::libCrypto();
    // A failed fetch leaves kdf null, which leaves context null too, so the one test before the
    // derivation covers both failures.
    const std::unique_ptr<EVP_KDF, decltype(crypto.EVP_KDF_free)> kdf(
        crypto.EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_PBKDF2, nullptr), crypto.EVP_KDF_free);
    // Freeing the context wipes its copy of the password.
    const std::unique_ptr<EVP_KDF_CTX, decltype(crypto.EVP_KDF_CTX_free)> context(
        kdf ? crypto.EVP_KDF_CTX_new(kdf.get()) : nullptr, crypto.EVP_KDF_CTX_free);
    int pkcs5 = 1;
    char digest[] = SN_sha256;
    // The entries point at the password, the salt and the locals iterations, digest and pkcs5
    // instead of copying them, so all of these must stay alive until EVP_KDF_derive returns.
    const OSSL_PARAM params[] = {
        crypto.OSSL_PARAM_construct_octet_string(
            OSSL_KDF_PARAM_PASSWORD, const_cast<char*>(password.data()), password.size()),
        crypto.OSSL_PARAM_construct_octet_string(
            OSSL_KDF_PARAM_SALT, const_cast<unsigned char*>(salt.data()), salt.size()),
        crypto.OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &iterations),
        crypto.OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        crypto.OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &pkcs5),
        crypto.OSSL_PARAM_construct_end(),
    };
    if (!context || crypto.EVP_KDF_derive(context.get(), key.data(), key.size(), params) != 1) {
        wipe(key);
        throw core::Failure("PBKDF2 による鍵の導出に失敗しました。");
    }
    return key;
}

std::optional<Verifier> parse(std::string_view line, VerifierProblem& problem) {
    // Set up front so that a plain return of nothing reports Shape; it also stays so on success,
    // where it means nothing.
    problem = VerifierProblem::Shape;
    line = bareLine(line);
    if (line.size() < kPrefix.size() ||
        !sameIgnoringCase(line.substr(0, kPrefix.size()), kPrefix)) {
        return std::nullopt;
    }
    const bool schemeInCapitals = line.substr(0, kPrefix.size()) != kPrefix;
    line.remove_prefix(kPrefix.size());
    const auto dollar = line.find('$');
    if (dollar == std::string_view::npos || dollar == 0) {
        return std::nullopt;
    }
    auto count = line.substr(0, dollar);
    // Only digits pass, so a sign or a blank is refused here and from_chars below can fail only by
    // overflow.
    if (count.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    // "0600000" becomes "600000". For "000" the search gives npos, min caps it at 3, count ends up
    // empty, and iterations stays 0 and is refused below.
    count.remove_prefix(std::min(count.find_first_not_of('0'), count.size()));
    std::uint64_t iterations = 0;
    if (!count.empty() &&
        std::from_chars(count.data(), count.data() + count.size(), iterations).ec ==
            std::errc::result_out_of_range) {
        // The smallest count that ends here is 18446744073709551616, which is 2 to the power of
        // 64.
        problem = VerifierProblem::CountTooLarge;  // more than 64 bits: kMaxIterations
        return std::nullopt;
    }
    if (iterations == 0) {
        return std::nullopt;
    }
    Verifier v;
    v.iterations = iterations;
    line.remove_prefix(dollar + 1);
    const auto second = line.find('$');
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    const auto salt = line.substr(0, second);
    const auto key = line.substr(second + 1);
    // Base64 of random bytes without a single small letter is a line someone turned into
    // capitals: it would decode, but to other bytes, and no password would ever match.
    if (schemeInCapitals && !hasLowerCase(salt) && !hasLowerCase(key)) {
        problem = VerifierProblem::Capitalised;
        return std::nullopt;
    }
    if (!decodeBase64(salt, v.salt) || !decodeBase64(key, v.key)) {
        return std::nullopt;
    }
    return v;
}

}  // namespace

// The byte-order mark goes first because it stands before any blanks. Without a line end
// find_first_of gives npos, and substr keeps the whole text.
std::string_view bareLine(std::string_view line) {
    line = text::withoutUtf8Mark(line);
    return text::trimBlanks(line.substr(0, line.find_first_of("\r\n")));
}

// The scheme counts wherever it stands in the text, with or without the "$" signs that parse
// insists on.
bool namesVerifierScheme(std::string_view text) {
    return std::search(text.begin(), text.end(), kScheme.begin(), kScheme.end(),
                       [](char x, char y) { return lower(x) == lower(y); }) != text.end();
}

std::optional<Verifier> parseVerifier(std::string_view line, VerifierProblem* problem) {
    VerifierProblem why{};
    auto v = parse(line, why);
    if (problem != nullptr) {
        *problem = why;
    }
    return v;
}

// A count of 600000 gives "$pbkdf2-sha256$i=600000$", then the salt, "$" and the key. The count
// must be positive, as parse refuses 0.
std::string makeVerifierLine(std::string_view password,
                             std::span<const unsigned char, kSaltBytes> salt,
                             std::uint64_t iterations) {
    auto key = derive(password, salt, iterations);
    std::string line = std::string(kPrefix) + std::to_string(iterations) + "$" +
                       encodeBase64(salt) + "$" + encodeBase64(key);
    wipe(key);
    return line;
}

// A derivation that fails raises core::Failure from derive, so it is not mistaken for a wrong
// password. Both keys are kKeyBytes long by type, so no length check is needed.
bool matchesVerifier(std::string_view password, const Verifier& verifier) {
    auto key = derive(password, verifier.salt, verifier.iterations);
    const bool same =
        crypto::libCrypto().CRYPTO_memcmp(key.data(), verifier.key.data(), key.size()) == 0;
    wipe(key);
    return same;
}

}  // namespace password
