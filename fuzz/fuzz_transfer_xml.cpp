// Fuzzes the KeePass XML reader of the import: any bytes read without harm, and whatever was
// read writes out and reads back unchanged in either export format.
#include "core/transfer/keepass_xml.h"
#include "fuzz_transfer.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        transfer::readKeePassXml(bytes);  // the reader alone, on bytes that need not be UTF-8
        fuzzing::checkEntries(transfer::readEntries(bytes));
    } catch (const transfer::TransferError&) {
    }
    return 0;
}
