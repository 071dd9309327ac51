#include "core/book/record_book.h"

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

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

RecordBook::RecordBook() : settled_(digest()) {}

bool RecordBook::modified() const {
    return digest() != settled_;
}

void RecordBook::settle() {
    settled_ = digest();
}

void RecordBook::makeNew() {
    ClearPWtable(*this);
    settle();
}

// Each field with its length before it, so that no two books give the same bytes.
RecordBook::Digest RecordBook::digest() const {
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(),
                                                                     &EVP_MD_CTX_free);
    Digest result{};
    bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
    for (const PWcollection& slot : slots_) {
        for (int k = 1; ok && k <= kFieldCount; ++k) {
            const std::string& text = slot.field(k);
            const std::uint64_t size = text.size();
            ok = EVP_DigestUpdate(context.get(), &size, sizeof size) == 1 &&
                 EVP_DigestUpdate(context.get(), text.data(), text.size()) == 1;
        }
    }
    if (!ok || EVP_DigestFinal_ex(context.get(), result.data(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 を計算できませんでした。");
    }
    return result;
}

void ClearPWtable(RecordBook& table) {
    for (int s = kFirstSlot; s <= kLastSlot; ++s) {
        table[s] = PWcollection{};
    }
}

}  // namespace book
