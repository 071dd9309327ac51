// Fuzzes the key file's verifier parser and the password check: any line parses or not
// without harm, and a check against it gives an answer.
#include "core/password/keyfile.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto verifier = password::parseVerifier(line);
    // Keep each run short: the iteration count is the line's own.
    if (!verifier || verifier->iterations <= 1000) {
        (void)password::checkKey("abc123", line);
        (void)password::checkKey(line.substr(0, 6), line);
    }
    if (verifier) {
        const std::string made = password::makeVerifierLine(
            "x", verifier->salt, verifier->iterations > 1000 ? 1 : verifier->iterations);
        if (!password::parseVerifier(made)) {
            __builtin_trap();
        }
    }
    return 0;
}
