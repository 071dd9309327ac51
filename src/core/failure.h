// The one exception type the core raises: its message is a Japanese text, whole and ready for
// the standard error box.  A handler lets it end it at the failing step; the window shows it.
// Plain C++.
#pragma once

#include <stdexcept>
#include <string>

namespace core {

class Failure : public std::runtime_error {
  public:
    explicit Failure(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace core
