// The key file "key.mkf" in the program folder: reading the stored key, writing a new
// verifier and checking a typed password.  Plain C++ with OpenSSL's libcrypto.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace password {

inline constexpr const char* kKeyFileName = "key.mkf";
// PBKDF2-HMAC-SHA256 iterations for new verifiers.
inline constexpr std::uint32_t kIterations = 600'000;
inline constexpr std::size_t kSaltBytes = 16;
inline constexpr std::size_t kKeyBytes = 32;

struct Verifier {
    std::uint32_t iterations = 0;
    std::array<unsigned char, kSaltBytes> salt{};
    std::array<unsigned char, kKeyBytes> key{};
};

// Reads "$pbkdf2-sha256$i=<n>$<salt>$<key>" with canonical unpadded standard Base64 parts of
// 16 and 32 bytes.  Anything else is not a verifier.
std::optional<Verifier> parseVerifier(std::string_view line);

// The verifier line of a password with the given salt and iteration count.
std::string makeVerifierLine(std::string_view password,
                             std::span<const unsigned char, kSaltBytes> salt,
                             std::uint32_t iterations);

// Makes the program folder the current directory and returns the key file's first line, or
// the empty string when there is no key file.  Raises platform::FileError.
std::string ReadKeyFile(const std::filesystem::path& programFolder);

// Makes the program folder the current directory and, when the key file exists, replaces its
// contents with a verifier of the password under a fresh salt.  Returns the line written, or
// nothing when there is no key file.  The write is platform::AtomicWriter's, which says what
// a failed one leaves.  Raises platform::FileError.
std::optional<std::string> writeKey(const std::filesystem::path& programFolder,
                                    std::string_view password,
                                    std::uint32_t iterations = kIterations);

// True when the typed password matches the stored key: a verifier is checked by deriving
// the key in constant-time comparison; any other stored line is the password itself.
bool checkKey(std::string_view typed, std::string_view storedKey);

}  // namespace password
