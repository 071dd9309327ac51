// Passwords and stored keys in memory: a type that owns their bytes and overwrites them, and
// the one way to overwrite other buffers.  Plain C++ with OpenSSL's libcrypto.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace password {

// Overwrites a string's whole buffer (its capacity, not only its size), then empties it.
void wipe(std::string& secret);
// Overwrites bytes in place.
void wipe(std::span<unsigned char> bytes);

// True when two byte strings are equal, compared in a time that depends on their lengths
// alone, never on where they differ.
bool sameBytes(std::string_view a, std::string_view b);

// The bytes of a password or a stored key.  They live in a buffer of its own, never in a
// std::string, and are overwritten when it goes out of scope, takes a new value or is moved
// from, and when it is shortened.  Comparisons take constant time (sameBytes).
class Secret {
  public:
    Secret() = default;
    // A copy of the bytes.
    explicit Secret(std::string_view bytes);
    // The bytes of a string handed over, whose whole buffer is wiped then (a short string
    // keeps its bytes in the object itself, which a move would leave behind).
    explicit Secret(std::string&& text);
    // size zero bytes, to be filled through data() and shortened with truncate.
    static Secret zeros(std::size_t size);

    Secret(const Secret& other);
    Secret(Secret&& other) noexcept;
    Secret& operator=(const Secret& other);
    Secret& operator=(Secret&& other) noexcept;
    ~Secret();

    std::string_view view() const { return {data(), size_}; }
    const char* data() const { return size_ == 0 ? "" : bytes_.get(); }
    char* data() { return bytes_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Keeps the first size bytes (at most the present size) and wipes the rest.
    void truncate(std::size_t size);
    // Wipes every byte and empties it; the wiped buffer is kept for the next value.
    void clear();

    friend bool operator==(const Secret& a, const Secret& b) {
        return sameBytes(a.view(), b.view());
    }
    friend bool operator==(const Secret& a, std::string_view b) { return sameBytes(a.view(), b); }

  private:
    void release();  // wipes and frees the buffer

    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;  // what bytes_ holds, wiped as a whole
};

}  // namespace password
