// A file that keeps growing while it is read is read only as far as it reached when opened.
#include "core/records/record_file.h"
#include "support/core_support.h"
#include "support/fault_support.h"
#include "support/process_watch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using testing_support::bookOf;
using testing_support::killChild;
using testing_support::signalReady;
using testing_support::startChild;
using testing_support::TempFolder;

// Another program appends to the record file from the moment it is opened for reading,
// as fast as it can: the reader still ends, with what the file held when it was opened.
TEST(GrowingFile, IsReadAsFarAsItReachedWhenOpened) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "too slow under the sanitizer to race the appender";
#endif
    TempFolder folder;
    const auto file = folder / "book.txt";
    constexpr off_t kSize = off_t{64} << 20;  // one line of zero bytes, sparse
    { std::ofstream create(file); }
    ASSERT_EQ(::truncate(file.c_str(), kSize), 0);
    const testing_support::FileId id = testing_support::fileIdOf(file);
    const pid_t appender = startChild([&](int ready) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        signalReady(ready);
        testing_support::waitUntil(
            [&] { return testing_support::openElsewhere(id, testing_support::Access::Reading); });
        const std::string chunk(1 << 20, 'x');
        for (int i = 0; i < 256; ++i) {  // at most 256 MiB more, then it stops
            if (::write(fd, chunk.data(), chunk.size()) < 0) {
                break;
            }
        }
        ::pause();
    });
    book::RecordBook table = bookOf("before");
    table[2].Name = "kept";
    records::readRecordFile(file, table);
    killChild(appender);
    EXPECT_EQ(table[1].Name.size(), static_cast<std::size_t>(kSize));
    EXPECT_EQ(table[1].Name.find('x'), std::string::npos) << "appended bytes were read";
    EXPECT_EQ(table[2].Name, "kept");
}

}  // namespace
