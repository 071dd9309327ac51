// KeePass databases (KDBX): the encrypted files of KeePass, KeePassXC and their kin, read in
// versions 3.0, 3.1, 4.0 and 4.1 and written in 4.0.  Plain C++: OpenSSL's libcrypto, zlib,
// libargon2 and libsodium, all loaded on first use (core/transfer/libraries.h), and pugixml.
// No plain text of a database leaves memory, and what held it is overwritten after use.
#pragma once

#include "core/password/secret.h"
#include "core/transfer/keepass_xml.h"
#include "core/transfer/transfer.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace transfer {

// A password that does not open the database, or a file damaged anywhere (a header that does
// not match its hash or HMAC, a block that does not match its HMAC or hash, bad padding, bad
// compressed data): the two cannot be told apart.  A database that needs a key file or a
// hardware key besides its password looks the same, since nothing in it says so.
class KdbxPasswordError : public TransferError {
  public:
    KdbxPasswordError();
};

// True when the bytes begin with the signature of a KeePass 2 database (0x9AA2D903,
// 0xB54BFB67), whatever the file is called.
bool isKdbx(std::string_view bytes);

// The figures of Argon2id for a new database.
struct Argon2Settings {
    std::uint64_t memoryBytes;  // a multiple of 1024
    std::uint32_t iterations;
    std::uint32_t parallelism;  // lanes, each derived by a thread of its own
};
// What KeePassXC chooses for about one second: 64 MiB, one lane per processor (at most 16),
// and the passes that take one second on the machine this was measured on (15 processors,
// about 6.5 ms a pass).  argon2SettingsFor measures them on this machine instead, as
// KeePassXC does when it creates a database.
Argon2Settings defaultArgon2Settings();
// The settings above with the passes that take about target here (2 to 1000), measured by a
// trial of four passes (about 30 ms on that machine).
Argon2Settings argon2SettingsFor(std::chrono::milliseconds target);

enum class KdbxCipher { Aes256, ChaCha20 };

struct KdbxOptions {
    KdbxCipher cipher = KdbxCipher::Aes256;
    Argon2Settings argon2 = defaultArgon2Settings();
};

// A KDBX 4.0 database holding the entries in one group "ノルテカ", gzip-compressed, the
// passwords protected by the ChaCha20 inner stream; each entry gets a new random UUID and the
// present time.  The password is its UTF-8 bytes.  Raises TransferError for a text that XML
// cannot hold (a control character other than tab and line feed) or figures out of range.
std::string kdbxBytes(const std::vector<Utf8Entry>& entries, const password::Secret& password,
                      const KdbxOptions& options = {});

// What a database may ask of the key derivation before it is refused unread: several times
// what KeePassXC offers for a few seconds, so that a hostile file can neither hold the program
// for minutes nor take all memory.
struct KdbxLimits {
    std::uint64_t argon2Memory = std::uint64_t{1} << 30;  // 1 GiB
    // Memory times passes: 64 MiB × 1000, about 40 s on this machine (a figure of memory
    // below 1 MiB counts as 1 MiB).
    std::uint64_t argon2Work = (std::uint64_t{64} << 20) * 1000;
    std::uint32_t argon2Parallelism = 256;
    std::uint64_t aesKdfRounds = 100'000'000;  // about 10 s here
};

// Every entry of a database, each group's flattened in document order with its group path and
// recycle-bin mark (the entries' histories left out).  Raises KdbxPasswordError for a wrong
// password or damage; TransferError (naming it) for what is not read: Twofish or another
// cipher, another key derivation, Argon2 or AES-KDF figures beyond the limits, another
// version, compressed data of more than kLargestImport; nothing is returned then.
std::vector<KeePassEntry> readKdbx(std::string_view bytes, const password::Secret& password,
                                   const KdbxLimits& limits = {});

}  // namespace transfer
