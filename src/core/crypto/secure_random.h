// Random bytes from OpenSSL's secure generator: the program's one source of salts, identifiers
// and generated passwords.  Plain C++ (libcrypto is loaded on first use).
#pragma once

#include <span>

namespace crypto {

// Fills bytes from RAND_bytes.  Raises Failure when it cannot.
void secureRandomBytes(std::span<unsigned char> bytes);

}  // namespace crypto
