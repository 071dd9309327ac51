// Fuzzes the KeePass XML reader of the import: any bytes read without harm, and whatever was
// read writes out and reads back unchanged in either export format.
#include "core/transfer/keepass_xml.h"
#include "fuzz_transfer.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzing::fuzzReader(
        [](std::string_view bytes) { return transfer::readKeePassXml(std::string(bytes)); }, data,
        size);
}
