// Which texts of the URL field the web page command hands to the desktop's browser.
#pragma once

#include <QString>

#include <optional>

namespace app {

// The address to open for the text of the URL field: an http, https or ftp address with a
// host, or a mailto address (surrounding blanks dropped); a text with no scheme that begins
// with a host name ("www.example.co.jp/login") as an https address.  Whatever a browser's
// address bar takes is taken: blanks and characters a URI cannot hold as they stand ("|",
// "{", "^", a quote...) are percent-encoded, a backslash counts as a slash; all else stays
// as written.  Nothing for any other text: a file, a program, another scheme.
std::optional<QString> webPageAddress(const QString& text);

}  // namespace app
