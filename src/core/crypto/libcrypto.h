// OpenSSL's libcrypto, loaded on first use.  The program does not name it as a library it
// needs, so the dynamic loader neither maps nor relocates it at exec: its data would cost the
// start-up about 1.5 MB of memory before the first save, password check or random number.
#pragma once

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

namespace crypto {

// The functions of libcrypto that the core calls, under their own names and types.
struct LibCrypto {
    decltype(&::CRYPTO_memcmp) CRYPTO_memcmp;
    decltype(&::EVP_CIPHER_CTX_free) EVP_CIPHER_CTX_free;
    decltype(&::EVP_CIPHER_CTX_new) EVP_CIPHER_CTX_new;
    decltype(&::EVP_CIPHER_CTX_set_padding) EVP_CIPHER_CTX_set_padding;
    decltype(&::EVP_CipherFinal_ex) EVP_CipherFinal_ex;
    decltype(&::EVP_CipherInit_ex) EVP_CipherInit_ex;
    decltype(&::EVP_CipherUpdate) EVP_CipherUpdate;
    decltype(&::EVP_DigestFinal_ex) EVP_DigestFinal_ex;
    decltype(&::EVP_DigestInit_ex) EVP_DigestInit_ex;
    decltype(&::EVP_DigestUpdate) EVP_DigestUpdate;
    decltype(&::EVP_KDF_CTX_free) EVP_KDF_CTX_free;
    decltype(&::EVP_KDF_CTX_new) EVP_KDF_CTX_new;
    decltype(&::EVP_KDF_derive) EVP_KDF_derive;
    decltype(&::EVP_KDF_fetch) EVP_KDF_fetch;
    decltype(&::EVP_KDF_free) EVP_KDF_free;
    decltype(&::EVP_MAC_CTX_free) EVP_MAC_CTX_free;
    decltype(&::EVP_MAC_CTX_new) EVP_MAC_CTX_new;
    decltype(&::EVP_MAC_fetch) EVP_MAC_fetch;
    decltype(&::EVP_MAC_final) EVP_MAC_final;
    decltype(&::EVP_MAC_free) EVP_MAC_free;
    decltype(&::EVP_MAC_init) EVP_MAC_init;
    decltype(&::EVP_MAC_update) EVP_MAC_update;
    decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free;
    decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new;
    decltype(&::EVP_aes_256_cbc) EVP_aes_256_cbc;
    decltype(&::EVP_aes_256_ecb) EVP_aes_256_ecb;
    decltype(&::EVP_chacha20) EVP_chacha20;
    decltype(&::EVP_sha256) EVP_sha256;
    decltype(&::EVP_sha512) EVP_sha512;
    decltype(&::OPENSSL_thread_stop) OPENSSL_thread_stop;
    decltype(&::OSSL_PARAM_construct_end) OSSL_PARAM_construct_end;
    decltype(&::OSSL_PARAM_construct_int) OSSL_PARAM_construct_int;
    decltype(&::OSSL_PARAM_construct_octet_string) OSSL_PARAM_construct_octet_string;
    decltype(&::OSSL_PARAM_construct_uint64) OSSL_PARAM_construct_uint64;
    decltype(&::OSSL_PARAM_construct_utf8_string) OSSL_PARAM_construct_utf8_string;
    decltype(&::RAND_bytes) RAND_bytes;
};

// libcrypto, loaded by the first call from any thread and kept until the program ends.  Raises
// Failure when it cannot be loaded or lacks one of the functions; the next call tries again.
const LibCrypto& libCrypto();

// libcrypto when a call of libCrypto() has loaded it, else nullptr; never loads it.
const LibCrypto* loadedLibCrypto() noexcept;

// Loads the library file, a soname (looked up as the dynamic loader looks up a library that an
// executable names) or a path, and finds the functions above in it; the library stays loaded
// for the rest of the run.  Raises Failure naming file when it cannot be loaded or lacks one
// of the functions.  libCrypto() is this, once, with OpenSSL 3's soname.
LibCrypto loadLibCrypto(const char* file);

}  // namespace crypto
