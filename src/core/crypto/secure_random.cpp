/*
 * Makes one RAND_bytes call over the caller's whole span and turns any result but 1 into a
 * Failure.
 */
#include "core/crypto/secure_random.h"

#include "core/crypto/libcrypto.h"
#include "core/failure.h"

namespace crypto {

void secureRandomBytes(std::span<unsigned char> bytes) {
    if (libCrypto().RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw core::Failure("安全な乱数を得られませんでした。");
    }
}

}  // namespace crypto
