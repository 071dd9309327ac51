// Passwords and stored keys in memory: the one way to overwrite them, and a string that does
// it by itself when it goes out of scope.  Plain C++ with OpenSSL's libcrypto.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace password {

// Overwrites a string's whole buffer (its capacity, not only its size), then empties it.
void wipe(std::string& secret);
// Overwrites bytes in place.
void wipe(std::span<unsigned char> bytes);

// A string that holds a password or a stored key.  Its bytes are overwritten when it goes out
// of scope, when it takes a new value and when it is moved from; a string it takes over is
// overwritten too.  It is a std::string everywhere else.
class Secret : public std::string {
  public:
    Secret() = default;
    Secret(std::string&& text) noexcept;  // takes the text over; what stays behind is wiped
    Secret(const std::string& text) : std::string(text) {}
    Secret(std::size_t count, char c) : std::string(count, c) {}
    Secret(const Secret& other) : std::string(other) {}
    Secret(Secret&& other) noexcept;
    Secret& operator=(const Secret& other);
    Secret& operator=(Secret&& other) noexcept;
    ~Secret();
};

}  // namespace password
