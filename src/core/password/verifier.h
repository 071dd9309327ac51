// The password verifier: PBKDF2 with HMAC-SHA-256 in the PHC string format,
// "$pbkdf2-sha256$i=<count>$<salt>$<key>".  Making a verifier line, reading one and checking
// a password against it.  Plain C++ with OpenSSL's libcrypto.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace password {

// PBKDF2-HMAC-SHA256 iterations for new verifiers.
inline constexpr std::uint64_t kIterations = 600'000;
// The largest count a stored verifier may state: any count that fits 64 bits, the type
// OpenSSL's PBKDF2 takes (OSSL_KDF_PARAM_ITER).  The line states its count so that it can be
// raised later, so no smaller bound is ours to set; a raised count only makes the check take
// longer, and the entry window checks off the event loop (password::KeyChecker).
inline constexpr std::uint64_t kMaxIterations = std::numeric_limits<std::uint64_t>::max();
inline constexpr std::size_t kSaltBytes = 16;
inline constexpr std::size_t kKeyBytes = 32;

struct Verifier {
    std::uint64_t iterations = 0;
    std::array<unsigned char, kSaltBytes> salt{};
    std::array<unsigned char, kKeyBytes> key{};
};

// True when a text names the verifier's scheme, "pbkdf2-sha256", in any letter case: such a
// text is a verifier or a damaged one, never a password.
bool namesVerifierScheme(std::string_view text);

// Why a line that names the scheme is no verifier.
enum class VerifierProblem {
    Shape,          // not "$pbkdf2-sha256$i=<count>$<salt>$<key>" with parts of 16 and 32 bytes
    CountTooLarge,  // a count that does not fit 64 bits (above kMaxIterations)
    Capitalised,    // the whole line was turned into capitals, Base64 parts included
};

// A verifier line as it stands in a file, without a UTF-8 byte-order mark before it, what
// follows its end, and blanks around it.
std::string_view bareLine(std::string_view line);

// Reads "$pbkdf2-sha256$i=<n>$<salt>$<key>" with standard Base64 parts of 16 and 32 bytes, in
// the forms people and other tools write too: the scheme in capitals, a UTF-8 byte-order mark
// before it, blanks around it, a line end and whatever follows it, "=" padding, leading zeros
// in the count, and unused low Base64 bits that are not zero.  Any positive count up to
// kMaxIterations is taken; a larger one is refused.  Anything else is not a verifier; problem,
// when given, then tells why.  Parsing derives nothing: it takes no time whatever the count.
std::optional<Verifier> parseVerifier(std::string_view line, VerifierProblem* problem = nullptr);

// The verifier line of a password with the given salt and iteration count.
std::string makeVerifierLine(std::string_view password,
                             std::span<const unsigned char, kSaltBytes> salt,
                             std::uint64_t iterations);

// True when the password's derived key equals the verifier's, compared in constant time.  The
// derivation takes time in proportion to the verifier's count, which the key file states (a
// second or so for some million iterations) and which cannot be interrupted.
bool matchesVerifier(std::string_view password, const Verifier& verifier);

}  // namespace password
