// Fuzzes the KeePass database reader: any bytes read without harm, opened with the password
// "pw" and key-derivation limits small enough that no input holds the fuzzer deriving; what
// was read writes out and reads back unchanged in either export format.  The seeds in
// fuzz/corpus/kdbx were made with the same small figures.
#include "core/transfer/kdbx.h"
#include "fuzz_transfer.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    transfer::KdbxLimits limits;
    limits.argon2Memory = std::uint64_t{256} << 10;
    limits.argon2Work = std::uint64_t{4} << 20;  // 4 passes of the 1 MiB a figure counts at least
    limits.argon2Parallelism = 4;
    limits.aesKdfRounds = 2000;
    try {
        std::vector<transfer::Utf8Entry> entries;
        for (const auto& found :
             transfer::readKdbx(bytes, password::Secret(std::string_view("pw")), limits)) {
            entries.push_back(found.entry);
        }
        fuzzing::checkEntries(entries);
    } catch (const transfer::TransferError&) {
    }
    return 0;
}
