// Fuzzes the CSV reader of the import: any bytes read without harm, and whatever was read
// writes out and reads back unchanged in either export format.
#include "core/transfer/csv_format.h"
#include "fuzz_transfer.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzing::fuzzReader([](std::string_view bytes) { return transfer::readCsv(bytes); },
                               data, size);
}
