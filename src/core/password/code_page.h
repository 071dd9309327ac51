// The code page of stored passwords, CP932, and the other encodings a key file may come in:
// UTF-8 from a Linux editor, UTF-16 from a Windows editor's "Unicode".  Conversions go
// through glibc's iconv, as the fields' do.  Plain C++.
#pragma once

#include "core/password/secret.h"

#include <optional>
#include <string_view>

namespace password {

// True when the bytes are valid CP932 text, every character one that CP932 defines.
bool isCp932(std::string_view bytes);

// The UTF-8 text of CP932 bytes; nothing when they are not valid CP932.  CP932's duplicate
// codes (NEC's and IBM's for the same character) give the same text.
std::optional<Secret> cp932ToUtf8(std::string_view bytes);

// The CP932 bytes of UTF-8 text; nothing when the text is not valid UTF-8 or holds a
// character CP932 cannot.
std::optional<Secret> utf8ToCp932(std::string_view utf8);

// The UTF-8 text of UTF-16 code units (without a byte-order mark) in the given byte order;
// nothing when they are not valid UTF-16.  A last odd byte is ignored.
std::optional<Secret> utf16ToUtf8(std::string_view bytes, bool bigEndian);

}  // namespace password
