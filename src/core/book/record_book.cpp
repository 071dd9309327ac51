/*
 * Gives the entries numbered access to their texts and tells whether the book has changed since it
 * was settled. settle() keeps a digest of all slots, and modified() hashes them again to compare,
 * so a text changed and then put back counts as unmodified.
 */
#include "core/book/record_book.h"

#include <cstdint>

namespace book {

std::string& PWcollection::field(int k) {
    return const_cast<std::string&>(static_cast<const PWcollection&>(*this).field(k));
}

const std::string& PWcollection::field(int k) const {
    switch (k) {
        case 1:
            return Name;
        case 2:
            return Login;
        case 3:
            return PW;
        case 4:
            return URL;
        default:
            assert(k == 5);
            return Memo;
    }
}

bool RecordBook::modified() const {
    if (!settled_) {
        // Without a digest the reference is an empty book, so any text in a slot means modified.
        return *this != RecordBook();
    }
    return digest() != *settled_;
}

void RecordBook::settle() {
    settled_ = digest();
}

void RecordBook::makeNew() {
    ClearPWtable(*this);
    settled_.reset();
}

// Each field with its length before it, so that no two books give the same bytes.
crypto::Sha256Digest RecordBook::digest() const {
    crypto::Sha256 digest;
    for (const PWcollection& slot : slots_) {
        for (int k = 1; k <= kFieldCount; ++k) {
            const std::string& text = slot.field(k);
            const std::uint64_t size = text.size();
            // The lengths keep "ab", "c" apart from "a", "bc", which joined are both "abc".
            digest.add({reinterpret_cast<const char*>(&size), sizeof size});
            digest.add(text);
        }
    }
    return digest.finish();
}

void ClearPWtable(RecordBook& table) {
    for (int s = kFirstSlot; s <= kLastSlot; ++s) {
        table[s] = PWcollection{};
    }
}

}  // namespace book
