/*
 * Wraps OpenSSL, libargon2 and libsodium into the digests, ciphers and key derivations a KeePass
 * database needs. Free functions build a fresh library context per call and keep nothing between
 * calls; the inner stream alone carries state, so its calls must follow the order of the protected
 * values. Both outer ciphers and AES-KDF go through one context builder, which differs only in
 * cipher, IV and padding. Broken preconditions raise std::logic_error, failed library calls mostly
 * std::bad_alloc, and a payload that does not decrypt gives false.
 */
#include "core/transfer/kdbx_crypto.h"

#include "core/crypto/libcrypto.h"
#include "core/transfer/libraries.h"
#include "core/transfer/transfer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

namespace transfer::kdbx {
namespace {

const unsigned char* bytesOf(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Feeds the pieces into one running hash, so their boundaries leave no trace: {"ab", "c"} gives
// the digest of "abc". The size must be that of the chosen hash, because the final call writes the
// hash's full length into the buffer without being told how long it is.
Secret digest(const EVP_MD* (*type)(), std::size_t size,
              std::initializer_list<std::string_view> pieces) {
    const auto& c = crypto::libCrypto();
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(c.EVP_MD_CTX_new(),
                                                                     c.EVP_MD_CTX_free);
    if (!context || c.EVP_DigestInit_ex(context.get(), type(), nullptr) != 1) {
        throw std::bad_alloc();
    }
    for (const auto piece : pieces) {
        if (c.EVP_DigestUpdate(context.get(), piece.data(), piece.size()) != 1) {
            throw std::bad_alloc();
        }
    }
    Secret out = Secret::zeros(size);
    unsigned int length = 0;
    if (c.EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(out.data()),
                             &length) != 1 ||
        length != size) {
        throw std::bad_alloc();
    }
    return out;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)>;

// A context set up for one of the outer ciphers (ChaCha20's IV is OpenSSL's: the 32-bit block
// counter, then the 12-byte nonce).
CipherContext cipherContext(const EVP_CIPHER* cipher, std::string_view key, std::string_view iv,
                            bool encrypting, bool padding) {
    const auto& c = crypto::libCrypto();
    CipherContext context(c.EVP_CIPHER_CTX_new(), c.EVP_CIPHER_CTX_free);
    if (!context ||
        c.EVP_CipherInit_ex(context.get(), cipher, nullptr, bytesOf(key), bytesOf(iv),
                            encrypting ? 1 : 0) != 1 ||
        c.EVP_CIPHER_CTX_set_padding(context.get(), padding ? 1 : 0) != 1) {
        throw std::bad_alloc();
    }
    return context;
}

// OpenSSL takes key and IV as bare pointers and reads as many bytes as the cipher needs, so a
// shorter view would be read past its end. The lengths are therefore checked here, as errors of
// the calling code and not of the database.
CipherContext outerContext(CipherKind kind, const Secret& key, std::string_view iv,
                           bool encrypting) {
    const auto& c = crypto::libCrypto();
    if (key.size() != 32) {
        throw std::logic_error("outer key of 32 bytes");
    }
    if (kind == CipherKind::Aes256Cbc) {
        if (iv.size() != 16) {
            throw std::logic_error("AES IV of 16 bytes");
        }
        return cipherContext(c.EVP_aes_256_cbc(), key.view(), iv, encrypting, true);
    }
    if (iv.size() != 12) {
        throw std::logic_error("ChaCha20 nonce of 12 bytes");
    }
    // Four zero bytes put the block counter at 0, so the 12-byte nonce becomes the 16-byte IV
    // OpenSSL expects. The local string may go away on return, since initialising copies the IV
    // into the context.
    const std::string counterAndNonce = std::string(4, '\0') + std::string(iv);
    return cipherContext(c.EVP_chacha20(), key.view(), counterAndNonce, encrypting, false);
}

}  // namespace

Secret sha256(std::initializer_list<std::string_view> pieces) {
    return digest(crypto::libCrypto().EVP_sha256, 32, pieces);
}

Secret sha512(std::initializer_list<std::string_view> pieces) {
    return digest(crypto::libCrypto().EVP_sha512, 64, pieces);
}

std::array<unsigned char, 32> hmacSha256(std::string_view key,
                                         std::initializer_list<std::string_view> pieces) {
    const auto& c = crypto::libCrypto();
    const std::unique_ptr<EVP_MAC, void (*)(EVP_MAC*)> mac(
        c.EVP_MAC_fetch(nullptr, "HMAC", nullptr), c.EVP_MAC_free);
    if (!mac) {
        throw std::bad_alloc();
    }
    const std::unique_ptr<EVP_MAC_CTX, void (*)(EVP_MAC_CTX*)> context(c.EVP_MAC_CTX_new(mac.get()),
                                                                       c.EVP_MAC_CTX_free);
    char digestName[] = "SHA256";
    // A length of 0 makes OpenSSL measure the name itself. The array is closed by the end marker,
    // without which the reader of the parameters would run past it.
    const OSSL_PARAM params[] = {c.OSSL_PARAM_construct_utf8_string("digest", digestName, 0),
                                 c.OSSL_PARAM_construct_end()};
    if (!context || c.EVP_MAC_init(context.get(), bytesOf(key), key.size(), params) != 1) {
        throw std::bad_alloc();
    }
    for (const auto piece : pieces) {
        if (c.EVP_MAC_update(context.get(), bytesOf(piece), piece.size()) != 1) {
            throw std::bad_alloc();
        }
    }
    std::array<unsigned char, 32> out{};
    std::size_t length = 0;
    if (c.EVP_MAC_final(context.get(), out.data(), &length, out.size()) != 1 ||
        length != out.size()) {
        throw std::bad_alloc();
    }
    return out;
}

std::string encrypt(CipherKind kind, const Secret& key, std::string_view iv,
                    std::string_view plain) {
    const auto& c = crypto::libCrypto();
    const auto context = outerContext(kind, key, iv, true);
    // PKCS#7 adds 1 to 16 bytes, a full block when the text already fills its blocks: 32 bytes
    // become 48, 33 also become 48. ChaCha20 adds none, and the resize below cuts the spare room
    // off.
    std::string out(plain.size() + 16, '\0');
    int written = 0;
    int last = 0;
    auto* const data = reinterpret_cast<unsigned char*>(out.data());
    // OpenSSL counts in int, so the size is tested before the cast, with 16 bytes left for the
    // padding. The final call must come second, as it writes behind what the update has written.
    if (plain.size() > static_cast<std::size_t>(INT32_MAX) - 16 ||
        c.EVP_CipherUpdate(context.get(), data, &written, bytesOf(plain),
                           static_cast<int>(plain.size())) != 1 ||
        c.EVP_CipherFinal_ex(context.get(), data + written, &last) != 1) {
        throw std::bad_alloc();
    }
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

// True proves little about the key: ChaCha20 has no padding to check, and with AES a wrong key can
// by chance leave padding that looks valid. On a size refused at the start plain keeps its old
// content; on a failed decryption it is emptied.
bool decrypt(CipherKind kind, const Secret& key, std::string_view iv, std::string_view cipher,
             Secret& plain) {
    const auto& c = crypto::libCrypto();
    // Padded CBC output is at least one block and always whole blocks, so an empty or uneven
    // payload is refused before any key is used.
    if (cipher.size() > static_cast<std::size_t>(INT32_MAX) - 16 ||
        (kind == CipherKind::Aes256Cbc && (cipher.empty() || cipher.size() % 16 != 0))) {
        return false;
    }
    const auto context = outerContext(kind, key, iv, false);
    plain = Secret::zeros(cipher.size() + 16);
    auto* const data = reinterpret_cast<unsigned char*>(plain.data());
    int written = 0;
    int last = 0;
    if (c.EVP_CipherUpdate(context.get(), data, &written, bytesOf(cipher),
                           static_cast<int>(cipher.size())) != 1 ||
        c.EVP_CipherFinal_ex(context.get(), data + written, &last) != 1) {
        // A failure at the padding comes after most blocks have been decrypted, so the partial
        // text is dropped and not handed back.
        plain.clear();
        return false;
    }
    plain.truncate(static_cast<std::size_t>(written + last));
    return true;
}

Secret aesKdf(const Secret& key, std::string_view seed, std::uint64_t rounds) {
    const auto& c = crypto::libCrypto();
    if (key.size() != 32 || seed.size() != 32) {
        throw std::logic_error("AES-KDF of 32 bytes");
    }
    // The seed is the AES key and the caller's key is the data, not the reverse. ECB takes no IV,
    // hence the empty one.
    const auto context = cipherContext(c.EVP_aes_256_ecb(), seed, {}, true, false);
    Secret block(key.view());
    auto* const data = reinterpret_cast<unsigned char*>(block.data());
    int written = 0;
    // Each round encrypts the block in place, so its output is the next round's input and the
    // rounds cannot be run in parallel. Two full blocks go in and come out at once, so no final
    // call is needed. With 0 rounds the result is just the SHA-256 of the key.
    for (std::uint64_t i = 0; i < rounds; ++i) {
        // Both halves at once: ECB encrypts each 16 bytes on its own.
        if (c.EVP_CipherUpdate(context.get(), data, &written, data, 32) != 1) {
            throw std::bad_alloc();
        }
    }
    return sha256({block.view()});
}

Secret argon2(Argon2Kind kind, const Secret& key, std::string_view salt,
              const Argon2Figures& figures) {
    const auto& a = libArgon2();
    Secret out = Secret::zeros(32);
    // The context of libargon2 wants pointers to writable bytes, so key and salt are copied
    // instead of casting away their const.
    Secret input(key.view());
    std::string saltCopy(salt);
    // hardware_concurrency may return 0 when the count is unknown, and Argon2 refuses 0 threads.
    const std::uint32_t processors = std::max(1U, std::thread::hardware_concurrency());
    argon2_context context{};
    context.out = reinterpret_cast<std::uint8_t*>(out.data());
    context.outlen = 32;
    context.pwd = reinterpret_cast<std::uint8_t*>(input.data());
    context.pwdlen = static_cast<std::uint32_t>(input.size());
    context.salt = reinterpret_cast<std::uint8_t*>(saltCopy.data());
    context.saltlen = static_cast<std::uint32_t>(saltCopy.size());
    context.t_cost = figures.iterations;
    // Counted in KiB, so 64 MiB is 65536; the figure must fit in 32 bits.
    context.m_cost = static_cast<std::uint32_t>(figures.memoryKiB);
    context.lanes = figures.parallelism;
    // Lanes are part of the Argon2 computation and change the result; threads only change the
    // speed. With 8 lanes on 4 processors, 4 threads work through all 8 lanes and the key is the
    // same as on any other machine.
    context.threads = std::min(figures.parallelism, processors);
    context.version = figures.version;
    context.flags = ARGON2_DEFAULT_FLAGS;
    const int result = a.argon2_ctx(&context, kind == Argon2Kind::D ? Argon2_d : Argon2_id);
    // Lack of memory is kept apart from figures Argon2 rejects, such as a salt under 8 bytes,
    // which are reported as a problem of the database.
    if (result == ARGON2_MEMORY_ALLOCATION_ERROR) {
        throw std::bad_alloc();
    }
    if (result != ARGON2_OK) {
        throw TransferError("この KeePass データベースの鍵を Argon2 で導けません（" +
                            std::string(a.argon2_error_message(result)) + "）。");
    }
    return out;
}

// Id 0 sets nothing up, and apply then leaves the bytes as they are. The ChaCha20 context starts
// as null with a deleter that does nothing; assigning the real one brings its own deleter along.
InnerStream::InnerStream(std::uint32_t id, std::string_view key)
    : id_(id), chacha_(nullptr, [](EVP_CIPHER_CTX*) {}) {
    if (id == 2) {
        (void)libSodium();
        key_ = sha256({key});
        block_ = Secret::zeros(64);
    } else if (id == 3) {
        const Secret hash = sha512({key});
        const std::string_view h = hash.view();
        // Of the 64 hash bytes, 0 to 31 are the key and 32 to 43 the nonce; the last 20 are not
        // used.
        const std::string iv = std::string(4, '\0') + std::string(h.substr(32, 12));
        chacha_ =
            cipherContext(crypto::libCrypto().EVP_chacha20(), h.substr(0, 32), iv, true, false);
    } else if (id != 0) {
        throw TransferError(id == 1
                                ? std::string("この KeePass データベースの保護された値は ArcFour "
                                              "で隠されていて、読めません。")
                                : "この KeePass データベースの保護された値の隠し方（番号 " +
                                      std::to_string(id) + "）は読めません。");
    }
}

InnerStream::~InnerStream() = default;

// XOR with the key stream is its own inverse, so the same call hides and reveals. The position
// carries over from call to call: skipping a value or taking two in another order garbles what
// follows. OpenSSL's context keeps that position for ChaCha20, used_ and counter_ keep it for
// Salsa20.
void InnerStream::apply(std::span<unsigned char> bytes) {
    if (id_ == 3) {
        int written = 0;
        if (bytes.size() > static_cast<std::size_t>(INT32_MAX) ||
            crypto::libCrypto().EVP_CipherUpdate(chacha_.get(), bytes.data(), &written,
                                                 bytes.data(),
                                                 static_cast<int>(bytes.size())) != 1) {
            throw std::bad_alloc();
        }
    } else if (id_ == 2) {
        static constexpr unsigned char kNonce[8] = {0xE8, 0x30, 0x09, 0x4B, 0x97, 0x20, 0x5D, 0x2A};
        static constexpr unsigned char kZeros[64] = {};
        auto* const block = reinterpret_cast<unsigned char*>(block_.data());
        for (auto& b : bytes) {
            // used_ starts at 64, so the first byte fetches block 0. A value of 10 bytes and then
            // one of 60 take 10 and 54 bytes from block 0 and 6 from block 1, leaving used_ at 6
            // and counter_ at 2.
            if (used_ == 64) {
                // Encrypting 64 zeros yields the bare key stream. The nonce is constant, so
                // streams differ only by their key.
                libSodium().crypto_stream_salsa20_xor_ic(
                    block, kZeros, 64, kNonce, counter_++,
                    reinterpret_cast<const unsigned char*>(key_.data()));
                used_ = 0;
            }
            b ^= block[used_++];
        }
    }
}

}  // namespace transfer::kdbx
