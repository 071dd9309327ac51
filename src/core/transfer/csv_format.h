// CSV of the password managers (RFC 4180, UTF-8), read and written through libcsv.
#pragma once

#include "core/transfer/transfer.h"

#include <memory>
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
// malformed row, another header, or more than room entries.
std::vector<Utf8Entry> readCsv(std::string_view utf8, std::size_t room = kAnyNumber);
// The same with each entry's group: KeePassXC's "Group" (its path from the root group,
// "Passwords/Mail") or Bitwarden's "folder", and whether it lies in KeePassXC's recycle bin
// (inRecycleBinPath); the other layouts have no groups.  Entries in the bin count towards
// room like any other.
std::vector<KeePassEntry> readGroupedCsv(std::string_view utf8, std::size_t room = kAnyNumber);

// True for the path of a group in KeePassXC's recycle bin as its CSV export writes it: the
// bin is a group "ゴミ箱" or "Recycle Bin" (the name it gets in the language of the
// database's creation) directly below the root group, whatever the root is called
// ("Passwords/Recycle Bin", "Root/ゴミ箱"), and every group inside it.  The file says no
// more: a group of that name elsewhere is an ordinary group.
bool inRecycleBinPath(std::string_view group);

// The same, read piece by piece: of every row, only the cells of the five fields are kept,
// and reading stops at the first entry past room.
class CsvReader {
  public:
    explicit CsvReader(std::size_t room);
    ~CsvReader();
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // The next piece of the text (cut anywhere).  Raises TransferError.
    void read(std::string_view piece);
    // The entries, once the whole text was read.  Raises TransferError.
    std::vector<Utf8Entry> finish();
    // The same with their groups (readGroupedCsv).
    std::vector<KeePassEntry> finishGrouped();

  private:
    class Parser;
    std::unique_ptr<Parser> parser_;
};

// The entries as the browsers' CSV: the header row, then one row a entry, every field
// quoted, rows ending with CR LF; line breaks inside notes stay LF.
std::string csvBytes(const std::vector<Utf8Entry>& entries);

// The host of a web address ("https://user@www.example.com:8080/a" -> "www.example.com"); the
// address itself when it has no "://".
std::string hostOf(std::string_view url);

}  // namespace transfer
