/*
 * Runs bytes through an OpenSSL digest context that the constructor readies, add() feeds and
 * finish() reads out; sha256() does all three for a single piece.
 */
#include "core/crypto/sha256.h"

#include "core/crypto/libcrypto.h"

#include <new>

namespace crypto {

// The deleter is libcrypto's own free function, looked up at run time; as a finished member,
// context_ is released even when the body below throws.
Sha256::Sha256() : context_(libCrypto().EVP_MD_CTX_new(), libCrypto().EVP_MD_CTX_free) {
    if (!context_ ||
        libCrypto().EVP_DigestInit_ex(context_.get(), libCrypto().EVP_sha256(), nullptr) != 1) {
        throw std::bad_alloc();
    }
}

void Sha256::add(std::string_view bytes) {
    if (libCrypto().EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1) {
        throw std::bad_alloc();
    }
}

Sha256Digest Sha256::finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    if (libCrypto().EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1 ||
        length != digest.size()) {
        throw std::bad_alloc();
    }
    return digest;
}

Sha256Digest sha256(std::string_view bytes) {
    Sha256 digest;
    digest.add(bytes);
    return digest.finish();
}

}  // namespace crypto
