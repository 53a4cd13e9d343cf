#pragma once

// What a whole-process bench reads about the process it runs in.

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace bench_support {

// Resident memory of this process in kB.
inline long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// User plus system time of this process in ms.
inline double CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Page faults of this process so far (those that found the page in memory included).
inline long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// "<resident kB> <cpu ms> <page faults>\n", as the start benches report their first frame.
inline std::string FirstFrameReport() {
    return std::to_string(ResidentKb()) + " " + std::to_string(CpuMs()) + " " +
           std::to_string(MinorFaults()) + "\n";
}

} // namespace bench_support
