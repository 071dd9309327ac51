/*
 * Carries texts between a view's fields and the record book as free functions that keep no state:
 * the caller passes both, and the view's position picks the slot. Deleting and clearing ask first
 * and change nothing on a Cancel.
 */
#include "core/book/slot_editor.h"

namespace book {

void showSlot(SlotView& view, const RecordBook& table) {
    view.showFields(table[view.position()]);
}

void showSlotAt(SlotView& view, const RecordBook& table, int slot) {
    const int before = view.position();
    view.requestPosition(slot);  // a real change shows the slot
    // Equal positions mean that no change was reported, so the slot has to be shown from here.
    if (view.position() == before) {
        showSlot(view, table);
    }
}

bool fieldsDifferFromSlot(const SlotView& view, const RecordBook& table) {
    return view.fields() != table[view.position()];
}

bool mayReplaceFields(SlotView& view, const RecordBook& table) {
    return !fieldsDifferFromSlot(view, table) || view.confirm(kDiscardQuestion, kDiscardTitle);
}

void storeSlot(SlotView& view, RecordBook& table) {
    table[view.position()] = view.fields();
}

void deleteSlot(SlotView& view, RecordBook& table) {
    if (!view.confirm(kDeleteQuestion, kDeleteTitle)) {
        return;
    }
    view.showFields(PWcollection{});
    table[view.position()] = PWcollection{};
}

void clearAllSlots(SlotView& view, RecordBook& table) {
    if (!view.confirm(kClearQuestion, kClearTitle) ||
        !view.confirm(kClearAgainQuestion, kClearTitle)) {
        return;
    }
    // Needed before the move: from slot 1 the selector reports no change, and the old texts would
    // stay.
    view.showFields(PWcollection{});
    ClearPWtable(table);
    view.requestPosition(kFarBelowFirstSlot);
}

}  // namespace book
