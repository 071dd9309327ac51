// Fuzzes the CP932 conversion: any bytes decode, the text always encodes again, and a field
// the program filled gives back exactly its bytes.
#include "qt/codepage.h"
#include "qt/fields.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    qt::FieldBytes field;
    const QString shown = field.assign(bytes);
    if (field.bytesFor(shown) != bytes || !qt::encodeCp932(shown)) {
        __builtin_trap();
    }
    // Text typed by the user: encodes or is refused, never anything else.
    const QString typed = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (const auto encoded = qt::encodeCp932(typed)) {
        if (qt::decodeCp932(*encoded).size() > typed.size() * 2 + 2) {
            __builtin_trap();
        }
    }
    return 0;
}
