/*
 * Overwrites secrets with OPENSSL_cleanse, which the compiler does not drop as a useless write,
 * and calls it wherever a Secret gives up or replaces its buffer.
 */
#include "core/password/secret.h"

#include <openssl/crypto.h>

#include <utility>

namespace password {

void wipe(std::string& secret) {
    if (secret.capacity() > 0) {
        OPENSSL_cleanse(secret.data(), secret.capacity());
    }
    secret.clear();
}

void wipe(std::span<unsigned char> bytes) {
    if (!bytes.empty()) {
        OPENSSL_cleanse(bytes.data(), bytes.size());
    }
}

// A moved-from string may keep its bytes: a short one in its own small buffer.
Secret::Secret(std::string&& text) noexcept : std::string(std::move(text)) {
    wipe(text);
}

Secret::Secret(Secret&& other) noexcept : std::string(std::move(other)) {
    wipe(other);
}

Secret& Secret::operator=(const Secret& other) {
    if (this != &other) {
        // Wiped first, since the assignment may free the old buffer with its bytes still in it.
        // The self-check keeps this from erasing the source.
        wipe(*this);
        std::string::operator=(other);
    }
    return *this;
}

Secret& Secret::operator=(Secret&& other) noexcept {
    if (this != &other) {
        wipe(*this);
        std::string::operator=(std::move(other));
        wipe(other);
    }
    return *this;
}

Secret::~Secret() {
    wipe(*this);
}

}  // namespace password
