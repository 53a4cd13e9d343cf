#pragma once

// The X test tool that stands in for a user's hands in the gui tests.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/WaitUntil.h"

extern char** environ;

namespace test_support {

// Runs xdotool with these arguments and waits for it; gives its exit code, or -1 when it did not
// start or did not end by itself. With output, what it printed is kept there.
inline int RunXdotool(const std::vector<std::string>& arguments, std::string* output = nullptr) {
    std::vector<std::string> storage = {"xdotool"};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    int printed[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output && pipe2(printed, O_CLOEXEC) == 0)
        posix_spawn_file_actions_adddup2(&actions, printed[1], STDOUT_FILENO);
    pid_t pid = 0;
    const bool started =
        posix_spawnp(&pid, "xdotool", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (printed[1] >= 0)
        close(printed[1]);
    if (printed[0] >= 0) {
        char buffer[256];
        for (ssize_t got; started && (got = read(printed[0], buffer, sizeof buffer)) != 0;)
            if (got > 0)
                output->append(buffer, static_cast<size_t>(got));
            else if (errno != EINTR)
                break;
        close(printed[0]);
    }
    if (!started)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) != pid)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One move of a user's hand: a run of the tool, then the hand's pace before its next move
// (HandPace: between a pointer's arrival and its press, the steps of a drag, a button held).
struct HandMove {
    std::vector<std::string> Arguments;
    std::chrono::milliseconds Pace{0};
};

// The moves one after another; false at the first whose run failed.
inline bool RunHand(const std::vector<HandMove>& moves) {
    for (const HandMove& move : moves) {
        if (RunXdotool(move.Arguments) != 0)
            return false;
        if (move.Pace.count() > 0)
            HandPace(move.Pace);
    }
    return true;
}

} // namespace test_support
