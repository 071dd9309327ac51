// The program's code page, CP932, between the bytes the record book and the files hold and
// the Unicode text the widgets show: QString's side of the core's one conversion
// (core/text/cp932.h).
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
// Both raise core::Failure, in Japanese, when the system's iconv lacks CP932; neither opens
// iconv for an empty text, so empty fields at start-up load no iconv module.
std::optional<std::string> encodeCp932(const QString& text);

// True when the text can be encoded and its CP932 form is at most maxBytes long.
bool fitsCp932(const QString& text, std::size_t maxBytes);

}  // namespace qt
