// Opening a big record file in the running program: a file of one long line (the whole file
// becomes slot 1's name), opened through the Open command of the main window, on the
// offscreen platform.  Each size runs in a fresh process; it reports the seconds Open takes
// and the peak memory it adds, each per MiB of the file.
//   bench_open [MiB ...]        (default: 1 64 256)
#include "bench_desktop.h"
#include "resident_memory.h"
#include "ui/app/program.h"

#include <unistd.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void writeOneLineFile(const std::filesystem::path& file, long mib) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const std::string chunk(1 << 20, 'a');
    for (long i = 0; i < mib; ++i) {
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
}

// Runs one Open of a file of `mib` MiB in this process; prints one table row.
int measure(long mib) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("norteka-bench-open-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "big.txt";
    writeOneLineFile(file, mib);

    char name[] = "bench_open";
    bench::OffscreenApplication application(name);
    const auto desktop = bench::scriptedDesktop(folder, file, [](const QString& message) {
        std::fprintf(stderr, "error: %s\n", message.toUtf8().constData());
    });
    int status = 0;
    {
        app::Program program(desktop);
        program.start();
        QApplication::processEvents();

        const long before = statusKiB("VmRSS");
        resetPeak();
        const auto start = std::chrono::steady_clock::now();
        program.Form1().OpenBtnClick();
        QApplication::processEvents();  // the window shows the new slot
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        const long peak = statusKiB("VmHWM");

        const double added = static_cast<double>(peak - before) / 1024.0;
        std::printf("%8ld %10.3f %12.4f %14.1f %14.2f\n", mib, took.count(),
                    took.count() / static_cast<double>(mib), added,
                    added / static_cast<double>(mib));
        std::fflush(stdout);
        status =
            program.Form1().PWtable()[1].Name.size() == static_cast<std::size_t>(mib) << 20 ? 0 : 1;
    }
    std::filesystem::remove_all(folder);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes.push_back(std::atol(argv[i]));
    }
    if (sizes.empty()) {
        sizes = {1, 64, 256};
    }
    std::printf("%8s %10s %12s %14s %14s\n", "MiB", "seconds", "s per MiB", "peak MiB added",
                "peak per MiB");
    std::fflush(stdout);
    int failures = 0;
    for (const long mib : sizes) {
        if (!inFreshProcess([&] { return measure(mib); })) {
            std::fprintf(stderr, "%ld MiB: the open failed\n", mib);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
