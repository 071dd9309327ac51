/*
 * Moves records between the view's fields and the slot at the view's position, and reports a
 * change only after a comparison shows that the book held something different.
 */
#include "core/book/slot_editor.h"

#include <utility>

namespace book {

void showSlot(SlotView& view, const RecordBook& table) {
    view.showFields(table[view.position()]);
}

void storeSlot(SlotView& view, RecordBook& table, BookChanges& changes) {
    PWcollection entry = view.fields();
    PWcollection& slot = table[view.position()];
    if (slot != entry) {
        // The comparison comes first because the move may leave entry without its texts.
        slot = std::move(entry);
        changes.changed();
    }
}

void deleteSlot(SlotView& view, RecordBook& table, BookChanges& changes) {
    if (!view.confirm(kDeleteQuestion, kDeleteTitle)) {
        return;
    }
    // The fields are emptied even for an empty slot, as they may show text never stored.
    view.showFields(PWcollection{});
    PWcollection& slot = table[view.position()];
    if (!slot.empty()) {
        slot = PWcollection{};
        changes.changed();
    }
}

void clearAllSlots(SlotView& view, RecordBook& table, BookChanges& changes) {
    if (!view.confirm(kClearQuestion, kClearTitle) ||
        !view.confirm(kClearAgainQuestion, kClearTitle)) {
        return;
    }
    view.showFields(PWcollection{});
    if (table != RecordBook{}) {
        ClearPWtable(table);
        changes.changed();
    }
    view.requestPosition(kFarBelowFirstSlot);
}

}  // namespace book
