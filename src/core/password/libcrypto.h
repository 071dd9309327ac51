// OpenSSL's libcrypto, loaded the first time the program derives a key or needs random
// bytes: a start that only shows the windows never maps it, nor pays for its thousands of
// symbol relocations.  Every function raises std::runtime_error when the library cannot be
// loaded or fails.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace password::libcrypto {

// PBKDF2-HMAC-SHA256 of the password under the salt, filling `key`.
void pbkdf2Sha256(std::string_view password, std::span<const unsigned char> salt,
                  std::uint32_t iterations, std::span<unsigned char> key);

// Fills `bytes` from libcrypto's cryptographically secure generator.
void randomBytes(std::span<unsigned char> bytes);

// Compares two buffers of the same size in time that does not depend on their contents.
bool equalInConstantTime(std::span<const unsigned char> a, std::span<const unsigned char> b);

}  // namespace password::libcrypto
