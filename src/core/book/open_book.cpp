#include "core/book/open_book.h"

#include "core/records/record_file.h"

namespace book {

void OpenBook::showSlot() {
    view_.showFields(table_[view_.position()]);
}

void OpenBook::showSlotAt(int slot) {
    const int before = view_.position();
    view_.requestPosition(slot);  // a real change shows the slot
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
    view_.showFields(PWcollection{});
    ClearPWtable(table_);
    view_.requestPosition(kFarBelowFirstSlot);
}

bool OpenBook::unsaved() const {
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

std::vector<int> OpenBook::fillEmptySlots(const std::vector<PWcollection>& entries) {
    std::vector<int> filled = book::fillEmptySlots(table_, entries);
    showSlotAt(filled.front());
    return filled;
}

}  // namespace book
