// The slot editor: showing, storing, deleting and clearing slots between the record book and
// the five fields of a view.  The view is the main window; tests give a plain one.
#pragma once

#include "core/book/record_book.h"

#include <climits>
#include <string>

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

// The request that makes the selector clamp itself to its first slot.
inline constexpr int kFarBelowFirstSlot = INT_MIN;

class SlotView {
  public:
    virtual ~SlotView() = default;
    // The five texts the fields show now.
    virtual PWcollection fields() const = 0;
    // Puts five texts into the fields, in the order Name, Login, PW, URL, Memo.
    virtual void showFields(const PWcollection& entry) = 0;
    // The selector's position, the current slot.
    virtual int position() const = 0;
    // Asks the selector for a position; it clamps it into 1..30 and reports a real change.
    virtual void requestPosition(int position) = 0;
    // An OK/Cancel question in a warning box; true only on OK.
    virtual bool confirm(const std::string& text, const std::string& title) = 0;
};

// Shows the current slot in the fields.
void showSlot(SlotView& view, const RecordBook& table);
// Moves the selector to a slot and shows it, also when the selector stood there already.
void showSlotAt(SlotView& view, const RecordBook& table, int slot);
// True when the fields show other texts than the current slot holds: typing that storing
// would keep.
bool fieldsDifferFromSlot(const SlotView& view, const RecordBook& table);
// Whether a command may put other texts into the fields: true when they show what the
// current slot holds, or when the user answers OK to the question whether to throw away
// what was typed.
bool mayReplaceFields(SlotView& view, const RecordBook& table);
// Copies the fields into the current slot; no question, edited flags untouched.
void storeSlot(SlotView& view, RecordBook& table);
// Empties the current slot and the fields after one confirmation.
void deleteSlot(SlotView& view, RecordBook& table);
// Empties every slot and the fields after two confirmations; the selector goes to slot 1.
void clearAllSlots(SlotView& view, RecordBook& table);

}  // namespace book
