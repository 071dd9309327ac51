/*
 * Loads OpenSSL's crypto library at run time and gathers the functions used from it in one table
 * of pointers. The first successful libCrypto() call fills a table that later calls share and
 * publishes its address; loadedLibCrypto() reads that address without ever loading anything.
 */
#include "core/crypto/libcrypto.h"

#include "core/failure.h"
#include "core/loaded_library.h"

#include <openssl/opensslv.h>

#include <atomic>
#include <string>

namespace crypto {
namespace {

// Looked up by its soname alone (core::LoadedLibrary).
static_assert(OPENSSL_VERSION_MAJOR == 3, "the soname is OpenSSL 3's");
constexpr const char* kSoname = "libcrypto.so.3";

std::string cannotLoad(const char* file, const std::string& why) {
    return "OpenSSL の暗号ライブラリ " + std::string(file) + " を読み込めません(" + why + ")。";
}

// Set only by libCrypto(); a table made by calling loadLibCrypto() directly does not show here.
std::atomic<const LibCrypto*> loaded{nullptr};  // libCrypto()'s, once loaded

}  // namespace

LibCrypto loadLibCrypto(const char* file) {
    core::LoadedLibrary<core::Failure> library(file, cannotLoad);
// One name gives the member, the symbol to look up and, from OpenSSL's own declaration, the
// pointer's type, so the three cannot drift apart. Designated initialisers must follow the order
// of LibCrypto's members, so a new function goes at the same place in both.
#define NORTEKA_RESOLVE(name) .name = library.get<decltype(&::name)>(#name)
    const LibCrypto functions{
        NORTEKA_RESOLVE(CRYPTO_memcmp),
        NORTEKA_RESOLVE(EVP_CIPHER_CTX_free),
        NORTEKA_RESOLVE(EVP_CIPHER_CTX_new),
        NORTEKA_RESOLVE(EVP_CIPHER_CTX_set_padding),
        NORTEKA_RESOLVE(EVP_CipherFinal_ex),
        NORTEKA_RESOLVE(EVP_CipherInit_ex),
        NORTEKA_RESOLVE(EVP_CipherUpdate),
        NORTEKA_RESOLVE(EVP_DigestFinal_ex),
        NORTEKA_RESOLVE(EVP_DigestInit_ex),
        NORTEKA_RESOLVE(EVP_DigestUpdate),
        NORTEKA_RESOLVE(EVP_KDF_CTX_free),
        NORTEKA_RESOLVE(EVP_KDF_CTX_new),
        NORTEKA_RESOLVE(EVP_KDF_derive),
        NORTEKA_RESOLVE(EVP_KDF_fetch),
        NORTEKA_RESOLVE(EVP_KDF_free),
        NORTEKA_RESOLVE(EVP_MAC_CTX_free),
        NORTEKA_RESOLVE(EVP_MAC_CTX_new),
        NORTEKA_RESOLVE(EVP_MAC_fetch),
        NORTEKA_RESOLVE(EVP_MAC_final),
        NORTEKA_RESOLVE(EVP_MAC_free),
        NORTEKA_RESOLVE(EVP_MAC_init),
        NORTEKA_RESOLVE(EVP_MAC_update),
        NORTEKA_RESOLVE(EVP_MD_CTX_free),
        NORTEKA_RESOLVE(EVP_MD_CTX_new),
        NORTEKA_RESOLVE(EVP_aes_256_cbc),
        NORTEKA_RESOLVE(EVP_aes_256_ecb),
        NORTEKA_RESOLVE(EVP_chacha20),
        NORTEKA_RESOLVE(EVP_sha256),
        NORTEKA_RESOLVE(EVP_sha512),
        NORTEKA_RESOLVE(OPENSSL_thread_stop),
        NORTEKA_RESOLVE(OSSL_PARAM_construct_end),
        NORTEKA_RESOLVE(OSSL_PARAM_construct_int),
        NORTEKA_RESOLVE(OSSL_PARAM_construct_octet_string),
        NORTEKA_RESOLVE(OSSL_PARAM_construct_uint64),
        NORTEKA_RESOLVE(OSSL_PARAM_construct_utf8_string),
        NORTEKA_RESOLVE(RAND_bytes),
    };
#undef NORTEKA_RESOLVE
    // Kept loaded for the rest of the run: a password check left deriving by its window may
    // still be in it at exit.
    library.keep();
    return functions;
}

const LibCrypto& libCrypto() {
    // Loaded once for all threads; a Failure leaves it to the next call.
    static const LibCrypto functions = loadLibCrypto(kSoname);
    // Reached only after a successful load; a throw above leaves the pointer null. Repeated calls
    // store the same address again. The release pairs with the acquire in loadedLibCrypto(), so a
    // thread that sees the pointer also sees the filled table.
    loaded.store(&functions, std::memory_order_release);
    return functions;
}

// Null until a libCrypto() call has succeeded, so callers must test the result. It suits code that
// has work to do only if the library is already in use, and it cannot throw.
const LibCrypto* loadedLibCrypto() noexcept {
    return loaded.load(std::memory_order_acquire);
}

}  // namespace crypto
