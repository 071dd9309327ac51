// The record book: 30 entries of five texts, held as CP932 bytes.  Plain C++, no toolkit.
#pragma once

#include "core/crypto/sha256.h"

#include <array>
#include <cassert>
#include <optional>
#include <string>

namespace book {

// One entry.  Five empty strings make an empty slot; nothing else marks a slot as used.
struct PWcollection {
    std::string Name;
    std::string Login;
    std::string PW;
    std::string URL;
    std::string Memo;

    bool operator==(const PWcollection&) const = default;
    bool empty() const { return *this == PWcollection{}; }

    // The fields in their fixed order Name, Login, PW, URL, Memo (k = 1..5).
    std::string& field(int k);
    const std::string& field(int k) const;
};

constexpr int kFieldCount = 5;
constexpr int kFirstSlot = 1;
constexpr int kLastSlot = 30;

// The record book: 30 slots, numbered 1 to 30; the open book (OpenBook) holds it, and the
// main window shows it as PWtable.  The table never grows, shrinks or reorders.  It knows whether
// it holds what no record file has: it is settled when it was last opened, saved or made new
// (records::openRecordFile, records::saveRecordFile, makeNew), and modified while its slots differ
// from what they were then, whatever was stored, deleted or cleared meanwhile.
class RecordBook {
  public:
    RecordBook() = default;  // empty and settled

    PWcollection& operator[](int slot) {
        assert(slot >= kFirstSlot && slot <= kLastSlot);
        return slots_[static_cast<std::size_t>(slot - kFirstSlot)];
    }
    const PWcollection& operator[](int slot) const {
        assert(slot >= kFirstSlot && slot <= kLastSlot);
        return slots_[static_cast<std::size_t>(slot - kFirstSlot)];
    }
    // The same slots, settled or not.
    bool operator==(const RecordBook& other) const { return slots_ == other.slots_; }

    // True while the slots differ from what they were when the book was last settled.
    bool modified() const;
    // The slots as they are now are what a record file holds, or a new book.
    void settle();
    // Empties every slot and settles: a new book.
    void makeNew();

  private:
    crypto::Sha256Digest digest() const;  // of all the slots

    std::array<PWcollection, kLastSlot> slots_{};
    // The digest of the slots when last settled; none while the book is settled empty, which
    // needs no digest (the start makes no hash).  A digest and not a copy of the slots: a
    // second plain copy of every password would lie in memory as long as the book is open,
    // and a change counter would call a slot stored back as it was modified.  Comparing two
    // digests takes the hashing of 30 slots, microseconds, and only when asked.
    std::optional<crypto::Sha256Digest> settled_;
};

// Empties all five strings of all 30 slots.
void ClearPWtable(RecordBook& table);

}  // namespace book
