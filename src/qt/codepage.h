// The program's code page, CP932, between the bytes the record book and the files hold and
// the Unicode text the widgets show.  Conversion goes through glibc's iconv: Qt's own
// Shift_JIS codec maps several characters (～ − ¥ ...) to other bytes than CP932 does.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace qt {

// Decodes CP932 bytes.  A byte that does not start a valid CP932 character is shown as the
// private-use character U+F700 + byte, which encodeCp932 turns back into that same byte, so
// no byte is ever lost on the way through a field.
QString decodeCp932(std::string_view bytes);

// Encodes text as CP932.  Returns nothing when a character has no CP932 code (an emoji, say).
std::optional<std::string> encodeCp932(const QString& text);

// True when the text can be encoded and its CP932 form is at most maxBytes long.
bool fitsCp932(const QString& text, std::size_t maxBytes);

}  // namespace qt
