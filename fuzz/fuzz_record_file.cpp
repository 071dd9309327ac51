// Fuzzes the record file reader: any bytes read without harm, fields never hold a CR or
// 0x1A, and whatever was read writes out and reads back unchanged.
#include "core/records/record_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    book::RecordBook table;
    records::parseRecordFile({reinterpret_cast<const char*>(data), size}, table);
    for (int s = book::kFirstSlot; s <= book::kLastSlot; ++s) {
        for (int k = 1; k <= book::kFieldCount; ++k) {
            if (table[s].field(k).find_first_of(std::string("\r\x1a", 2)) != std::string::npos) {
                std::abort();
            }
        }
    }
    book::RecordBook back;
    records::parseRecordFile(records::recordFileBytes(table), back);
    if (!(back == table)) {
        std::abort();
    }
    return 0;
}
