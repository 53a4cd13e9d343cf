#pragma once

// An X server of the test's own (Xvfb), for a test that takes the display away from the program
// on it: the server is killed while the program runs.

#include "tests/support/Spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

class OwnXServer {
public:
    explicit OwnXServer(const std::string& screen = "1024x768x24") {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> arguments{"/usr/bin/Xvfb", "-displayfd", "3", "-nolisten",
                                           "tcp",           "-screen",    "0", screen};
        std::vector<char*> argv = test_support::NullTerminated(arguments);
        const bool started =
            posix_spawn(&Pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        // The server writes its display number once it takes connections.
        char c = 0;
        while (started && read(ends[0], &c, 1) == 1 && c != '\n')
            Number += c;
        close(ends[0]);
        if (!started)
            Pid = 0;
    }
    ~OwnXServer() { Kill(); }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    // ":N", empty when the server did not start.
    std::string Display() const { return Number.empty() ? std::string() : ":" + Number; }
    // The display gone at once, as a crashed server or an ended session takes it.
    void Kill() {
        if (Pid <= 0)
            return;
        kill(Pid, SIGKILL);
        waitpid(Pid, nullptr, 0);
        Pid = 0;
    }

private:
    pid_t Pid = 0;
    std::string Number;
};
