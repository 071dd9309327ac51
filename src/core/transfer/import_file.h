// A file chosen for import, open from the first byte to the last read: a KeePass database,
// told by its signature whatever the file is called, or an export (CSV, KeePass XML).  Plain
// C++.
#pragma once

#include "core/fs/reading.h"
#include "core/password/secret.h"
#include "core/transfer/transfer.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace transfer {

// Opens the file (fs::FileReader: a FIFO or a device is refused unopened) and reads its first
// bytes.  A database is then read whole at once (readWholeImportFile), to be tried with one
// password after another; an export is read when its entries are asked for.  Either way a file
// of more than kMostImportEntries entries, the recycle bin's too, is refused (tooManyEntries).
class ImportFile {
  public:
    // Raises fs::FileError, and TransferError for a database too large or changed meanwhile.
    explicit ImportFile(const std::filesystem::path& file);

    bool isDatabase() const { return database_.has_value(); }

    // The entries of an export with their groups and recycle-bin marks
    // (readGroupedImportFile), once.  Raises TransferError.
    std::vector<KeePassEntry> exportEntries();
    // The entries of the database (readKdbx), as often as asked.  Raises KdbxPasswordError for
    // a password that does not open it (or damage), TransferError for what it refuses.
    std::vector<KeePassEntry> databaseEntries(const password::Secret& password) const;

  private:
    fs::FileReader reader_;
    std::string start_;                    // an export's first bytes, read already
    std::optional<std::string> database_;  // a database's bytes, encrypted
};

}  // namespace transfer
