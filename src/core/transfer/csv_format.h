// CSV of the password managers (RFC 4180, UTF-8), read and written through libcsv.
#pragma once

#include "core/transfer/transfer.h"

#include <string>
#include <string_view>
#include <vector>

namespace transfer {

// The header row this program writes, the one Chrome and Edge write and import.
inline constexpr const char* kBrowserCsvHeader = "name,url,username,password,note";

// The entries of a CSV export, recognised by its header row: KeePassXC's ("Group","Title",
// "Username","Password","URL","Notes", ...), Chrome's and Edge's (name,url,username,password
// and note, which older versions leave out), Firefox's (url,username,password,httpRealm,
// ...; the name is the address's host) or Bitwarden's (folder,favorite,type,name,notes,
// fields,reprompt,login_uri,login_username,login_password,login_totp).  Rows without any
// text are skipped.  The text must be valid UTF-8 already; raises TransferError for a
// malformed row or another header.
std::vector<Utf8Entry> readCsv(std::string_view utf8);

// The entries as the browsers' CSV: the header row, then one row a entry, every field
// quoted, rows ending with CR LF; line breaks inside notes stay LF.
std::string csvBytes(const std::vector<Utf8Entry>& entries);

// The host of a web address ("https://user@www.example.com:8080/a" -> "www.example.com"); the
// address itself when it has no "://".
std::string hostOf(std::string_view url);

}  // namespace transfer
