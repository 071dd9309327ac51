// Showing a slot whose notes are long, in the running main window on the offscreen platform:
// the record book is opened from a file whose slot 2 has notes of the given size, in one line
// or in lines of a given length; each iteration moves the selector from slot 1 to slot 2 and
// lets the window paint it.
//   bench_memo [benchmark options]
#include "bench_desktop.h"
#include "core/book/record_book.h"
#include "core/records/record_file.h"
#include "ui/app/program.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>

#include <filesystem>
#include <string>

namespace {

// Notes of `bytes` bytes: letters with no break opportunity, in lines of `lineLength` bytes
// (0: one line).
std::string notes(std::size_t bytes, std::size_t lineLength) {
    std::string text(bytes, 'a');
    if (lineLength > 0) {
        for (std::size_t at = lineLength; at < bytes; at += lineLength + 1) {
            text[at] = '\n';
        }
    }
    return text;
}

void show_slot(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    const auto lineLength = static_cast<std::size_t>(state.range(1));
    const auto folder = std::filesystem::temp_directory_path() /
                        ("norteka-bench-memo-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "book.txt";
    book::RecordBook table;
    table[2].Name = "long notes";
    table[2].Memo = notes(bytes, lineLength);
    records::writeRecordFile(table, file);

    const auto desktop = bench::scriptedDesktop(folder, file, [&](const QString& message) {
        state.SkipWithError(message.toUtf8().constData());
    });
    {
        app::Program program(desktop);
        program.start();
        auto& form = program.Form1();
        form.OpenBtnClick();
        QApplication::processEvents();
        for (auto _ : state) {
            form.controls().SB->setValue(2);
            QApplication::processEvents();  // the window paints the slot
            state.PauseTiming();
            form.controls().SB->setValue(1);
            QApplication::processEvents();
            state.ResumeTiming();
        }
        if (form.PWtable()[2].Memo.size() != bytes) {
            state.SkipWithError("the notes did not arrive whole");
        }
    }
    std::filesystem::remove_all(folder);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
}

}  // namespace

// One line of 64 KiB up to 1 MiB, 1 MiB in lines of 80 bytes, and the longest notes still
// shown whole: 64 KiB in lines of 8 KiB.
BENCHMARK(show_slot)
    ->ArgNames({"bytes", "line"})
    ->Args({64 << 10, 0})
    ->Args({256 << 10, 0})
    ->Args({1 << 20, 0})
    ->Args({1 << 20, 80})
    ->Args({64 << 10, 8 << 10})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    bench::OffscreenApplication application(argv[0]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
