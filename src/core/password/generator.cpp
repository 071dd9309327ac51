#include "core/password/generator.h"

#include "core/crypto/secure_random.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace password {
namespace {

struct CharClass {
    std::string chars;
    bool chosen;
};

// A class's characters, without the look-alikes when the settings say so.
std::string classChars(std::string_view chars, const GeneratorSettings& s) {
    std::string kept;
    for (const char c : chars) {
        if (!s.noLookAlikes || kLookAlikes.find(c) == std::string_view::npos) {
            kept += c;
        }
    }
    return kept;
}

std::array<CharClass, 4> classes(const GeneratorSettings& s) {
    return {{{classChars(kUpperLetters, s), s.upper},
             {classChars(kLowerLetters, s), s.lower},
             {classChars(kDigits, s), s.digits},
             {classChars(kSymbols, s), s.symbols}}};
}

bool holdsEveryClass(std::string_view password, const std::array<CharClass, 4>& classes) {
    for (const CharClass& c : classes) {
        if (c.chosen && password.find_first_of(c.chars) == std::string::npos) {
            return false;
        }
    }
    return true;
}

// Random bytes handed out one at a time and wiped once used.  Each batch is as many bytes
// as the characters still to draw, so every byte drawn is used.
class ByteDraw {
  public:
    explicit ByteDraw(const RandomBytes& random) : random_(random) {}
    ~ByteDraw() { wipe(buffer_); }
    ByteDraw(const ByteDraw&) = delete;
    ByteDraw& operator=(const ByteDraw&) = delete;

    // A uniform index below n (at most 256): bytes from the top 256 % n values, which would
    // favour the low indexes, are drawn again.  `left` counts the characters still to draw,
    // this one included.
    std::size_t index(std::size_t n, std::size_t left) {
        const std::size_t limit = 256 - 256 % n;
        for (;;) {
            const std::size_t byte = next(left);
            if (byte < limit) {
                return byte % n;
            }
        }
    }

  private:
    unsigned char next(std::size_t left) {
        if (used_ == filled_) {
            filled_ = std::min(left, buffer_.size());
            random_(std::span(buffer_.data(), filled_));
            used_ = 0;
        }
        const unsigned char byte = buffer_[used_];
        buffer_[used_++] = 0;
        return byte;
    }

    const RandomBytes& random_;
    std::array<unsigned char, kLongestGenerated> buffer_{};
    std::size_t filled_ = 0;
    std::size_t used_ = 0;
};

}  // namespace

bool usable(const GeneratorSettings& settings) {
    return settings.length >= kShortestGenerated && settings.length <= kLongestGenerated &&
           (settings.upper || settings.lower || settings.digits || settings.symbols);
}

std::string alphabet(const GeneratorSettings& settings) {
    std::string chars;
    for (const CharClass& c : classes(settings)) {
        if (c.chosen) {
            chars += c.chars;
        }
    }
    return chars;
}

Secret generatePassword(const GeneratorSettings& settings, const RandomBytes& random) {
    if (!usable(settings)) {
        throw std::invalid_argument("password settings make no password");
    }
    const std::string chars = alphabet(settings);
    const auto chosenClasses = classes(settings);
    ByteDraw draw(random);
    Secret password = Secret::zeros(static_cast<std::size_t>(settings.length));
    char* const out = password.data();
    for (;;) {
        for (std::size_t k = 0; k < password.size(); ++k) {
            out[k] = chars[draw.index(chars.size(), password.size() - k)];
        }
        if (holdsEveryClass(password.view(), chosenClasses)) {
            return password;
        }
    }
}

double strengthBits(const GeneratorSettings& settings) {
    if (settings.length < 1) {
        return 0;
    }
    std::vector<double> sizes;
    for (const CharClass& c : classes(settings)) {
        if (c.chosen) {
            sizes.push_back(static_cast<double>(c.chars.size()));
        }
    }
    if (sizes.empty() || static_cast<std::size_t>(settings.length) < sizes.size()) {
        return 0;  // no password this short holds a character of every class
    }
    double n = 0;
    for (const double size : sizes) {
        n += size;
    }
    // Of the n^length passwords over the alphabet, the share that holds every class: the
    // sum over each set T of classes left out of (-1)^|T| ((n - |T's characters|) / n)^length.
    double share = 0;
    for (unsigned leftOut = 0; leftOut < (1u << sizes.size()); ++leftOut) {
        double missing = 0;
        int count = 0;
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            if (leftOut & (1u << k)) {
                missing += sizes[k];
                ++count;
            }
        }
        const double term = std::pow((n - missing) / n, settings.length);
        share += count % 2 == 0 ? term : -term;
    }
    return settings.length * std::log2(n) + std::log2(share);
}

}  // namespace password
