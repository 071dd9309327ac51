// The key file "key.mkf" in the program folder: reading the stored key, writing a new
// verifier and checking a typed password.  Plain C++ with OpenSSL's libcrypto.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace password {

inline constexpr const char* kKeyFileName = "key.mkf";
// PBKDF2-HMAC-SHA256 iterations for new verifiers.
inline constexpr std::uint32_t kIterations = 600'000;
// The largest count a stored verifier may ask for: 50 times ours, some seconds of work.  A
// larger one is a damaged key file, not a window frozen for an hour.
inline constexpr std::uint32_t kMaxIterations = 50 * kIterations;
// Only this much of the key file is read; a longer first line is a damaged key file.
inline constexpr std::size_t kMaxLineBytes = 4096;
inline constexpr std::size_t kSaltBytes = 16;
inline constexpr std::size_t kKeyBytes = 32;

struct Verifier {
    std::uint32_t iterations = 0;
    std::array<unsigned char, kSaltBytes> salt{};
    std::array<unsigned char, kKeyBytes> key{};
};

// True when a line claims to be a verifier: it begins with "$pbkdf2-sha256$", after a UTF-8
// byte-order mark if there is one.
bool looksLikeVerifier(std::string_view line);

// Reads "$pbkdf2-sha256$i=<n>$<salt>$<key>" with standard Base64 parts of 16 and 32 bytes, in
// the forms other tools write too: a UTF-8 byte-order mark before it, a lone LF and whatever
// follows it, trailing spaces or tabs, "=" padding, leading zeros in the count, and unused low
// Base64 bits that are not zero.  A count above kMaxIterations is refused.  Anything else is
// not a verifier.
std::optional<Verifier> parseVerifier(std::string_view line);

// The verifier line of a password with the given salt and iteration count.
std::string makeVerifierLine(std::string_view password,
                             std::span<const unsigned char, kSaltBytes> salt,
                             std::uint32_t iterations);

// What the key file says about the start-up password.
enum class KeyState {
    NoPassword,  // no key file (a folder of that name included), or an empty first line
    Stored,      // the first line holds a verifier, or the password itself
    Unreadable,  // a key file is there but cannot be read: nothing may open or replace it
    Damaged,     // the first line claims to be a verifier but is none, or is far too long
};

struct StoredKey {
    KeyState state = KeyState::NoPassword;
    std::string line;     // Stored: the first line as read (without a byte-order mark)
    std::string message;  // Unreadable, Damaged: the error to show, naming the file

    StoredKey() = default;
    StoredKey(KeyState s, std::string l, std::string m);
    StoredKey(const StoredKey&) = default;
    StoredKey(StoredKey&& other) noexcept;
    StoredKey& operator=(const StoredKey&) = default;
    StoredKey& operator=(StoredKey&& other) noexcept;
    ~StoredKey();  // the line may be the password itself: wiped
};

// Makes the program folder the current directory and reads the key file's first line: the
// bytes up to the first CR, the first byte 0x1A or the end of the file (a lone LF stays part
// of a plain password), at most kMaxLineBytes of them.  Never raises: a key file that cannot
// be read or makes no sense comes back as Unreadable or Damaged with its message.
StoredKey ReadKeyFile(const std::filesystem::path& programFolder);

// The message for setting a password where there is no key file to keep it in.
std::string missingKeyFileMessage(const std::filesystem::path& programFolder);

// Overwrites a string's bytes (its whole buffer) before it is emptied.
void wipe(std::string& secret);

// Makes the program folder the current directory and, when the key file exists, replaces its
// contents with a verifier of the password under a fresh salt.  Returns the line written, or
// nothing when there is no key file.  The write is os::AtomicWriter's, which says what
// a failed one leaves.  Raises os::FileError.
std::optional<std::string> writeKey(const std::filesystem::path& programFolder,
                                    std::string_view password,
                                    std::uint32_t iterations = kIterations);

// True when the typed password matches the stored key: a verifier is checked by deriving
// the key in constant-time comparison; a line that claims to be a verifier but is none
// matches nothing; any other stored line is the password itself.
bool checkKey(std::string_view typed, std::string_view storedKey);

}  // namespace password
