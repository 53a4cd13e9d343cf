// The program's start: from starting the process to the first frame of the editor on the screen,
// and the resident memory then. Each run is a fresh process (this program again, run as the
// editor), so that loading, the desktop connection and the window are all counted; cpu_ms is
// the editor's own processor time up to that frame. Run it under
// Xvfb: xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/program/program_bench

#include "platform/EventLoop.h"
#include "platform/Window.h"
#include "shell/BriskoProgram.h"
#include "shell/CWin32Panel.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

extern char** environ;

namespace {

// Resident memory of this process in kB.
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The editor side: runs the program and, once its first frame is shown, writes the resident
// memory to the descriptor and closes the window.
int RunAsEditor(int reportFd, const std::string& instance) {
    ProgramOptions options;
    options.InstanceName = instance;
    options.OnStarted = [reportFd](CWin32Panel& panel) {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const double cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                             (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        const std::string line = std::to_string(ResidentKb()) + " " + std::to_string(cpuMs) + "\n";
        [[maybe_unused]] ssize_t written = write(reportFd, line.data(), line.size());
        close(reportFd);
        platform::Event closeEvent;
        closeEvent.Type = platform::EventType::Close;
        closeEvent.Window = panel.Window;
        platform::PostEvent(closeEvent);
    };
    return ProgramMain(options);
}

std::string Self;

void StartToFirstFrame(benchmark::State& state) {
    const std::string instance = "brisko-bench-" + std::to_string(getpid());
    for (auto _ : state) {
        int ends[2];
        if (pipe(ends) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        std::string fd = std::to_string(ends[1]);
        std::string mode = "--editor";
        std::string name = instance;
        char* argv[] = {Self.data(), mode.data(), fd.data(), name.data(), nullptr};
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        if (posix_spawn(&pid, Self.c_str(), nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("the editor did not start");
            return;
        }
        close(ends[1]);
        char buffer[64] = {};
        const ssize_t got = read(ends[0], buffer, sizeof buffer - 1);
        const auto shown = std::chrono::steady_clock::now();
        close(ends[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the editor did not show its window (is DISPLAY set?)");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
        char* rest = nullptr;
        state.counters["resident_MB"] = std::strtol(buffer, &rest, 10) / 1024.0;
        // The editor's own CPU time to its first frame: steadier than the wall time on a busy
        // machine.
        state.counters["cpu_ms"] = std::strtod(rest, nullptr);
    }
}
BENCHMARK(StartToFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--editor") == 0)
        return RunAsEditor(std::atoi(argv[2]), argv[3]);
    Self = std::filesystem::canonical("/proc/self/exe").string();
    // The runs keep their window position out of the user's own settings.
    char folder[] = "/tmp/brisko-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    setenv("XDG_CONFIG_HOME", folder, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);
    return 0;
}
