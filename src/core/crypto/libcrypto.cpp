#include "core/crypto/libcrypto.h"

#include "core/failure.h"

#include <dlfcn.h>
#include <openssl/opensslv.h>

#include <atomic>
#include <memory>
#include <string>

namespace crypto {
namespace {

// Looked up by its soname alone, as the dynamic loader looks up a library that an executable
// names: the same search (the executable's run path, LD_LIBRARY_PATH unless the program runs
// set-user-ID, the loader's cache, the system's library folders), so nothing in the program
// folder, the working folder or the environment can put another library in its place that
// could not have done so before.
static_assert(OPENSSL_VERSION_MAJOR == 3, "the soname is OpenSSL 3's");
constexpr const char* kSoname = "libcrypto.so.3";

struct CloseLibrary {
    void operator()(void* handle) const { ::dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, CloseLibrary>;

std::string cannotLoad(const char* file, const std::string& why) {
    return "OpenSSL の暗号ライブラリ " + std::string(file) + " を読み込めません(" + why + ")。";
}

template <typename Function>
Function resolve(void* handle, const char* name, const char* file) {
    void* const symbol = ::dlsym(handle, name);
    if (symbol == nullptr) {
        throw core::Failure(cannotLoad(file, "関数 " + std::string(name) + " がありません"));
    }
    return reinterpret_cast<Function>(symbol);
}

std::atomic<const LibCrypto*> loaded{nullptr};  // libCrypto()'s, once loaded

}  // namespace

LibCrypto loadLibCrypto(const char* file) {
    LibraryHandle handle(::dlopen(file, RTLD_NOW | RTLD_LOCAL));
    if (!handle) {
        const char* const why = ::dlerror();
        throw core::Failure(cannotLoad(file, why != nullptr ? why : "理由は不明"));
    }
#define NORTEKA_RESOLVE(name) .name = resolve<decltype(&::name)>(handle.get(), #name, file)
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
    // Kept loaded for the rest of the run, as a library the executable named would be: a
    // password check left deriving by its window may still be in it at exit.
    handle.release();
    return functions;
}

const LibCrypto& libCrypto() {
    // Loaded once for all threads; a Failure leaves it to the next call.
    static const LibCrypto functions = loadLibCrypto(kSoname);
    loaded.store(&functions, std::memory_order_release);
    return functions;
}

const LibCrypto* loadedLibCrypto() noexcept {
    return loaded.load(std::memory_order_acquire);
}

}  // namespace crypto
