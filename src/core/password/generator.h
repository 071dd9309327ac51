// New passwords for web accounts: printable ASCII only, so that they fit the code page and
// every site's sign-up form, drawn from OpenSSL's random generator without bias.  Plain C++
// with OpenSSL's libcrypto.
#pragma once

#include "core/crypto/secure_random.h"
#include "core/password/secret.h"

#include <functional>
#include <span>
#include <string_view>

namespace password {

inline constexpr int kShortestGenerated = 8;
inline constexpr int kLongestGenerated = 64;

// The characters of each class, in the order the alphabet lists them.  The symbols are those
// sign-up forms take: no quotes, backslash, back quote, space, brackets or other characters
// that forms, shells, web addresses or a Japanese font (¥ for the backslash, an overline for
// the tilde) treat otherwise.
inline constexpr std::string_view kUpperLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr std::string_view kLowerLetters = "abcdefghijklmnopqrstuvwxyz";
inline constexpr std::string_view kDigits = "0123456789";
inline constexpr std::string_view kSymbols = "!#$%&*+-.=?@^_";
// The characters one font or another draws alike, which a password read off the screen or
// paper gets wrong: zero and the letter O, one, l, I and the bar.
inline constexpr std::string_view kLookAlikes = "0Oo1lI|";

// What a new password is made of.  Every chosen class appears at least once in it; with
// noLookAlikes, the classes are without the characters of kLookAlikes.
struct GeneratorSettings {
    int length = 20;
    bool upper = true;
    bool lower = true;
    bool digits = true;
    bool symbols = true;
    bool noLookAlikes = false;

    bool operator==(const GeneratorSettings&) const = default;
};

// True when a password can be made: a length from kShortestGenerated to kLongestGenerated and
// at least one class chosen.
bool usable(const GeneratorSettings& settings);

// The chosen classes' characters, in the order upper, lower, digits, symbols, without the
// look-alikes when the settings leave them out.
std::string alphabet(const GeneratorSettings& settings);

// Fills its span with random bytes; throws when it cannot.
using RandomBytes = std::function<void(std::span<unsigned char>)>;

// A new password for usable settings, every one of the passwords of that length over the
// alphabet that hold a character of each chosen class equally likely: each character is an
// unbiased draw (random bytes that would favour some characters are drawn again), and a
// password that lacks a class is thrown away whole and drawn again.  The random bytes are
// wiped after use.  Throws std::invalid_argument for unusable settings.
Secret generatePassword(const GeneratorSettings& settings,
                        const RandomBytes& random = crypto::secureRandomBytes);

// The strength of generatePassword's passwords in bits: log2 of how many passwords it chooses
// among equally, those over the alphabet that hold every chosen class (counted by inclusion
// and exclusion).  0 for settings that make no password.
double strengthBits(const GeneratorSettings& settings);

}  // namespace password
