// Moving entries between the record book and the files of other password managers: their
// exports read (KeePassXC's and the browsers' CSV, KeePass 2 XML) and the book written out in
// forms they import.  The outside world's texts are UTF-8; the book's are CP932.  Plain C++.
#pragma once

#include "core/book/record_book.h"
#include "core/failure.h"
#include "core/fs/reading.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace transfer {

// One entry of another password manager: the five texts of a slot, but in UTF-8, with LF
// for every line break.  CP932 has two codes for some characters (≒ is 81E0 and 8790, 纊
// FA5C and ED40, Ⅰ 8754 and FA4A: 398 codes in all), Unicode one, and a text converts
// back to the first of them; so an entry may also carry the slot's own bytes, which the
// KeePass files written here keep for it (kRecordBytesKey).
struct Utf8Entry : book::PWcollection {
    // The five fields of the slot as the book holds them, when one of them is not the CP932
    // that its text converts to: exportEntries sets them, the KeePass readers bring them
    // back, and toSlots takes a field's bytes from here while its text is still what they
    // say.
    std::optional<book::PWcollection> recordBytes = std::nullopt;

    bool operator==(const Utf8Entry&) const = default;
};

// An entry of a file with the path of its group from the root group ("Passwords/Mail", as
// KeePassXC's CSV export names it; empty where the file has no groups) and whether it lies
// in the recycle bin.
struct KeePassEntry {
    Utf8Entry entry;
    std::string group;
    bool inRecycleBin = false;
};

// Why a file cannot be read or written, in Japanese, for the user.
class TransferError : public core::Failure {
  public:
    using core::Failure::Failure;
};

// The forms of an export: KeePass 2 XML and CSV are plain text; a KeePass database (KDBX) is
// encrypted, and written by kdbxBytes (kdbx.h) with its password.
enum class Format { KeePassXml, Csv, Kdbx };

// The names the main window gives the five fields, for messages ("名前" ... "備考").
std::string fieldLabel(int k);

// --- Export -------------------------------------------------------------------------------

// Every slot that is not empty, in slot order, its five fields whole and in UTF-8; a slot
// without a name is called after its number ("スロット 7").  A slot with a field that its
// text would not give back (a second code of a character) keeps its bytes in recordBytes.
// Raises TransferError when a field holds bytes that are not CP932 text (naming the slot
// and the field).
std::vector<Utf8Entry> exportEntries(const book::RecordBook& table);

// The bytes of an export file in plain text: KeePass XML or CSV (not Format::Kdbx).
std::string exportBytes(const std::vector<Utf8Entry>& entries, Format format);

// The format a file name asks for: ".xml", ".csv" or ".kdbx" (in any case) decide; any other name
// takes the chosen one.  The name gets the chosen format's extension when it has none at all.
struct ExportTarget {
    std::string name;
    Format format;
};
ExportTarget exportTarget(std::string name, Format chosen);

// Writes an export file with fs::AtomicWriter, as the record files are written, but always
// readable by its owner only (0600), also where it replaces a file that others could read.
// Raises fs::FileError.
void writeExportFile(const std::filesystem::path& file, std::string_view bytes);

// --- Import -------------------------------------------------------------------------------

// No limit on the number of entries read.
inline constexpr std::size_t kAnyNumber = SIZE_MAX;

// A field's text as a message quotes it: its first kQuotedCharacters characters, then "…"
// when there are more; every control character (a NUL would end the message, a line break
// split it) shown as U+FFFD.
inline constexpr std::size_t kQuotedCharacters = 40;
std::string quotedField(std::string_view utf8);

// The refusal of a file with more entries than room, the number of empty slots: a reader
// stops at the first entry too many.
class MoreEntriesError : public TransferError {
  public:
    explicit MoreEntriesError(std::size_t room);
    std::size_t room() const { return room_; }

  private:
    std::size_t room_;
};
MoreEntriesError moreEntriesThan(std::size_t room);

// The most entries one file may bring to the window that chooses what comes in: far more than
// the book or a KeePassXC user's database holds, few enough to list and keep in memory.  A
// file of more is refused (tooManyEntries), whatever room the book has.
inline constexpr std::size_t kMostImportEntries = 10'000;
TransferError tooManyEntries();

// Gives the next bytes of a file, at most size of them, into buffer; 0 at the end.
using ReadBytes = std::function<std::size_t(char* buffer, std::size_t size)>;

// The entries of an export file: KeePass 2 XML, or CSV with the header row of KeePassXC,
// Chrome and Edge (and this program), Firefox or Bitwarden.  Raises TransferError when the
// file is not UTF-8 text (a UTF-8 byte-order mark is skipped), is not well formed, has
// another header (saying which are known), or holds more than room entries (reading stops
// at the first one too many).  A CSV file is read piece by piece and never held whole; its
// rows are kept only for the fields of the entries taken.  size: what read will give, if
// known.
std::vector<Utf8Entry> readEntries(const ReadBytes& read, std::size_t room, std::uint64_t size = 0);
std::vector<Utf8Entry> readEntries(std::string_view bytes, std::size_t room = kAnyNumber);
// The same with each entry's group and whether it lies in the recycle bin: KeePass XML's bin
// (its entries do not count towards room), KeePassXC's CSV's (inRecycleBinPath).
std::vector<KeePassEntry> readGroupedEntries(const ReadBytes& read, std::size_t room,
                                             std::uint64_t size = 0);

// The entries of a file to import (readEntries), read as the record files are.  Raises
// fs::FileError (a FIFO or a device is no regular file and is not opened), and TransferError
// for a file larger than any export of a password manager (kLargestImport) or one whose
// size or modification time changed while it was read: nothing of it is taken then.
inline constexpr std::uint64_t kLargestImport = std::uint64_t{64} << 20;
std::vector<Utf8Entry> readImportFile(const std::filesystem::path& file, std::size_t room);
// The same of a file already open: read from where the reader stands.
std::vector<Utf8Entry> readImportFile(fs::FileReader& reader, std::size_t room);
// The same with each entry's group and the recycle bin's entries (readGroupedEntries); start:
// the bytes already read from the reader, which the file begins with.
std::vector<KeePassEntry> readGroupedImportFile(fs::FileReader& reader, std::size_t room,
                                                std::string_view start = {});
// The rest of a file to import whole, after start (the bytes already read from it), with the
// checks of readImportFile: at most kLargestImport bytes, unchanged while it was read.  For a
// KeePass database, which is decrypted whole.
std::string readWholeImportFile(fs::FileReader& reader, std::string start);

// The entries as slots of the book, in CP932.  Raises TransferError for the first text that
// cannot be stored: a character that CP932 lacks or keeps only as another character (U+00A5
// YEN SIGN, which it writes as the backslash), a control character (NUL too), or a line
// break in a field of one line, naming the entry (its number and name), the field and the
// character.  Only the text that is stored is converted: a field at a time, ASCII as it is.
// A field whose text is what its record bytes say takes those bytes; one edited elsewhere
// since (its text says something else) takes its text's CP932.
std::vector<book::PWcollection> toSlots(const std::vector<Utf8Entry>& entries);

// The bytes that field k of the entry becomes in its slot (toSlots), or nothing when toSlots
// would refuse the text.
std::optional<std::string> storedField(const Utf8Entry& entry, int k);

// What the import box says: how many entries went into which slots.
std::string importedMessage(const std::vector<int>& slots);

}  // namespace transfer
