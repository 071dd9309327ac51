/*
 * Connects the selector and fields of a view to the slots of the record book. The selector's
 * position picks the slot that storing, deleting and comparing work on, so each reads it afresh
 * from the view. Questions come before changes, so a Cancel leaves slots and fields as they were.
 * Opening and importing change the table first, then show a slot.
 */
#include "core/book/open_book.h"

#include "core/failure.h"
#include "core/records/record_file.h"

namespace book {

std::vector<int> emptySlots(const RecordBook& table) {
    std::vector<int> slots;
    for (int s = kFirstSlot; s <= kLastSlot; ++s) {
        if (table[s].empty()) {
            slots.push_back(s);
        }
    }
    return slots;
}

std::vector<int> fillEmptySlots(RecordBook& table, const std::vector<PWcollection>& entries) {
    if (entries.empty()) {
        throw core::Failure("このファイルには読み込める項目がありません。");
    }
    auto slots = emptySlots(table);
    // Both refusals stand before the first write, so a refused import leaves the table as it was.
    if (entries.size() > slots.size()) {
        throw core::Failure("このファイルには項目が " + std::to_string(entries.size()) +
                            " 件ありますが、空いているスロットは " + std::to_string(slots.size()) +
                            " 個しかありません。何も読み込みませんでした。");
    }
    // Keeps the lowest free slots: with 2, 5 and 9 empty and two entries, slots becomes {2, 5}.
    slots.resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        table[slots[i]] = entries[i];
    }
    return slots;
}

void OpenBook::showSlot() {
    view_.showFields(table_[view_.position()]);
}

void OpenBook::showSlotAt(int slot) {
    const int before = view_.position();
    view_.requestPosition(slot);  // a real change shows the slot
    // An unmoved selector reports no change, so the fields would keep their old texts.
    if (view_.position() == before) {
        showSlot();
    }
}

bool OpenBook::fieldsDifferFromSlot() const {
    return view_.fields() != table_[view_.position()];
}

bool OpenBook::mayReplaceFields() {
    return !fieldsDifferFromSlot() || view_.confirm(kDiscardQuestion, kDiscardTitle);
}

void OpenBook::store() {
    table_[view_.position()] = view_.fields();
}

void OpenBook::deleteSlot() {
    if (!view_.confirm(kDeleteQuestion, kDeleteTitle)) {
        return;
    }
    view_.showFields(PWcollection{});
    table_[view_.position()] = PWcollection{};
}

void OpenBook::clearAll() {
    if (!view_.confirm(kClearQuestion, kClearTitle) ||
        !view_.confirm(kClearAgainQuestion, kClearTitle)) {
        return;
    }
    // Emptied here because a selector already at slot 1 reports no change and would not refresh
    // the fields.
    view_.showFields(PWcollection{});
    ClearPWtable(table_);
    view_.requestPosition(kFarBelowFirstSlot);
}

bool OpenBook::unsaved() const {
    // The fields are compared first; the table is hashed only when they match their slot.
    return fieldsDifferFromSlot() || table_.modified();
}

void OpenBook::makeNew() {
    view_.showFields(PWcollection{});
    table_.makeNew();
    view_.requestPosition(kFarBelowFirstSlot);
    view_.clearEditedFlags();
}

void OpenBook::open(const std::filesystem::path& file) {
    records::openRecordFile(file, table_);
    showSlotAt(kFirstSlot);
}

void OpenBook::save(const std::filesystem::path& file) {
    records::saveRecordFile(table_, file);
}

std::vector<int> OpenBook::emptySlots() const {
    return book::emptySlots(table_);
}

std::vector<int> OpenBook::fillEmptySlots(const std::vector<PWcollection>& entries) {
    std::vector<int> filled = book::fillEmptySlots(table_, entries);
    // front() is valid: an empty list of entries has already thrown.
    showSlotAt(filled.front());
    return filled;
}

}  // namespace book
