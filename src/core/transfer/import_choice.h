// What an import offers to bring in: the entries of a file that start chosen in the window
// that lists them, and the entries chosen there.  Plain C++.
#pragma once

#include "core/book/record_book.h"
#include "core/transfer/transfer.h"

#include <cstddef>
#include <vector>

namespace transfer {

// True when a slot of the book already holds the entry: the same name, login ID and
// password, compared as the bytes they get in a slot (storedField), so that "≒" in the
// file is the slot's 81E0, and its 8790 where the entry keeps the slot's own bytes.  A slot
// without a name matches the name that exporting gave it ("スロット 7").  An entry whose
// texts cannot be stored is held by no slot.
class HeldEntries {
  public:
    explicit HeldEntries(const book::RecordBook& table);
    bool holds(const Utf8Entry& entry) const;

  private:
    struct Held {
        std::string name;  // empty: the slot has none, and "スロット N" stands for it
        std::string login;
        std::string password;
        int slot;
    };
    std::vector<Held> held_;
};

// Whether each entry starts chosen: all but those in the recycle bin and those the book
// already holds (HeldEntries).
std::vector<bool> initialChecks(const std::vector<KeePassEntry>& entries,
                                const book::RecordBook& table);

// The entries at the chosen indices, in the file's order whatever the order of the indices.
std::vector<Utf8Entry> chosenEntries(std::vector<KeePassEntry> entries,
                                     std::vector<std::size_t> chosen);

}  // namespace transfer
