#pragma once

// A program the gui tests start beside the editor, or the editor itself: its own environment,
// its standard output kept readable, killed if still running when the test lets it go.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/capability.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Spawn.h"

namespace test_support {

class ChildProcess {
public:
    // environment is the child's whole environment (EnvironmentWith). withoutFileRights: the
    // child runs without the rights that let root open any file (CAP_DAC_OVERRIDE,
    // CAP_DAC_READ_SEARCH), so that a file's mode decides for it as it does for a user.
    ChildProcess(std::vector<std::string> argv, std::vector<std::string> environment,
                 bool withoutFileRights = false) {
        std::vector<char*> args = NullTerminated(argv);
        std::vector<char*> envp = NullTerminated(environment);
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return;
        // Only calls safe after a fork of a process with threads, up to the exec.
        Pid = fork();
        if (Pid == 0) {
            dup2(ends[1], 1);
            if (withoutFileRights) {
                prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
                prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
            }
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        close(ends[1]);
        Output = ends[0];
        Started = Pid > 0;
    }
    ~ChildProcess() {
        if (Started && !Ended) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
        if (Output >= 0)
            close(Output);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The first line of output (or what came of it), or empty after the time.
    std::string FirstLine(std::chrono::milliseconds limit) {
        std::string line;
        pollfd entry{Output, POLLIN, 0};
        while (line.find('\n') == std::string::npos &&
               poll(&entry, 1, static_cast<int>(limit.count())) > 0) {
            char buffer[512];
            const ssize_t got = read(Output, buffer, sizeof buffer);
            if (got <= 0)
                break;
            line.append(buffer, static_cast<size_t>(got));
        }
        return line;
    }
    // The exit code, or -1 when it did not end in time.
    int Wait(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            if (Started && !Ended && waitpid(Pid, &status, WNOHANG) == Pid) {
                Ended = true;
                Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (Ended || !Started || std::chrono::steady_clock::now() >= end)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return Ended ? Code : -1;
    }
    void Signal(int signal) const {
        if (Started)
            kill(Pid, signal);
    }
    // The process id; -1 when it did not start.
    pid_t Id() const { return Pid; }

    bool Started = false;

private:
    pid_t Pid = -1;
    int Output = -1;
    bool Ended = false;
    int Code = -1;
};

} // namespace test_support
