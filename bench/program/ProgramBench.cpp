// The program's start: from starting the process to the first frame of the editor on the screen
// (its background), and to its page with the pedal read, each beside the floor program's (a bare
// SDL window presented once) in the same round; then the resident memory of both once they have
// been idle for a while, as the running program settles. Each run is a fresh process (this
// program again, run as the editor), so that loading, the desktop connection and the window are
// all counted; cpu_ms and page_cpu_ms are the editor's own processor time up to each. After the
// runs it prints where the settled memory of the last round lies, mapping by mapping, for both.
// Run it under Xvfb:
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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

// The editor side: runs the program and reports twice on the descriptor: when its first frame
// (the page's background) shows, and when the page shows with the pedal read; then it runs on,
// idle, until the bench terminates it as the desktop would.
int RunAsEditor(int reportFd, const std::string& instance) {
    ProgramOptions options;
    options.InstanceName = instance;
    options.OnFirstFrame = [reportFd](CWin32Panel&) {
        const std::string line = bench_support::FirstFrameReport();
        [[maybe_unused]] ssize_t written = write(reportFd, line.data(), line.size());
    };
    options.OnStarted = [reportFd](CWin32Panel&) {
        const std::string line = bench_support::FirstFrameReport();
        [[maybe_unused]] ssize_t written = write(reportFd, line.data(), line.size());
        close(reportFd);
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
    double UserCpuMs = 0;
};

// How long a program is left idle after its last report before its memory is read: the
// editor's page has shown, its status polls have run a few dozen times, and what the start
// allocated only for itself has been given back.
constexpr auto SettleTime = std::chrono::seconds(2);

struct StartFigures {
    Report First;            // the first frame
    Report Page;             // the page with the pedal read; the floor's is its first frame again
    double SettledMb = 0;    // resident once idle (VmRSS)
    double SettledPssMb = 0; // the same with shared pages divided among their users
    std::vector<std::pair<std::string, long>> Mappings; // resident kB by mapping, once idle
};

// Reads one "<resident kB> <cpu ms> <page faults> <user cpu ms>" line from the pipe and stamps
// it with the time since start.
bool ReadReport(FILE* pipe, std::chrono::steady_clock::time_point start, Report& report) {
    char line[128] = {};
    if (!std::fgets(line, sizeof line, pipe))
        return false;
    report.WallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    char* rest = nullptr;
    report.ResidentMb = std::strtol(line, &rest, 10) / 1024.0;
    const char* cpu = rest;
    report.CpuMs = std::strtod(cpu, &rest);
    report.Faults = std::strtod(rest, &rest);
    report.UserCpuMs = std::strtod(rest, nullptr);
    return cpu != line;
}

// Starts the program with its arguments (the last one being replaced by the descriptor to
// report on), waits for its reports, leaves it idle, reads its memory, then terminates it and
// waits for its end. A program that reports once (the floor) has its first frame taken for both.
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
    if (first) {
        std::this_thread::sleep_for(SettleTime);
        const std::string proc = "/proc/" + std::to_string(pid);
        figures.SettledMb = bench_support::ProcField(proc + "/status", "VmRSS:") / 1024.0;
        figures.SettledPssMb = bench_support::ProcField(proc + "/smaps_rollup", "Pss:") / 1024.0;
        figures.Mappings = bench_support::ResidentByMapping(pid);
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return first && figures.SettledMb > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

StartFigures LastFloor, LastEditor;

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
        // Its user part, the instructions of the program and its libraries; the rest is the
        // system's work for it (loading, page faults, the desktop connection).
        state.counters["user_cpu_ms"] = editor.First.UserCpuMs;
        state.counters["floor_user_cpu_ms"] = floor.First.UserCpuMs;
        state.counters["faults"] = editor.First.Faults;
        state.counters["floor_faults"] = floor.First.Faults;
        // The page with the pedal's values, and the memory when it shows.
        state.counters["page_ms"] = editor.Page.WallMs;
        state.counters["page_wall_ratio"] = editor.Page.WallMs / floor.First.WallMs;
        state.counters["page_cpu_ms"] = editor.Page.CpuMs;
        state.counters["page_cpu_ratio"] = editor.Page.CpuMs / floor.First.CpuMs;
        state.counters["page_resident_MB"] = editor.Page.ResidentMb;
        // The memory of both once idle: what the running program holds.
        state.counters["resident_MB"] = editor.SettledMb;
        state.counters["floor_resident_MB"] = floor.SettledMb;
        state.counters["resident_ratio"] = editor.SettledMb / floor.SettledMb;
        state.counters["pss_MB"] = editor.SettledPssMb;
        state.counters["floor_pss_MB"] = floor.SettledPssMb;
        LastFloor = std::move(floor);
        LastEditor = std::move(editor);
    }
}

// The settled memory of the last round by mapping: the editor's largest, each beside the
// floor's for the same mapping, then the totals.
void PrintMappings() {
    if (LastEditor.Mappings.empty())
        return;
    std::map<std::string, long> floorByName(LastFloor.Mappings.begin(), LastFloor.Mappings.end());
    std::printf("\nResident memory once idle, by mapping (kB), last round:\n");
    std::printf("%-44s %9s %9s %9s\n", "mapping", "editor", "floor", "extra");
    long editorShown = 0, floorShown = 0, editorAll = 0, floorAll = 0;
    for (const auto& [name, kb] : LastEditor.Mappings)
        editorAll += kb;
    for (const auto& [name, kb] : LastFloor.Mappings)
        floorAll += kb;
    for (const auto& [name, kb] : LastEditor.Mappings) {
        if (kb < 64)
            break;
        const long floorKb = floorByName.count(name) ? floorByName[name] : 0;
        std::printf("%-44.44s %9ld %9ld %9ld\n", name.c_str(), kb, floorKb, kb - floorKb);
        editorShown += kb;
        floorShown += floorKb;
    }
    std::printf("%-44s %9ld %9ld %9ld\n", "(the rest, each under 64 kB)", editorAll - editorShown,
                floorAll - floorShown, editorAll - editorShown - floorAll + floorShown);
    std::printf("%-44s %9ld %9ld %9ld\n", "total", editorAll, floorAll, editorAll - floorAll);
}
BENCHMARK(StartToFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(10)
    // The spread beside the mean and median: a loaded machine slows some rounds a lot.
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) {
                            return *std::min_element(v.begin(), v.end());
                        })
    ->ComputeStatistics("max",
                        [](const std::vector<double>& v) {
                            return *std::max_element(v.begin(), v.end());
                        })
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
    PrintMappings();
    benchmark::Shutdown();
    kill(pedal, SIGTERM);
    waitpid(pedal, nullptr, 0);
    std::filesystem::remove_all(folder);
    return 0;
}
