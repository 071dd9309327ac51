// What the start of a key file says about the start-up password, and whether a typed password
// matches the stored key.  No file access: the bytes come from the key file's reader (and
// from the fuzzer).  Plain C++ with OpenSSL's libcrypto.
#pragma once

#include "core/password/secret.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace password {

// The longest first line taken; a longer one is a damaged key file.
inline constexpr std::size_t kMaxLineBytes = 4096;
// The most bytes of the key file that are looked at: the longest line, a byte-order mark and
// one byte more, so that a longer line is seen to be one.
inline constexpr std::size_t kKeyFileReadLimit = kMaxLineBytes + 3 + 1;

enum class KeyLineKind {
    NoPassword,     // an empty file, or an empty first line
    PlainPassword,  // the first line is the password itself
    Verifier,       // the first line is a verifier
    Damaged,        // the first line claims to be a verifier but is none, or is far too long
};

struct KeyLine {
    KeyLineKind kind = KeyLineKind::NoPassword;
    Secret line;         // PlainPassword, Verifier: the first line (without a byte-order mark)
    std::string reason;  // Damaged: what is wrong, in Japanese
};

// Reads the start of a key file (at most kKeyFileReadLimit bytes of it): its first line is
// the bytes up to the first CR, the first byte 0x1A or the end (a lone LF stays part of a
// plain password), after a UTF-8 byte-order mark if there is one.
KeyLine classifyKeyFileStart(std::string_view start);

// True when the typed password matches the stored key: a verifier is checked by deriving
// the key in constant-time comparison; a line that claims to be a verifier but is none
// matches nothing; any other stored line is the password itself.
bool checkKey(std::string_view typed, std::string_view storedKey);

}  // namespace password
