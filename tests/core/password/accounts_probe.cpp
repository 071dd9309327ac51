// Prepares the per-user folder named on its command line, as the program does at its start,
// and prints what came of it: "used", or "error " and the message.  The tests run it with an
// account database of their own (nss_wrapper), which only a program started afresh takes.
#include "core/fs/file_error.h"
#include "core/password/program_folder.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    try {
        password::preparePerUserFolder(argv[1]);
        std::puts("used");
    } catch (const fs::FileError& e) {
        std::printf("error %s\n", e.what());
    }
    return 0;
}
