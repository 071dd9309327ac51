// The password check against OpenSSL's own PBKDF2, and the record file reader and writer
// against a plain read and write of the same bytes.
#include "core/password/keyfile.h"
#include "core/records/record_file.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Pairs each measured operation of the program with a floor that does the same job by plain
// library or system calls. Both key benchmarks share this salt, the password and the iteration
// count, and the file benchmarks pick one of two books by their argument. Whatever is prepared
// before a benchmark's loop stays out of its time, and the byte counts set after the loop turn the
// times into throughput.
const std::array<unsigned char, 16> kSalt{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

void check_key(benchmark::State& state) {
    // Made once, before the loop, from the same password that is checked, so only the check itself
    // is timed.
    const std::string line = password::makeVerifierLine("abc123", kSalt, password::kIterations);
    for (auto _ : state) {
        benchmark::DoNotOptimize(password::matchesStoredKey("abc123", line));
    }
}

void openssl_pbkdf2(benchmark::State& state) {
    std::array<unsigned char, 32> key{};
    for (auto _ : state) {
        // 6 is the length of "abc123" and must change with it. The 32-byte key is exactly one
        // SHA-256 output, so PBKDF2 computes a single block; a longer key would need a second one
        // and double the work.
        PKCS5_PBKDF2_HMAC("abc123", 6, kSalt.data(), static_cast<int>(kSalt.size()),
                          static_cast<int>(password::kIterations), EVP_sha256(),
                          static_cast<int>(key.size()), key.data());
        benchmark::DoNotOptimize(key);
    }
}

std::filesystem::path scratch(const char* name) {
    return std::filesystem::temp_directory_path() / name;
}

book::RecordBook fullBook() {
    book::RecordBook t;
    for (int s = 1; s <= 30; ++s) {
        // A hex escape takes in every hex digit that follows, so the space after the last one also
        // ends it. The final field holds a line break, so the book covers multi-line text too.
        t[s] = {"\x83\x41\x83\x7d\x83\x5d\x83\x93 " + std::to_string(s), "user" + std::to_string(s),
                "pw" + std::to_string(s), "https://example.jp/" + std::to_string(s),
                "\x83\x81\x83\x82\nline 2"};
    }
    return t;
}

// A book of 64 MiB in long lines.
book::RecordBook bigBook() {
    book::RecordBook t;
    // 30 slots of 5 fields make 150 strings: 67108864 / 150 gives 447392 bytes each, 64 bytes
    // short of 64 MiB in total.
    const std::size_t line = (std::size_t{64} << 20) / 150;
    for (int s = 1; s <= 30; ++s) {
        for (int k = 1; k <= 5; ++k) {
            t[s].field(k).assign(line, static_cast<char>('a' + k));
        }
    }
    return t;
}

const book::RecordBook& bookFor(int which) {
    // The first call builds both books, whichever is asked for, so callers fetch theirs before the
    // timed loop.
    static const book::RecordBook full = fullBook();
    static const book::RecordBook big = bigBook();
    return which == 0 ? full : big;
}

void write_record_file(benchmark::State& state) {
    const auto& book = bookFor(static_cast<int>(state.range(0)));
    const auto file = scratch("norteka-bench-write.txt");
    for (auto _ : state) {
        records::writeRecordFile(book, file);
    }
    // The size is taken after the loop, when the file exists, and before it is removed; the book
    // never changes, so one size stands for each iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(file)));
    std::filesystem::remove(file);
}

// The floor: the same bytes written to a file and synced, as durable as the program's save.
void plain_write(benchmark::State& state) {
    const std::string bytes = records::recordFileBytes(bookFor(static_cast<int>(state.range(0))));
    const auto file = scratch("norteka-bench-plain.txt");
    for (auto _ : state) {
        // Truncating makes each pass write the file anew from its start.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
        ::fsync(fd);
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    std::filesystem::remove(file);
}

void read_record_file(benchmark::State& state) {
    const auto file = scratch("norteka-bench-read.txt");
    records::writeRecordFile(bookFor(static_cast<int>(state.range(0))), file);
    for (auto _ : state) {
        // A fresh book for each pass, so its construction and destruction count in the time.
        book::RecordBook t;
        records::readRecordFile(file, t);
        benchmark::DoNotOptimize(t);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(file)));
    std::filesystem::remove(file);
}

// The floor: the same file read whole into memory.
void plain_read(benchmark::State& state) {
    const auto file = scratch("norteka-bench-read-plain.txt");
    records::writeRecordFile(bookFor(static_cast<int>(state.range(0))), file);
    const auto size = std::filesystem::file_size(file);
    for (auto _ : state) {
        // Allocating and zero-filling the buffer is timed as well.
        std::string bytes(size, '\0');
        const int fd = ::open(file.c_str(), O_RDONLY);
        benchmark::DoNotOptimize(::read(fd, bytes.data(), size));
        ::close(fd);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    std::filesystem::remove(file);
}

// The fastest of the repetitions: the machine's other work only ever adds time.
double fastest(const std::vector<double>& v) {
    // Needs at least one value, since the result is dereferenced.
    return *std::min_element(v.begin(), v.end());
}

}  // namespace

// The library computes "min" across repetitions, so it appears only when more than one is
// requested, as with --benchmark_repetitions=5.
BENCHMARK(check_key)->ComputeStatistics("min", fastest)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(openssl_pbkdf2)
    ->ComputeStatistics("min", fastest)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);
// Argument 0: a full 30-slot book; 1: a 64 MiB file with long lines.
BENCHMARK(write_record_file)
    ->ComputeStatistics("min", fastest)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(plain_write)
    ->ComputeStatistics("min", fastest)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(read_record_file)
    ->ComputeStatistics("min", fastest)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);
// Takes the same arguments as read_record_file, so rows with equal arguments compare directly.
BENCHMARK(plain_read)
    ->ComputeStatistics("min", fastest)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
