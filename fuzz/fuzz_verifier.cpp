// Fuzzes what the start of a key file says (encodings, lines, verifiers, passwords stored as
// themselves) and the password check: any bytes are classified without harm, and what comes
// back holds together.
#include "core/password/key_line.h"
#include "core/password/verifier.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace {

void require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// Keeps each run short.  A verifier's count is the line's own, and any count of 64 bits is a
// verifier: a check derives for as long as the count says, up to years.  Lines with a larger
// count than this are parsed and classified, never checked.
constexpr std::uint64_t kQuickCount = 1000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const password::KeyLine key = password::classifyKeyFileStart(bytes);
    switch (key.kind) {
        case password::KeyLineKind::NoPassword:
            require(key.line.empty() && key.reason.empty());
            break;
        case password::KeyLineKind::PlainPassword: {
            // A password stored as itself is one the fields can take, and typing it opens.
            require(key.reason.empty() && !password::namesVerifierScheme(key.line.view()));
            const auto typed = password::typedFormOf(key.line.view());
            require(typed && !typed->empty() && typed->size() <= password::kPasswordBytes);
            require(std::ranges::none_of(typed->view(), [](char c) {
                return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
            }));
            require(password::matchesStoredKey(*typed, key.line));
            break;
        }
        case password::KeyLineKind::Verifier: {
            require(key.reason.empty());
            const auto verifier = password::parseVerifier(key.line.view());
            require(verifier.has_value() && verifier->iterations > 0);
            if (verifier->iterations <= kQuickCount) {
                (void)password::matchesStoredKey("abc123", key.line.view());
            }
            const std::string made = password::makeVerifierLine(
                "x", verifier->salt, verifier->iterations > kQuickCount ? 1 : verifier->iterations);
            require(password::parseVerifier(made).has_value());
            require(password::classifyKeyFileStart(made).kind == password::KeyLineKind::Verifier);
            break;
        }
        case password::KeyLineKind::Damaged:
            require(key.line.empty() && !key.reason.empty());
            break;
    }
    // The bytes as a stored key of their own.
    const auto verifier = password::parseVerifier(bytes);
    if (!verifier || verifier->iterations <= kQuickCount) {
        (void)password::matchesStoredKey("abc123", bytes);
        (void)password::matchesStoredKey(bytes.substr(0, password::kPasswordBytes), bytes);
    }
    return 0;
}
