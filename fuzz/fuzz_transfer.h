// What both exchange-format fuzzers check of the entries a reader made of any bytes.
#pragma once

#include "core/transfer/transfer.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace fuzzing {

// Written out in either format, the entries read back unchanged; converting them to slots
// either works or raises TransferError, never anything else.
inline void checkEntries(const std::vector<transfer::Utf8Entry>& entries) {
    for (const auto format : {transfer::Format::Csv, transfer::Format::KeePassXml}) {
        std::string bytes;
        try {
            bytes = transfer::exportBytes(entries, format);
        } catch (const transfer::TransferError&) {
            if (format == transfer::Format::Csv) {
                std::abort();  // CSV holds any text
            }
            continue;  // control characters, which XML cannot hold
        }
        if (transfer::readEntries(bytes) != entries) {
            std::abort();
        }
    }
    try {
        transfer::toSlots(entries);
    } catch (const transfer::TransferError&) {
    }
}

// One input of a reader's fuzzer: the reader alone on the bytes, which need not be UTF-8,
// then the whole import's reading of them, checked as above.  A refusal is no finding.
template <class Reader>
int fuzzReader(Reader reader, const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        reader(bytes);
        checkEntries(transfer::readEntries(bytes));
    } catch (const transfer::TransferError&) {
    }
    return 0;
}

}  // namespace fuzzing
