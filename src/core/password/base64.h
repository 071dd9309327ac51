// Standard Base64 (the alphabet A-Z a-z 0-9 + /) for the parts of a verifier line.  Plain C++.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace password {

// The Base64 text of bytes, without "=" padding.
std::string encodeBase64(std::span<const unsigned char> bytes);

// Decodes exactly out.size() bytes from text, with or without its "=" padding; the unused
// low bits of the last character are ignored.  False for any other text.
bool decodeBase64(std::string_view text, std::span<unsigned char> out);

}  // namespace password
