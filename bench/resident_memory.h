// The benchmark's own resident memory, read from /proc/self: what a step adds at its peak.
#pragma once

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

}  // namespace
