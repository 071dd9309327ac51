// The record file: the whole record book as 150 CP932 text lines, five per slot (Name,
// Login, PW, URL, Memo), each ending with CR LF; no header.  A line break inside a field is
// kept as a lone LF, which the reader takes as ordinary text, so a multi-line note reads
// back into its own slot.  Plain C++ over the platform's file access.
#pragma once

#include "core/book/record_book.h"
#include "core/fs/locking.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace records {

// The 150 lines of a record book: the bytes that writeRecordFile writes.
std::string recordFileBytes(const book::RecordBook& table);

// Writes the record book to file with fs::AtomicWriter, which says what a failed save
// leaves; a new file is readable by its owner only.  Raises fs::FileError.
void writeRecordFile(const book::RecordBook& table, const std::filesystem::path& file,
                     std::chrono::milliseconds lockWait = fs::kLockWait);

// Save and Open of the file commands: writes the record book to file as writeRecordFile
// does, or reads it as readRecordFile does, and then settles the book (it now holds what the
// file holds).  A failure raises fs::FileError and leaves the book as unsettled as it was, or
// more: the slots read before a failed read keep their new contents.
void saveRecordFile(book::RecordBook& table, const std::filesystem::path& file);
void openRecordFile(const std::filesystem::path& file, book::RecordBook& table);

// Fills slots from the file, five lines a slot, until the file's data ends or 30 slots are
// filled; slots not reached keep their contents.  A lone CR ends a line too, the byte 0x1A
// ends the data, lines after the 150th are ignored.  Raises fs::FileError; slots read
// before a failure keep their new contents.
void readRecordFile(const std::filesystem::path& file, book::RecordBook& table,
                    std::chrono::milliseconds lockWait = fs::kLockWait);

// The same over the bytes of a record file: fills slots from them as readRecordFile fills
// them from a file that holds these bytes.  Raises nothing.
void parseRecordFile(std::string_view bytes, book::RecordBook& table);

}  // namespace records
