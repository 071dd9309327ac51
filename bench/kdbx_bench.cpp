// A KeePass database of 30 entries opened and written by the program and by KeePassXC's
// command line (keepassxc-cli 2.7.4), both in a fresh process timed from exec to exit, the
// password on standard input, the same key derivation (Argon2id, defaultArgon2Settings):
//   open:  `bench_kdbx ls DB` (reads the file, readKdbx, prints the titles)
//          against `keepassxc-cli ls -q DB`;
//   write: `bench_kdbx write OUT` (kdbxBytes of the 30 entries, written as exports are)
//          against `keepassxc-cli export -q -f xml DB`, which opens the database and writes
//          its entries out: each side derives the key once, as any write of a new database
//          does, and writes 30 entries (keepassxc-cli has no command that writes a new KDBX 4
//          database with Argon2: db-create and import make KDBX 3.1 with AES-KDF).
// The four are run in turn, in a new order each round; the median of each is reported, and
// beside it the program's own work in this process (readKdbx, kdbxBytes), without the start.
//   bench_kdbx [ROUNDS]
#include "core/password/secret.h"
#include "core/transfer/kdbx.h"
#include "core/transfer/transfer.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const std::string kPassword = "ベンチのパスワード";

// The 30 entries of a full book, as the export makes them: Japanese names and notes.
std::vector<transfer::Utf8Entry> entries() {
    book::RecordBook table;
    for (int s = 1; s <= 30; ++s) {
        table[s] = {"\x83\x41\x83\x7d\x83\x5d\x83\x93 " + std::to_string(s),
                    "user" + std::to_string(s), "pw" + std::to_string(s) + "-\x87\x90",
                    "https://example.jp/" + std::to_string(s), "\x83\x81\x83\x82\nline 2"};
    }
    return transfer::exportEntries(table);
}

std::string fileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

password::Secret passwordLine() {
    std::string line;
    std::getline(std::cin, line);
    return password::Secret(std::move(line));
}

// The child's work: what keepassxc-cli's ls and a new database's write do.
int child(const std::string& command, const std::filesystem::path& file) {
    const auto password = passwordLine();
    if (command == "ls") {
        for (const auto& found : transfer::readKdbx(fileBytes(file), password)) {
            std::printf("%s\n", found.entry.Name.c_str());
        }
        return 0;
    }
    transfer::writeExportFile(file, transfer::kdbxBytes(entries(), password));
    return 0;
}

// Runs the program with the password on standard input and its output to /dev/null; the
// seconds from fork to its end.
double timed(const std::vector<std::string>& args, const std::filesystem::path& input) {
    std::vector<char*> argv;
    std::vector<std::string> copies = args;
    for (auto& a : copies) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open(input.c_str(), O_RDONLY);
        const int out = ::open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0) {
            ::_exit(126);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::chrono::duration<double> took = Clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s %s failed\n", args[0].c_str(), args[1].c_str());
        std::exit(1);
    }
    return took.count();
}

template <typename Work>
double timedHere(Work work) {
    const auto start = Clock::now();
    work();
    const std::chrono::duration<double> took = Clock::now() - start;
    return took.count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3) {
        return child(argv[1], argv[2]);
    }
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
    char folderName[] = "/tmp/norteka-bench-kdbx-XXXXXX";
    if (::mkdtemp(folderName) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path folder = folderName;
    const auto db = folder / "thirty.kdbx";
    const auto written = folder / "written.kdbx";
    const auto input = folder / "password";
    std::ofstream(input) << kPassword << "\n";
    const password::Secret password{std::string_view(kPassword)};
    const auto settings = transfer::defaultArgon2Settings();
    const auto list = entries();
    transfer::writeExportFile(db, transfer::kdbxBytes(list, password));
    const std::string self = std::filesystem::canonical("/proc/self/exe");

    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::vector<double> seconds;
    };
    std::vector<Row> rows = {
        {"open: bench_kdbx ls", {self, "ls", db}, {}},
        {"open: keepassxc-cli ls -q", {"keepassxc-cli", "ls", "-q", db}, {}},
        {"write: bench_kdbx write", {self, "write", written}, {}},
        {"write: keepassxc-cli export -q -f xml",
         {"keepassxc-cli", "export", "-q", "-f", "xml", db},
         {}},
    };
    std::vector<double> readHere;
    std::vector<double> writeHere;
    const std::string bytes = fileBytes(db);
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            auto& row = rows[(i + static_cast<std::size_t>(r)) % rows.size()];
            row.seconds.push_back(timed(row.args, input));
        }
        readHere.push_back(timedHere([&] { transfer::readKdbx(bytes, password); }));
        writeHere.push_back(timedHere([&] { transfer::kdbxBytes(list, password); }));
    }
    std::printf("30 entries, Argon2id %llu MiB, %u passes, %u lanes; median of %d rounds\n",
                static_cast<unsigned long long>(settings.memoryBytes >> 20), settings.iterations,
                settings.parallelism, rounds);
    for (const auto& row : rows) {
        std::printf("%-40s %8.3f s\n", row.name, median(row.seconds));
    }
    std::printf("%-40s %8.3f s\n", "readKdbx in this process", median(readHere));
    std::printf("%-40s %8.3f s\n", "kdbxBytes in this process", median(writeHere));
    std::printf("ratio open  %.3f\nratio write %.3f\n",
                median(rows[0].seconds) / median(rows[1].seconds),
                median(rows[2].seconds) / median(rows[3].seconds));
    std::filesystem::remove_all(folder);
    return 0;
}
