// Start-up time (from exec to the first window mapped on the X server) and peak memory of
// the program against a bare Qt Widgets program.  Needs an X display (bench/run uses Xvfb).
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Run {
    double seconds;
    long peakKiB;
};

// Starts the program from a fresh folder holding a copy of it (and an empty key file), waits
// for its first window to be mapped, lets it settle, ends it and reads its peak memory.
Run startOnce(const char* executable) {
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        throw std::runtime_error("no X display");
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(executable, executable, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    double seconds = -1;
    while (xcb_generic_event_t* event = xcb_wait_for_event(x)) {
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        std::free(event);
        if (mapped) {
            seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            break;
        }
    }
    xcb_disconnect(x);
    ::usleep(300'000);  // what it builds right after showing counts as start-up memory too
    ::kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return {seconds, usage.ru_maxrss};
}

// A program folder of its own with an empty key file, as after installing.
std::string copyIntoProgramFolder(const std::filesystem::path& folder, const char* executable) {
    const auto exe = (folder / "norteka").string();
    std::filesystem::copy_file(executable, exe, std::filesystem::copy_options::overwrite_existing);
    FILE* key = std::fopen((folder / "key.mkf").c_str(), "w");
    if (key != nullptr) {
        std::fclose(key);
    }
    return exe;
}

std::filesystem::path benchFolder() {
    const auto folder =
        std::filesystem::temp_directory_path() / ("norteka-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

void startup(benchmark::State& state, const char* executable, bool programFolder) {
    const auto folder = benchFolder();
    const std::string exe = programFolder ? copyIntoProgramFolder(folder, executable) : executable;
    long peak = 0;
    for (auto _ : state) {
        const Run run = startOnce(exe.c_str());
        state.SetIterationTime(run.seconds);
        peak = std::max(peak, run.peakKiB);
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
    std::filesystem::remove_all(folder);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Rounds that start the bare window with its label and the program in turn, so that both
// see the same load: the fastest and the median start of each, their peak memory, and the
// program's ratios to the bare window.
void startupInterleaved(benchmark::State& state) {
    const auto folder = benchFolder();
    const std::string programs[] = {BARE_LABEL_EXE, copyIntoProgramFolder(folder, NORTEKA_EXE)};
    std::vector<double> seconds[2];
    long peak[2] = {0, 0};
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            const Run run = startOnce(programs[i].c_str());
            seconds[i].push_back(run.seconds);
            peak[i] = std::max(peak[i], run.peakKiB);
        }
        state.SetIterationTime(seconds[1].back());
    }
    const char* names[] = {"label", "norteka"};
    for (int i = 0; i < 2; ++i) {
        const std::string name = names[i];
        state.counters[name + "_min_ms"] =
            *std::min_element(seconds[i].begin(), seconds[i].end()) * 1e3;
        state.counters[name + "_median_ms"] = median(seconds[i]) * 1e3;
        state.counters[name + "_peak_MiB"] = static_cast<double>(peak[i]) / 1024.0;
    }
    state.counters["ratio_min"] = state.counters["norteka_min_ms"] / state.counters["label_min_ms"];
    state.counters["ratio_median"] =
        state.counters["norteka_median_ms"] / state.counters["label_median_ms"];
    state.counters["ratio_peak"] =
        state.counters["norteka_peak_MiB"] / state.counters["label_peak_MiB"];
    std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK_CAPTURE(startup, bare_qt_window, BARE_EXE, false)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(startup, bare_qt_window_with_japanese_label, BARE_LABEL_EXE, false)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(startup, norteka, NORTEKA_EXE, true)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(startupInterleaved)
    ->Name("startup/norteka_against_label_window_interleaved")
    ->UseManualTime()
    ->Iterations(41)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
