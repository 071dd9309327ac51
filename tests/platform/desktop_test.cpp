/*
 * Calls shellOpen with a script standing in for xdg-open and compares what the script received
 * with the expected text. SetUp writes the script, puts its folder first on PATH and enters docs;
 * after each call recorded() waits for the script's output, reads it and deletes it. PATH and the
 * working folder belong to the whole process, so TearDown changes both again.
 */
#include "platform/desktop.h"

#include "support/test_support.h"

#include <gtest/gtest.h>
#include <QTest>

#include <sys/stat.h>

namespace {

using testing_support::readBytes;
using testing_support::TempFolder;
using testing_support::writeBytes;

// Puts a stand-in xdg-open first on PATH that records its working folder and arguments.
class StandInOpener : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(folder / "bin");
        // The output goes to args.tmp and is renamed to args once complete, so recorded(), which
        // polls for args, cannot read a half-written file.
        writeBytes(
            folder / "bin" / "xdg-open",
            "#!/bin/sh\n{ pwd; echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; } > \"" +
                (folder / "args.tmp").string() + "\"\nmv \"" + (folder / "args.tmp").string() +
                "\" \"" + (folder / "args").string() + "\"\n");
        ::chmod((folder / "bin" / "xdg-open").c_str(), 0755);
        oldPath_ = qgetenv("PATH");
        qputenv("PATH", QByteArray::fromStdString((folder / "bin").string()) + ":" + oldPath_);
        std::filesystem::create_directory(folder / "docs");
        std::filesystem::current_path(folder / "docs");
    }
    void TearDown() override {
        qputenv("PATH", oldPath_);
        std::filesystem::current_path(std::filesystem::temp_directory_path());
    }
    std::string recorded() {
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return std::filesystem::exists(folder / "args"); }, 5000));
        std::string text = readBytes(folder / "args");
        // Without the removal the next call would find this case's output at once and not wait for
        // its own.
        std::filesystem::remove(folder / "args");
        return text;
    }

    TempFolder folder;
    QByteArray oldPath_;
};

TEST_F(StandInOpener, HandsOverExactlyOneArgumentNeverAnOption) {
    const auto desktop = platform::realDesktop(folder.path());
    const std::string docs = (folder / "docs").string();
    struct Case {
        QString target;
        std::string expected;
    };
    // Each expected text is the working folder, the argument count and the arguments in brackets.
    // "-h" arrives as "./-h", which no longer starts with a dash, and an empty target still counts
    // as one argument.
    const Case cases[] = {
        {"https://a.example/?q=1&r=$(id)", docs + "\n1\n[https://a.example/?q=1&r=$(id)]\n"},
        {"Readme.txt", docs + "\n1\n[Readme.txt]\n"},
        {"-h", docs + "\n1\n[./-h]\n"},
        {"two words; rm -rf x", docs + "\n1\n[two words; rm -rf x]\n"},
        {"", docs + "\n1\n[]\n"},
    };
    for (const auto& c : cases) {
        desktop.shellOpen(c.target);
        EXPECT_EQ(recorded(), c.expected) << c.target.toStdString();
    }
}

}  // namespace
