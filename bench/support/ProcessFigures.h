#pragma once

// What a whole-process bench reads about the process it runs in, or about one it started.

#include <sys/resource.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench_support {

// The first number of the "<field>:" line of a /proc file ("VmRSS:" of status, "Rss:" of
// smaps_rollup), in kB; -1 when the file or the line is missing.
inline long ProcField(const std::string& file, const std::string& field) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + field.size(), nullptr, 10);
    return -1;
}

// Resident memory of this process in kB.
inline long ResidentKb() {
    return ProcField("/proc/self/status", "VmRSS:");
}

// User plus system time of this process in ms.
inline double CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The user part of it: the program's own instructions and its libraries', without the
// system's work for it (mapping, page faults, the desktop connection).
inline double UserCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3;
}

// Page faults of this process so far (those that found the page in memory included).
inline long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// "<resident kB> <cpu ms> <page faults> <user cpu ms>\n", as the start benches report their
// first frame.
inline std::string FirstFrameReport() {
    return std::to_string(ResidentKb()) + " " + std::to_string(CpuMs()) + " " +
           std::to_string(MinorFaults()) + " " + std::to_string(UserCpuMs()) + "\n";
}

// The resident memory of another process by where it is mapped from, in kB, largest first:
// each file by its name (a library's code and data together), "[heap]", "[stack]", and the
// mappings of no file as "anonymous <size>" for those of 256 kB or more (large allocations,
// which the allocator maps on their own, and thread stacks) and "anonymous, small" for the rest.
inline std::vector<std::pair<std::string, long>> ResidentByMapping(pid_t pid) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::map<std::string, long> byName;
    std::string line, current;
    while (std::getline(smaps, line)) {
        const auto space = line.find(' ');
        const auto dash = line.find('-');
        if (dash != std::string::npos && space != std::string::npos && dash < space &&
            line.find_first_not_of("0123456789abcdef") == dash) {
            // "start-end perms offset dev inode   name"
            const unsigned long start = std::strtoul(line.c_str(), nullptr, 16);
            const unsigned long end = std::strtoul(line.c_str() + dash + 1, nullptr, 16);
            std::size_t field = space;
            for (int i = 0; i < 4 && field != std::string::npos; ++i)
                field = line.find(' ', line.find_first_not_of(' ', field));
            const auto nameAt =
                field == std::string::npos ? std::string::npos : line.find_first_not_of(' ', field);
            current = nameAt == std::string::npos ? std::string() : line.substr(nameAt);
            if (const auto slash = current.rfind('/');
                slash != std::string::npos && current[0] == '/')
                current = current.substr(slash + 1);
            if (current.empty()) {
                const long kb = static_cast<long>((end - start) / 1024);
                current = kb >= 256 ? "anonymous " + std::to_string(kb) + " kB mapping"
                                    : "anonymous, small";
            }
        } else if (line.rfind("Rss:", 0) == 0) {
            byName[current] += std::strtol(line.c_str() + 4, nullptr, 10);
        }
    }
    std::vector<std::pair<std::string, long>> sorted(byName.begin(), byName.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    return sorted;
}

} // namespace bench_support
