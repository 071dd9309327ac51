// What the start of a key file says about the start-up password, and whether a typed password
// matches the stored key.  No file access: the bytes come from the key file's reader (and
// from the fuzzer).  Plain C++ with OpenSSL's libcrypto.
#pragma once

#include "core/password/secret.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace password {

// The longest first line taken; a longer one is a damaged key file.
inline constexpr std::size_t kMaxLineBytes = 4096;
// The most bytes of the key file that are looked at: the longest line in UTF-16 with its
// byte-order mark and the start of a line end, so that a longer line is seen to be one.
inline constexpr std::size_t kKeyFileReadLimit = 2 * (kMaxLineBytes + 2);
// The password fields take at most this many bytes of CP932, and a password stored as itself
// must be one they can take.
inline constexpr std::size_t kPasswordBytes = 6;

enum class KeyLineKind {
    NoPassword,     // an empty file, or an empty first line with no verifier after it
    PlainPassword,  // the first line is the password itself
    Verifier,       // the first line is a verifier
    Damaged,        // anything else: a key file no password can open
};

struct KeyLine {
    KeyLineKind kind = KeyLineKind::NoPassword;
    // PlainPassword: the stored password, as the file holds it, or its CP932 bytes when the
    // file says it is Unicode (a byte-order mark); Verifier: the verifier line alone.
    Secret line;
    std::string reason;  // Damaged: what is wrong, in Japanese, one sentence or two
};

// Reads the start of a key file (at most kKeyFileReadLimit bytes of it):
// - Its encoding: a UTF-16 byte-order mark (either order) or a UTF-8 one says which; without
//   one the bytes are taken as they are.
// - Its first line: the text up to the first CR, LF or byte 0x1A.
// - A first line that names the verifier's scheme in any letter case is a verifier (blanks
//   around it allowed, see parseVerifier) or a damaged key file.
// - An empty first line means that no password is set, unless a verifier follows it later
//   in the file (then the key file is damaged).
// - Any other first line is the password itself.  It must be one the password fields can
//   take: at most kPasswordBytes of CP932 (UTF-8 text counts as its CP932 form) without control
//   characters; anything else is a damaged key file.
KeyLine classifyKeyFileStart(std::string_view start);

// The CP932 bytes a password stored as itself is typed as: the line itself when it is valid
// CP932, otherwise its CP932 form when it is valid UTF-8 (a file saved by a Linux editor);
// nothing when it is neither.
std::optional<Secret> typedFormOf(std::string_view line);

// True when the typed password (CP932 bytes) matches the stored key: a verifier is checked by
// deriving the key, compared in constant time; a stored key that names the verifier's scheme
// but is no verifier matches nothing; any other stored key is the password itself, typed as
// typedFormOf says, and matches the same characters in CP932 whichever of CP932's duplicate
// codes either side holds.  An empty typed password matches nothing.
bool matchesStoredKey(std::string_view typed, std::string_view storedKey);
bool matchesStoredKey(const Secret& typed, const Secret& storedKey);

}  // namespace password
