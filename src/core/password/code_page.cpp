#include "core/password/code_page.h"

#include <iconv.h>

#include <stdexcept>
#include <string>

namespace password {
namespace {

// One iconv conversion descriptor, closed when it goes out of scope.
class Iconv {
  public:
    Iconv(const char* to, const char* from) : cd_(::iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("iconv では ") + from + " から " + to +
                                     " に変換できません。");
        }
    }
    ~Iconv() { ::iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // The whole input converted, or nothing at the first invalid or incomplete sequence.
    std::optional<Secret> convert(std::string_view input, std::size_t room) {
        Secret out(room, '\0');
        char* src = const_cast<char*>(input.data());
        std::size_t left = input.size();
        char* dst = out.data();
        std::size_t free = out.size();
        if (::iconv(cd_, &src, &left, &dst, &free) == static_cast<std::size_t>(-1) ||
            ::iconv(cd_, nullptr, nullptr, &dst, &free) == static_cast<std::size_t>(-1)) {
            return std::nullopt;
        }
        out.resize(out.size() - free);
        return out;
    }

  private:
    iconv_t cd_;
};

}  // namespace

bool isCp932(std::string_view bytes) {
    return cp932ToUtf8(bytes).has_value();
}

std::optional<Secret> cp932ToUtf8(std::string_view bytes) {
    // A CP932 character becomes at most 3 bytes of UTF-8.
    return Iconv("UTF-8", "CP932").convert(bytes, 3 * bytes.size() + 4);
}

std::optional<Secret> utf8ToCp932(std::string_view utf8) {
    // A UTF-8 character becomes at most as many bytes of CP932.
    return Iconv("CP932", "UTF-8").convert(utf8, utf8.size() + 4);
}

std::optional<Secret> utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    bytes = bytes.substr(0, bytes.size() & ~std::size_t{1});
    // A code unit becomes at most 3 bytes of UTF-8, a surrogate pair 4.
    return Iconv("UTF-8", bigEndian ? "UTF-16BE" : "UTF-16LE")
        .convert(bytes, bytes.size() / 2 * 3 + 4);
}

}  // namespace password
