// The open record book: the 30 slots, the view that shows one of them in five fields, and
// whether what they hold is saved.  Every change of the book goes through it: showing,
// storing, deleting and clearing slots (the slot editor), a new book, Open and Save, and the
// entries an import brings.  The view is the main window's fields; tests give a plain one.
#pragma once

#include "core/book/record_book.h"

#include <climits>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace book {

// The questions of the editor (UTF-8).
inline constexpr const char* kDeleteQuestion = "データを削除します。よろしいですか？";
inline constexpr const char* kDeleteTitle = "データの削除";
inline constexpr const char* kClearQuestion = "全てのデータをクリアします。よろしいですか？";
inline constexpr const char* kClearAgainQuestion = "本当によろしいですか？";
inline constexpr const char* kClearTitle = "データのクリア";
inline constexpr const char* kDiscardQuestion =
    "追加/更新していない入力があります。入力を破棄してよろしいですか？";
inline constexpr const char* kDiscardTitle = "入力の破棄";

// The empty slots of the book, in order: the room an import has.
std::vector<int> emptySlots(const RecordBook& table);

// Puts the entries into the empty slots in order and returns their slot numbers.  Raises
// core::Failure and changes nothing when there are more entries than empty slots, or none.
std::vector<int> fillEmptySlots(RecordBook& table, const std::vector<PWcollection>& entries);

// The request that makes the selector clamp itself to its first slot.
inline constexpr int kFarBelowFirstSlot = INT_MIN;

class SlotView {
  public:
    virtual ~SlotView() = default;
    // The five texts the fields show now.
    virtual PWcollection fields() const = 0;
    // Puts five texts into the fields, in the order Name, Login, PW, URL, Memo.
    virtual void showFields(const PWcollection& entry) = 0;
    // Clears each field's edited flag, as a new book has none.
    virtual void clearEditedFlags() = 0;
    // The selector's position, the current slot.
    virtual int position() const = 0;
    // Asks the selector for a position; it clamps it into 1..30 and reports a real change,
    // on which the view's owner shows the slot (OpenBook::showSlot).
    virtual void requestPosition(int position) = 0;
    // An OK/Cancel question in a warning box; true only on OK.
    virtual bool confirm(const std::string& text, const std::string& title) = 0;
};

class OpenBook {
  public:
    // An empty, settled book over the view (the start's).  Tests give the slots to start with,
    // settled or not as they are.
    explicit OpenBook(SlotView& view, RecordBook table = {})
        : view_(view), table_(std::move(table)) {}
    OpenBook(const OpenBook&) = delete;
    OpenBook& operator=(const OpenBook&) = delete;

    // The slots, for reading; only the commands below change them.
    const RecordBook& table() const { return table_; }

    // --- The slot editor ----------------------------------------------------------------
    // Shows the current slot in the fields (the selector's change).
    void showSlot();
    // Moves the selector to a slot and shows it, also when the selector stood there already.
    void showSlotAt(int slot);
    // True when the fields show other texts than the current slot holds: typing that storing
    // would keep.
    bool fieldsDifferFromSlot() const;
    // Whether a command may put other texts into the fields: true when they show what the
    // current slot holds, or when the user answers OK to the question whether to throw away
    // what was typed.
    bool mayReplaceFields();
    // Copies the fields into the current slot; no question, edited flags untouched.
    void store();
    // Empties the current slot and the fields after one confirmation.
    void deleteSlot();
    // Empties every slot and the fields after two confirmations; the selector goes to slot 1.
    void clearAll();

    // --- The book as a whole ------------------------------------------------------------
    // True when something would be lost by closing the book now: the fields show other texts
    // than the current slot holds, or the slots differ from what they were when last opened,
    // saved or made new (RecordBook::modified).
    bool unsaved() const;
    // New: empty fields, empty and settled slots, the selector at slot 1, no edited flags.
    void makeNew();
    // Open: reads the record file into the slots as records::openRecordFile does, then shows
    // slot 1.  Raises fs::FileError; the slots read before a failure keep their new contents.
    void open(const std::filesystem::path& file);
    // Save: writes the slots to the record file as records::saveRecordFile does; the fields
    // are not stored first.  Raises fs::FileError.
    void save(const std::filesystem::path& file);

    // --- Entries from elsewhere ---------------------------------------------------------
    // The empty slots, in order: the room an import has.
    std::vector<int> emptySlots() const;
    // Puts the entries into the empty slots in order (book::fillEmptySlots), shows the first
    // of them and returns their slot numbers.  Raises core::Failure and changes nothing when
    // there are more entries than empty slots, or none.  Asks nothing: a command that shows
    // the slots asks mayReplaceFields first.
    std::vector<int> fillEmptySlots(const std::vector<PWcollection>& entries);

  private:
    SlotView& view_;
    RecordBook table_;
};

}  // namespace book
