/*
 * Converts bytes to Base64 and back through one alphabet string, where a character's index is its
 * 6-bit value. The decoder takes the expected byte count from the size of its output span.
 */
#include "core/password/base64.h"

namespace password {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string encodeBase64(std::span<const unsigned char> bytes) {
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) {
            out.push_back(kAlphabet[(v >> shift) & 63]);
        }
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        const unsigned v = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0u);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        if (rest == 2) {
            out.push_back(kAlphabet[(v >> 6) & 63]);
        }
    }
    return out;
}

bool decodeBase64(std::string_view text, std::span<unsigned char> out) {
    // Rounds up to the 6-bit digits out needs: 16 bytes give 66 / 3 = 22 digits and two "=", 32
    // bytes give 43 and one.
    const std::size_t digits = (out.size() * 4 + 2) / 3;
    const std::size_t padding = (4 - digits % 4) % 4;
    if (text.size() == digits + padding &&
        text.substr(digits) == std::string_view("==").substr(0, padding)) {
        text = text.substr(0, digits);
    }
    if (text.size() != digits) {
        return false;
    }
    unsigned buffer = 0;
    int bits = 0;
    std::size_t n = 0;
    for (const char c : text) {
        const auto pos = kAlphabet.find(c);
        if (pos == std::string_view::npos) {
            return false;
        }
        // At most 6 bits are left from the round before, so 16 bits hold them and the new digit.
        buffer = ((buffer << 6) | static_cast<unsigned>(pos)) & 0xFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // The length check keeps n in range: 22 digits carry 132 bits, 16 bytes and 4 spare.
            out[n++] = static_cast<unsigned char>((buffer >> bits) & 0xFF);
        }
    }
    return n == out.size();
}

}  // namespace password
