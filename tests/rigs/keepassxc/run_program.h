// The real clients' rigs run each client as a program of its own: its arguments and standard
// input in, its standard output back, through files in the test's temporary folder.
#pragma once

#include "core/book/record_book.h"
#include "support/core_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testing_support {

// Runs a program (args[0], looked up on PATH) with these arguments and standard input; its
// standard output.  The test fails when it does not end with exit code 0.
inline std::string runProgram(const TempFolder& folder, std::vector<std::string> args,
                              const std::string& input) {
    const auto in = folder / "stdin";
    const auto out = folder / "stdout";
    const auto err = folder / "stderr";
    writeBytes(in, input);
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int i = ::open(in.c_str(), O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (i < 0 || o < 0 || e < 0 || ::dup2(i, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) {
            ::_exit(126);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << args.front() << " " << (args.size() > 1 ? args[1] : "")
        << " failed (127: not installed, see scripts/setup):\n"
        << readBytes(err);
    return readBytes(out);
}

// Makes db with KeePassXC's command line: a new database (KDBX 3.1, AES-KDF) whose password
// is "pw", holding the entries (name, login ID, password, URL and notes; empty ones left out)
// in its root group.
inline void makeKeePassXcDatabase(const TempFolder& folder, const std::string& db,
                                  const std::vector<book::PWcollection>& entries) {
    runProgram(folder, {"keepassxc-cli", "db-create", "-q", "-p", "-t", "100", db}, "pw\npw\n");
    for (const auto& e : entries) {
        std::vector<std::string> args = {"keepassxc-cli", "add", "-q"};
        if (!e.Login.empty()) {
            args.insert(args.end(), {"-u", e.Login});
        }
        if (!e.URL.empty()) {
            args.insert(args.end(), {"--url", e.URL});
        }
        if (!e.Memo.empty()) {
            args.insert(args.end(), {"--notes", e.Memo});
        }
        args.insert(args.end(), {"-p", db, e.Name});
        runProgram(folder, args, "pw\n" + e.PW + "\n");
    }
}

}  // namespace testing_support
