// Which texts of the URL field the web page command hands to the desktop's browser.
#pragma once

#include <QString>

#include <optional>

namespace app {

// The address to open for the text of the URL field: an http, https or ftp address with a
// host, or a mailto address, as written (surrounding blanks dropped); a text with no scheme
// that begins with a host name ("www.example.co.jp/login") as an https address, the way
// browsers take it.  Nothing for any other text: a file, a program, another scheme.
std::optional<QString> webPageAddress(const QString& text);

}  // namespace app
