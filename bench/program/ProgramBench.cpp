// The program's start: from starting the process to the first frame of the editor on the screen
// (its background), and to its page with the pedal read, with the resident memory then, each
// beside the floor program's (a bare SDL window presented once) in the same round. Each run is a
// fresh process (this program again, run as the editor), so that loading, the desktop connection
// and the window are all counted; cpu_ms and page_cpu_ms are the editor's own processor time up
// to each. Run it under Xvfb:
//   unshare -n xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/program/program_bench

#include "bench/support/ProcessFigures.h"
#include "platform/EventLoop.h"
#include "platform/Window.h"
#include "shell/BriskoProgram.h"
#include "shell/CWin32Panel.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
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
#include <vector>

extern char** environ;

namespace {

// The editor side: runs the program and reports twice on the descriptor: when its first frame
// (the page's background) shows, and when the page shows with the pedal read, with the resident
// memory then; then it closes the window.
int RunAsEditor(int reportFd, const std::string& instance) {
    ProgramOptions options;
    options.InstanceName = instance;
    options.OnFirstFrame = [reportFd](CWin32Panel&) {
        const std::string line = bench_support::FirstFrameReport();
        [[maybe_unused]] ssize_t written = write(reportFd, line.data(), line.size());
    };
    options.OnStarted = [reportFd](CWin32Panel& panel) {
        const std::string line = bench_support::FirstFrameReport();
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

// A program just linked has its pages in the page cache still waiting to be written, and the
// system cannot give up such pages: the skin bytes that the editor releases once decoded would
// then stay resident, and count, where an installed program's would not. Writing both programs
// out first measures them as installed.
void WriteOut(const std::string& program) {
    const int fd = open(program.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

struct Report {
    double WallMs = 0;
    double CpuMs = 0;
    double ResidentMb = 0;
    double Faults = 0;
};

struct StartFigures {
    Report First; // the first frame
    Report Page;  // the page with the pedal read; the floor's is its first frame again
};

// Reads one "<resident kB> <cpu ms> <page faults>" line from the pipe and stamps it with the
// time since start.
bool ReadReport(FILE* pipe, std::chrono::steady_clock::time_point start, Report& report) {
    char line[64] = {};
    if (!std::fgets(line, sizeof line, pipe))
        return false;
    report.WallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    char* rest = nullptr;
    report.ResidentMb = std::strtol(line, &rest, 10) / 1024.0;
    const char* cpu = rest;
    report.CpuMs = std::strtod(cpu, &rest);
    report.Faults = std::strtod(rest, nullptr);
    return cpu != line;
}

// Starts the program with its arguments (the last one being replaced by the descriptor to
// report on), waits for its reports and for its end. A program that reports once (the floor)
// has its first frame taken for both.
bool TimeStart(std::vector<std::string> argv, StartFigures& figures) {
    int ends[2];
    if (pipe(ends) != 0)
        return false;
    argv.back() = std::to_string(ends[1]);
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    close(ends[1]);
    FILE* reports = fdopen(ends[0], "r");
    const bool first = reports && ReadReport(reports, start, figures.First);
    if (first && !ReadReport(reports, start, figures.Page))
        figures.Page = figures.First;
    if (reports)
        std::fclose(reports);
    else
        close(ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return first && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The editor's start beside the floor program's, one after the other in every round, so that
// both meet the same load. The editor reads the virtual pedal that main started.
void StartToFirstFrame(benchmark::State& state) {
    const std::string instance = "brisko-bench-" + std::to_string(getpid());
    for (auto _ : state) {
        StartFigures floor, editor;
        if (!TimeStart({BRISKO_FLOOR_PROGRAM, "--start", ""}, floor)) {
            state.SkipWithError("the floor program did not show its window (is DISPLAY set?)");
            return;
        }
        if (!TimeStart({Self, "--editor", instance, ""}, editor)) {
            state.SkipWithError("the editor did not show its window (is DISPLAY set?)");
            return;
        }
        state.SetIterationTime(editor.First.WallMs / 1000.0);
        // The first frame: the editor's background, before its page is built and the pedal read.
        state.counters["floor_ms"] = floor.First.WallMs;
        state.counters["wall_ratio"] = editor.First.WallMs / floor.First.WallMs;
        // The processor time to the first frame: steadier than the wall time on a busy machine.
        state.counters["cpu_ms"] = editor.First.CpuMs;
        state.counters["floor_cpu_ms"] = floor.First.CpuMs;
        state.counters["cpu_ratio"] = editor.First.CpuMs / floor.First.CpuMs;
        state.counters["faults"] = editor.First.Faults;
        state.counters["floor_faults"] = floor.First.Faults;
        // The page with the pedal's values, and the memory then.
        state.counters["page_ms"] = editor.Page.WallMs;
        state.counters["page_wall_ratio"] = editor.Page.WallMs / floor.First.WallMs;
        state.counters["page_cpu_ms"] = editor.Page.CpuMs;
        state.counters["page_cpu_ratio"] = editor.Page.CpuMs / floor.First.CpuMs;
        state.counters["resident_MB"] = editor.Page.ResidentMb;
        state.counters["floor_resident_MB"] = floor.First.ResidentMb;
        state.counters["resident_ratio"] = editor.Page.ResidentMb / floor.First.ResidentMb;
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
        return RunAsEditor(std::atoi(argv[3]), argv[2]);
    Self = std::filesystem::canonical("/proc/self/exe").string();
    WriteOut(Self);
    WriteOut(BRISKO_FLOOR_PROGRAM);
    // The runs keep their window position out of the user's own settings.
    char folder[] = "/tmp/brisko-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    setenv("XDG_CONFIG_HOME", folder, 1);
    // A virtual pedal of the bench's own, whatever the environment names.
    const std::string pedals = std::string(folder) + "/pedals";
    std::filesystem::create_directories(pedals);
    std::string pedalProgram = BRISKO_VIRTUAL_PEDAL_PROGRAM, option = "--folder", where = pedals;
    char* pedalArgv[] = {pedalProgram.data(), option.data(), where.data(), nullptr};
    pid_t pedal = 0;
    if (posix_spawn(&pedal, pedalArgv[0], nullptr, nullptr, pedalArgv, environ) != 0)
        return 1;
    while (std::filesystem::is_empty(pedals))
        usleep(10000);
    setenv("BRISKO_VIRTUAL_PEDALS", pedals.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kill(pedal, SIGTERM);
    waitpid(pedal, nullptr, 0);
    std::filesystem::remove_all(folder);
    return 0;
}
