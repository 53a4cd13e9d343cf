#pragma once

// umockdev's preload library in this test program: the bed makes its uevents and sysfs through
// it, and the code under test reaches the emulated node through it. Inactive until a bed names
// its folder, as is the bed's uname after it.

#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/Spawn.h"

namespace hidraw_bed {

// umockdev's library, then the bed's uname (KernelRelease.cpp).
inline constexpr const char* PreloadLibraries = "libumockdev-preload.so.0:" BRISKO_BED_UNAME;

// Starts this program again under the preload unless it runs under it; a sanitizer's runtime,
// which must be the first library the process loads, stays first. True once under it.
inline bool RunUnderPreload() {
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload && std::strstr(preload, PreloadLibraries))
        return true;
    std::string runtime;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            const char* name = info->dlpi_name;
            if (name && (std::strstr(name, "/libasan.so") || std::strstr(name, "/libtsan.so")))
                *static_cast<std::string*>(out) = name;
            return 0;
        },
        &runtime);
    std::string value = runtime.empty() ? "" : runtime + ":";
    if (preload && *preload)
        value += std::string(preload) + ":";
    value += PreloadLibraries;
    setenv("LD_PRELOAD", value.c_str(), 1);
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    for (std::string arg; std::getline(cmdline, arg, '\0');)
        args.push_back(arg);
    std::vector<char*> argv = test_support::NullTerminated(args);
    execv("/proc/self/exe", argv.data());
    return false;
}

} // namespace hidraw_bed
