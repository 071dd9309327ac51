/*
 * Maps field numbers to an entry's texts and empties whole tables.
 */
#include "core/book/record_book.h"

namespace book {

std::string& PWcollection::field(int k) {
    // Casting const away is allowed because this overload is only reached through a non-const
    // entry.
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
            // With assertions compiled out, any other number yields Memo.
            assert(k == 5);
            return Memo;
    }
}

void ClearPWtable(RecordBook& table) {
    for (int s = kFirstSlot; s <= kLastSlot; ++s) {
        table[s] = PWcollection{};
    }
}

}  // namespace book
