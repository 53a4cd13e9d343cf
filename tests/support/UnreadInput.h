#pragma once

// Whether another process has something waiting for it in its sockets: a stopped or busy
// process that has been sent a report it has not taken yet.

#include <sys/types.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace test_support {

// Whether a socket of the process holds something it has not read yet (as ss tells).
inline bool HasUnreadInput(pid_t pid) {
    std::string listing;
    if (FILE* ss = popen("/usr/bin/ss -x -p 2>/dev/null", "r")) {
        char buffer[4096];
        for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, ss)) > 0;)
            listing.append(buffer, got);
        pclose(ss);
    }
    std::istringstream sockets(listing);
    const std::string owner = "pid=" + std::to_string(pid) + ",";
    for (std::string line; std::getline(sockets, line);) {
        if (line.find(owner) == std::string::npos)
            continue;
        std::istringstream fields(line);
        std::string netid, state;
        long unread = 0;
        if (fields >> netid >> state >> unread && unread > 0)
            return true;
    }
    return false;
}

} // namespace test_support
