#include "core/transfer/import_file.h"

#include "core/transfer/kdbx.h"

#include <utility>

namespace transfer {
namespace {

// The signature of a KeePass database is its first 8 bytes (isKdbx).
constexpr std::size_t kSignatureSize = 8;

void refuseTooMany(const std::vector<KeePassEntry>& entries) {
    if (entries.size() > kMostImportEntries) {
        throw tooManyEntries();
    }
}

}  // namespace

ImportFile::ImportFile(const std::filesystem::path& file) : reader_(file) {
    start_.resize(kSignatureSize);
    std::size_t have = 0;
    for (std::size_t n; have < start_.size() &&
                        (n = reader_.read(start_.data() + have, start_.size() - have)) > 0;) {
        have += n;
    }
    start_.resize(have);
    if (isKdbx(start_)) {
        database_ = readWholeImportFile(reader_, std::exchange(start_, {}));
    }
}

std::vector<KeePassEntry> ImportFile::exportEntries() {
    std::vector<KeePassEntry> entries;
    try {
        // The readers stop at the first entry past the room.
        entries = readGroupedImportFile(reader_, kMostImportEntries, std::exchange(start_, {}));
    } catch (const MoreEntriesError&) {
        throw tooManyEntries();
    }
    // KeePass XML's recycle bin does not count towards the room.
    refuseTooMany(entries);
    return entries;
}

std::vector<KeePassEntry> ImportFile::databaseEntries(const password::Secret& password) const {
    std::vector<KeePassEntry> entries = readKdbx(*database_, password);
    refuseTooMany(entries);
    return entries;
}

}  // namespace transfer
