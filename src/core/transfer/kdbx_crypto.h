// The cryptography of KeePass databases: digests, HMAC-SHA256, the outer ciphers and the
// key derivations from OpenSSL's libcrypto, Argon2 from libargon2 and Salsa20 from libsodium.
// libargon2 and libsodium are loaded on first use (libraries.h), as libcrypto is.
#pragma once

#include "core/password/secret.h"

#include <openssl/types.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace transfer::kdbx {

using password::Secret;

// SHA-256 and SHA-512 of the pieces one after the other.
Secret sha256(std::initializer_list<std::string_view> pieces);
Secret sha512(std::initializer_list<std::string_view> pieces);

// HMAC-SHA256 of the pieces one after the other.
std::array<unsigned char, 32> hmacSha256(std::string_view key,
                                         std::initializer_list<std::string_view> pieces);

enum class CipherKind { Aes256Cbc, ChaCha20 };

// An outer cipher over a whole payload: AES-256-CBC with PKCS#7 padding, or ChaCha20 (a
// 12-byte nonce, the block counter from 0).  Decrypting returns false for a padding that does
// not check (a wrong key, or a damaged file).
std::string encrypt(CipherKind kind, const Secret& key, std::string_view iv,
                    std::string_view plain);
bool decrypt(CipherKind kind, const Secret& key, std::string_view iv, std::string_view cipher,
             Secret& plain);

// KeePass's AES-KDF: the 32 bytes encrypted rounds times with AES-256 under the seed, then
// SHA-256.
Secret aesKdf(const Secret& key, std::string_view seed, std::uint64_t rounds);

enum class Argon2Kind { D, Id };
struct Argon2Figures {
    std::uint64_t memoryKiB;
    std::uint32_t iterations;
    std::uint32_t parallelism;
    std::uint32_t version;  // 0x13 or 0x10
};
// 32 bytes of Argon2 over key, with as many threads as lanes (at most the processor count).
Secret argon2(Argon2Kind kind, const Secret& key, std::string_view salt,
              const Argon2Figures& figures);

// The inner stream that hides the protected values of the XML, as one running key stream
// across all of them: Salsa20 (2) or ChaCha20 (3), keyed as KeePass keys them.
class InnerStream {
  public:
    InnerStream(std::uint32_t id, std::string_view key);
    ~InnerStream();
    InnerStream(const InnerStream&) = delete;
    InnerStream& operator=(const InnerStream&) = delete;
    void apply(std::span<unsigned char> bytes);

  private:
    std::uint32_t id_;
    Secret key_;    // Salsa20's key
    Secret block_;  // Salsa20's key stream block
    std::size_t used_ = 64;
    std::uint64_t counter_ = 0;
    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> chacha_;
};

}  // namespace transfer::kdbx
