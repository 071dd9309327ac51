// The record book: 30 entries of five texts, held as CP932 bytes.  Plain C++, no toolkit.
#pragma once

#include <array>
#include <cassert>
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

// The record book: 30 slots, numbered 1 to 30; the main window holds it as PWtable.  The
// table never grows, shrinks or reorders.
class RecordBook {
  public:
    PWcollection& operator[](int slot) {
        assert(slot >= kFirstSlot && slot <= kLastSlot);
        return slots_[static_cast<std::size_t>(slot - kFirstSlot)];
    }
    const PWcollection& operator[](int slot) const {
        assert(slot >= kFirstSlot && slot <= kLastSlot);
        return slots_[static_cast<std::size_t>(slot - kFirstSlot)];
    }
    bool operator==(const RecordBook&) const = default;

  private:
    std::array<PWcollection, kLastSlot> slots_{};
};

// Empties all five strings of all 30 slots.
void ClearPWtable(RecordBook& table);

// Whether the record book holds changes that no record file has yet: a store, delete or
// clear since the last Open, New or successful Save.  Beside the fields' edited flags, it
// decides whether the file commands and closing offer to save.
class BookChanges {
  public:
    bool pending() const { return pending_; }
    // A store, delete or clear changed the book.
    void changed() { pending_ = true; }
    // The book now matches a record file, or is new: after Open, New or a successful Save.
    void settled() { pending_ = false; }

  private:
    bool pending_ = false;
};

}  // namespace book
