// Importing the worst files the import accepts in the running program, through the main
// window's 読み込む on the offscreen platform, the entries that 「読み込む項目の選択」 offers
// taken as they stand (or, when they do not fit, none): a CSV of 10 million short rows (20 MB), 64
// MiB of "a" rows, and a name of 60 MiB followed by a character that CP932 lacks; then a file read
// to its end (63 MiB of empty rows) and one that is all converted (a name of 60 MiB in kanji). Each
// file is imported in a fresh process; it reports the seconds the import takes and the peak memory
// it adds, also as a share of the file's size.
//   bench_import
#include "bench_desktop.h"
#include "resident_memory.h"
#include "ui/app/program.h"
#include "ui/files/import_choice_window.h"

#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Worst {
    const char* name;
    std::function<void(std::ofstream&)> write;
};

const std::vector<Worst> kWorst = {
    {"10 M short rows",
     [](std::ofstream& out) {
         out << "name,url,username,password,note\n";
         const std::string rows = [] {
             std::string block;
             for (int i = 0; i < 1000; ++i) {
                 block += "a\n";
             }
             return block;
         }();
         for (int i = 0; i < 10'000; ++i) {
             out << rows;
         }
     }},
    {"64 MiB of a rows",
     [](std::ofstream& out) {
         const std::string rows(std::size_t{1} << 20, 'a');
         std::string block;
         for (std::size_t i = 0; i < rows.size() / 2; ++i) {
             block += "a\n";
         }
         for (int i = 0; i < 64; ++i) {
             out << block;
         }
     }},
    {"60 MiB name, then U+1F600",
     [](std::ofstream& out) {
         out << "name,url,username,password,note\n";
         const std::string chunk(std::size_t{1} << 20, 'a');
         for (int i = 0; i < 60; ++i) {
             out << chunk;
         }
         out << "\xF0\x9F\x98\x80,,,,\n";
     }},
    // Read to the end: every row parsed, none kept.
    {"63 MiB of empty rows",
     [](std::ofstream& out) {
         out << "name,url,username,password,note\n";
         const std::string rows = [] {
             std::string block;
             for (int i = 0; i < 1000; ++i) {
                 block += ",,,,\n";
             }
             return block;
         }();
         for (int i = 0; i < 13'200; ++i) {
             out << rows;
         }
     }},
    // Converted by iconv, not copied as ASCII.
    {"60 MiB Japanese name",
     [](std::ofstream& out) {
         out << "name,url,username,password,note\n";
         std::string chunk;
         while (chunk.size() < (std::size_t{1} << 20)) {
             chunk += "日本語";
         }
         for (int i = 0; i < 60; ++i) {
             out << chunk;
         }
         out << ",,,,\n";
     }},
};

// Imports one of the worst files in this process; prints one table row.
int measure(const Worst& worst) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("norteka-bench-import-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "worst.csv";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        worst.write(out);
    }
    const auto size = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);

    char name[] = "bench_import";
    bench::OffscreenApplication application(name);
    // What the box says: the import's notice, or the error box for a file refused.
    QString told;
    auto desktop =
        bench::scriptedDesktop(folder, file, [&told](const QString& message) { told = message; });
    desktop.tell = [&told](QWidget*, const qt::Notice& notice) { told = notice.text; };
    {
        app::Program program(desktop);
        program.start();
        QApplication::processEvents();

        // 「読み込む項目の選択」 answered as soon as it is shown: 読み込む when the entries
        // checked at first fit, キャンセル otherwise.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [] {
            if (auto* choice =
                    qobject_cast<files::ImportChoiceWindow*>(QApplication::activeModalWidget())) {
                if (choice->ButtonImport->isEnabled()) {
                    choice->ButtonImport->click();
                } else {
                    choice->ButtonCancel->click();
                }
            }
        });
        answer.start(0);

        const long before = statusKiB("VmRSS");
        resetPeak();
        const auto start = std::chrono::steady_clock::now();
        qt::runHandler(desktop, &program.Form1(), [&] { program.Form1().ImportPopClick(); });
        QApplication::processEvents();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        const long peak = statusKiB("VmHWM");

        const double added = static_cast<double>(peak - before) / 1024.0;
        std::printf("%-28s %9.1f %9.3f %15.1f %11.2f  %s\n", worst.name, size, took.count(), added,
                    added / size, told.left(60).toUtf8().constData());
        std::fflush(stdout);
    }
    std::filesystem::remove_all(folder);
    return told.isEmpty() ? 1 : 0;
}

}  // namespace

int main() {
    std::printf("%-28s %9s %9s %15s %11s  %s\n", "file", "MiB", "seconds", "peak MiB added",
                "peak / size", "the box says");
    std::fflush(stdout);
    int failures = 0;
    for (const auto& worst : kWorst) {
        if (!inFreshProcess([&] { return measure(worst); })) {
            std::fprintf(stderr, "%s: the import said nothing\n", worst.name);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
