/*
 * Holds secret bytes in heap buffers of their own and overwrites them before the memory goes back.
 * Copying and taking over a string both end in the string_view constructor; destruction and move
 * assignment both end in release, which wipes through clear. size_ counts the bytes in use and
 * capacity_ the bytes allocated, so a wipe by capacity_ still reaches the whole buffer after
 * truncate has lowered size_.
 */
#include "core/password/secret.h"

#include "core/crypto/libcrypto.h"

#include <string.h>

#include <algorithm>
#include <utility>

namespace password {

void wipe(std::string& secret) {
    if (secret.capacity() > 0) {
        ::explicit_bzero(secret.data(), secret.capacity());
    }
    secret.clear();
}

void wipe(std::span<unsigned char> bytes) {
    if (!bytes.empty()) {
        ::explicit_bzero(bytes.data(), bytes.size());
    }
}

bool sameBytes(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           crypto::libCrypto().CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Secret::Secret(std::string_view bytes)
    : bytes_(bytes.empty() ? nullptr : std::make_unique<char[]>(bytes.size())),
      size_(bytes.size()),
      capacity_(bytes.size()) {
    std::copy(bytes.begin(), bytes.end(), bytes_.get());
}

Secret::Secret(std::string&& text) : Secret(std::string_view(text)) {
    wipe(text);
}

Secret Secret::zeros(std::size_t size) {
    Secret s;
    if (size > 0) {
        s.bytes_ = std::make_unique<char[]>(size);  // value-initialised: zeros
        s.size_ = size;
        s.capacity_ = size;
    }
    return s;
}

Secret::Secret(const Secret& other) : Secret(other.view()) {}

// The source's counts drop to zero along with its buffer pointer; otherwise its destructor would
// have clear write through a null pointer.
Secret::Secret(Secret&& other) noexcept
    : bytes_(std::move(other.bytes_)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

// The copy is complete before the old buffer is released, so a failed allocation leaves the
// present value as it was.
Secret& Secret::operator=(const Secret& other) {
    if (this != &other) {
        *this = Secret(other);
    }
    return *this;
}

Secret& Secret::operator=(Secret&& other) noexcept {
    if (this != &other) {
        release();
        bytes_ = std::move(other.bytes_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

Secret::~Secret() {
    release();
}

void Secret::truncate(std::size_t size) {
    if (size < size_) {
        ::explicit_bzero(bytes_.get() + size, size_ - size);
        size_ = size;
    }
}

void Secret::clear() {
    if (capacity_ > 0) {
        ::explicit_bzero(bytes_.get(), capacity_);
    }
    size_ = 0;
}

void Secret::release() {
    // Wiping comes first, since clear needs both the buffer and capacity_.
    clear();
    bytes_.reset();
    capacity_ = 0;
}

}  // namespace password
