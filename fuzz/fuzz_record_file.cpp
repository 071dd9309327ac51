// Fuzzes the record file reader: any bytes read without harm, fields never hold a CR or
// 0x1A, and whatever was read writes out and reads back unchanged.
#include "core/records/record_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The bytes as a file that lives only in memory.
class MemoryFile {
  public:
    MemoryFile(const std::uint8_t* data, std::size_t size) : fd_(memfd_create("record", 0)) {
        if (fd_ < 0 || ::write(fd_, data, size) != static_cast<ssize_t>(size)) {
            std::abort();
        }
    }
    ~MemoryFile() { ::close(fd_); }
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

  private:
    int fd_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    book::RecordBook table;
    {
        MemoryFile file(data, size);
        records::readRecordFile(file.path(), table);
    }
    for (int s = book::kFirstSlot; s <= book::kLastSlot; ++s) {
        for (int k = 1; k <= book::kFieldCount; ++k) {
            if (table[s].field(k).find_first_of(std::string("\r\x1a", 2)) != std::string::npos) {
                std::abort();
            }
        }
    }
    const std::string written = records::recordFileBytes(table);
    book::RecordBook back;
    MemoryFile again(reinterpret_cast<const std::uint8_t*>(written.data()), written.size());
    records::readRecordFile(again.path(), back);
    if (!(back == table)) {
        std::abort();
    }
    return 0;
}
