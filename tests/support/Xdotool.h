#pragma once

// The X test tool that stands in for a user's hands in the gui tests.

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include <string>
#include <vector>

extern char** environ;

namespace test_support {

// Runs xdotool with these arguments and waits for it; gives its exit code, or -1 when it did not
// start or did not end by itself.
inline int RunXdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> storage = {"xdotool"};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) != pid)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace test_support
