#include "core/records/record_file.h"

#include "core/fs/safe_file.h"
#include "core/text/plain_text.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace records {
namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kEndOfData = '\x1a';

// Hands every line of the book, with its CR LF, to out.
template <class Out>
void forEachLine(const book::RecordBook& table, Out out) {
    std::string scratch;
    for (int s = book::kFirstSlot; s <= book::kLastSlot; ++s) {
        for (int k = 1; k <= book::kFieldCount; ++k) {
            // Any CR becomes the LF the format keeps inside fields, so that no field can
            // ever split into two lines.
            out(text::withLfBreaks(table[s].field(k), scratch));
            out(std::string_view("\r\n"));
        }
    }
}

// The bytes of a record file in memory, read as fs::FileReader reads a file.
class BytesReader {
  public:
    explicit BytesReader(std::string_view bytes) : bytes_(bytes) {}

    std::uint64_t size() const { return bytes_.size(); }
    std::uint64_t remaining() const { return bytes_.size() - read_; }
    std::size_t read(char* buffer, std::size_t size) {
        const std::size_t n = bytes_.copy(buffer, size, read_);
        read_ += n;
        return n;
    }

  private:
    std::string_view bytes_;
    std::size_t read_ = 0;
};

// Reads a record file line by line through a buffer, so that any file is read in one pass:
// a fs::FileReader, or a BytesReader; made with the arguments of its constructor.
template <class Source>
class LineReader {
  public:
    template <class... Arguments>
    explicit LineReader(Arguments&&... arguments)
        : file_(std::forward<Arguments>(arguments)...),
          capacity_(
              static_cast<std::size_t>(std::min<std::uint64_t>(file_.size() + 1, kMaxBuffer))),
          buffer_(std::make_unique_for_overwrite<char[]>(capacity_)) {}

    // True when no byte is left or the next byte is 0x1A.
    bool atEnd() { return !fill() || buffer_[pos_] == kEndOfData; }

    // The bytes up to the next CR, 0x1A or the physical end; a CR and one LF right after
    // it are skipped.  At the end of the data it gives the empty string.
    std::string readLine() {
        std::string line;
        while (fill()) {
            const char* begin = buffer_.get() + pos_;
            const char* end = buffer_.get() + size_;
            const char* stop = find(begin, end, kCR);
            stop = find(begin, stop, kEndOfData);
            line.append(begin, stop);
            pos_ += static_cast<std::size_t>(stop - begin);
            if (stop == end) {
                // A line longer than the buffer: make room once for the rest of the file
                // rather than growing step by step (a huge one-line file is read once).
                if (line.size() >= kLongLine && line.capacity() - line.size() < capacity_) {
                    line.reserve(line.size() + static_cast<std::size_t>(file_.remaining()) +
                                 capacity_);
                }
                continue;
            }
            if (*stop == kEndOfData) {
                ended_ = true;  // it and everything after it are ignored
                return line;
            }
            ++pos_;  // the CR
            if (fill() && buffer_[pos_] == kLF) {
                ++pos_;
            }
            return line;
        }
        return line;
    }

  private:
    static constexpr std::size_t kLongLine = 1 << 20;
    static constexpr std::size_t kMaxBuffer = 1 << 16;

    static const char* find(const char* begin, const char* end, char c) {
        const void* at = std::memchr(begin, c, static_cast<std::size_t>(end - begin));
        return at != nullptr ? static_cast<const char*>(at) : end;
    }

    // Makes sure a byte is buffered; false at the end of the data.
    bool fill() {
        if (ended_) {
            return false;
        }
        if (pos_ < size_) {
            return true;
        }
        size_ = file_.read(buffer_.get(), capacity_);
        pos_ = 0;
        if (size_ == 0) {
            ended_ = true;
        }
        return !ended_;
    }

    Source file_;  // read no further than its size when opened
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    std::size_t pos_ = 0;
    std::size_t size_ = 0;
    bool ended_ = false;
};

// Fills the slots from the lines that reader gives, as readRecordFile says.
template <class Source>
void fillSlots(LineReader<Source>& reader, book::RecordBook& table) {
    for (int s = book::kFirstSlot; s <= book::kLastSlot && !reader.atEnd(); ++s) {
        for (int k = 1; k <= book::kFieldCount; ++k) {
            table[s].field(k) = reader.readLine();
        }
    }
}

}  // namespace

std::string recordFileBytes(const book::RecordBook& table) {
    std::string out;
    forEachLine(table, [&](std::string_view piece) { out.append(piece); });
    return out;
}

void writeRecordFile(const book::RecordBook& table, const std::filesystem::path& file,
                     std::chrono::milliseconds lockWait) {
    // The file holds passwords in clear text: a new one is for its owner's eyes only.
    fs::AtomicWriter writer(file, S_IRUSR | S_IWUSR, lockWait);
    forEachLine(table, [&](std::string_view piece) { writer.write(piece); });
    writer.commit();
}

void readRecordFile(const std::filesystem::path& file, book::RecordBook& table,
                    std::chrono::milliseconds lockWait) {
    LineReader<fs::FileReader> reader(file, lockWait);
    fillSlots(reader, table);
}

void parseRecordFile(std::string_view bytes, book::RecordBook& table) {
    LineReader<BytesReader> reader(bytes);
    fillSlots(reader, table);
}

void saveRecordFile(book::RecordBook& table, const std::filesystem::path& file) {
    writeRecordFile(table, file);
    table.settle();
}

void openRecordFile(const std::filesystem::path& file, book::RecordBook& table) {
    readRecordFile(file, table);
    table.settle();
}

}  // namespace records
