/*
 * Compares the entries of an import file with the filled slots of the book to decide which start
 * ticked, and later takes out the chosen ones. HeldEntries copies the slots' texts once, so the
 * book is not read again for each entry. chosenEntries works without the book, from the entries
 * and their indices alone.
 */
#include "core/transfer/import_choice.h"

#include <algorithm>

namespace transfer {

HeldEntries::HeldEntries(const book::RecordBook& table) {
    for (int s = book::kFirstSlot; s <= book::kLastSlot; ++s) {
        if (!table[s].empty()) {
            held_.push_back({table[s].Name, table[s].Login, table[s].PW, s});
        }
    }
}

bool HeldEntries::holds(const Utf8Entry& entry) const {
    if (held_.empty()) {
        return false;
    }
    const auto name = storedField(entry, 1);
    const auto login = storedField(entry, 2);
    const auto password = storedField(entry, 3);
    if (!name || !login || !password) {
        return false;
    }
    return std::any_of(held_.begin(), held_.end(), [&](const Held& h) {
        return h.login == *login && h.password == *password &&
               (h.name == *name ||
                (h.name.empty() && entry.Name == "スロット " + std::to_string(h.slot)));
    });
}

std::vector<bool> initialChecks(const std::vector<KeePassEntry>& entries,
                                const book::RecordBook& table) {
    const HeldEntries held(table);
    std::vector<bool> checks;
    checks.reserve(entries.size());
    for (const auto& e : entries) {
        checks.push_back(!e.inRecycleBin && !held.holds(e.entry));
    }
    return checks;
}

std::vector<Utf8Entry> chosenEntries(std::vector<KeePassEntry> entries,
                                     std::vector<std::size_t> chosen) {
    // Sorted first, as unique drops only neighbouring duplicates: 4, 1, 4 becomes 1, 4. Entries
    // are moved out below, so an index left in twice would hand over a moved-from entry.
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    std::vector<Utf8Entry> out;
    out.reserve(chosen.size());
    for (const std::size_t i : chosen) {
        // Indices past the end are passed over.
        if (i < entries.size()) {
            out.push_back(std::move(entries[i].entry));
        }
    }
    return out;
}

}  // namespace transfer
