// The benchmark's own resident memory, read from /proc/self: what a step adds at its peak, each
// step measured in a fresh process of its own.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// A field of /proc/self/status in KiB (VmRSS, VmHWM).
inline long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::atol(line.c_str() + prefix.size());
        }
    }
    return -1;
}

// Starts the peak of the resident set afresh from what is resident now.
inline void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Runs measure() in a child process, which ends with its exit code; whether that was 0.
template <typename Measure>
bool inFreshProcess(Measure measure) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::_Exit(measure());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace
