/*
 * Carries one entry between the view's fields and the table slot at the view's position; deleting
 * and clearing ask first and change nothing when refused.
 */
#include "book/slot_editor.h"

namespace book {

void showSlot(SlotView& view, const PWtable& table) {
    view.showFields(table[view.position()]);
}

void storeSlot(SlotView& view, PWtable& table) {
    table[view.position()] = view.fields();
}

void deleteSlot(SlotView& view, PWtable& table) {
    if (!view.confirm(kDeleteQuestion, kDeleteTitle)) {
        return;
    }
    view.showFields(PWcollection{});
    table[view.position()] = PWcollection{};
}

void clearAllSlots(SlotView& view, PWtable& table) {
    // The second question appears only after a yes to the first.
    if (!view.confirm(kClearQuestion, kClearTitle) ||
        !view.confirm(kClearAgainQuestion, kClearTitle)) {
        return;
    }
    view.showFields(PWcollection{});
    ClearPWtable(table);
    view.requestPosition(kFarBelowFirstSlot);
}

}  // namespace book
