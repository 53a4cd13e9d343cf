// One transaction with the virtual pedal, in this process and over its socket: what the editor
// itself spends per command, above whatever the pedal's USB link adds.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "device/BriskoProcess.h"
#include "device/CHidDevice.h"
#include "device/DeviceProtocol.h"
#include "model/ParameterIndex.h"
#include "simulator/InProcessPedal.h"

// Passed to posix_spawn so that the child inherits the folder variable set just before.
extern char** environ;

namespace {

const std::string PedalId = PedalIdText(platform::PedalVendorId(), platform::PedalProductId());

// Times one status command with its 16-byte reply. Failures do not stop the run, so a non-zero
// "failed" counter means that the time includes failed transactions.
void StatusRead(benchmark::State& state, CHidDevice& device) {
    std::uint8_t reply[16];
    std::int64_t failed = 0;
    for (auto _ : state) {
        if (!SendDeviceCommand(device, wire::CategoryDevice, wire::DeviceCommand::GetStatus,
                               nullptr, wire::DirectionRead, reply))
            ++failed;
        benchmark::DoNotOptimize(reply);
    }
    state.counters["failed"] = static_cast<double>(failed);
}

// The value cycles through 0 to 99, so consecutive writes differ.
void ParameterWrite(benchmark::State& state, BriskoProcess& process) {
    int value = 0;
    std::int64_t failed = 0;
    for (auto _ : state) {
        if (!process.WriteDeviceParameter(Param::VolumeLevel, static_cast<float>(value++ % 100)))
            ++failed;
    }
    state.counters["failed"] = static_cast<double>(failed);
}

void InProcessStatusRead(benchmark::State& state) {
    simulator::InProcessPedal pedal;
    // Keeps logging on the pedal's side out of the measured time.
    pedal.Pedal().SetLogging(false);
    CHidDevice device;
    if (device.Open(PedalId.c_str()) != HidOpen::Opened)
        return state.SkipWithError("no pedal");
    StatusRead(state, device);
    // The registry outlives this function; clearing it keeps this pedal's entries from reaching
    // the next benchmark.
    HidDeviceRegistry.clear();
}

// Goes through the process object's link rather than a bare device, so the figure covers the
// parameter write path as well as the transport.
void InProcessParameterWrite(benchmark::State& state) {
    simulator::InProcessPedal pedal;
    pedal.Pedal().SetLogging(false);
    BriskoProcess process;
    if (process.Link().Open(PedalId.c_str()) != HidOpen::Opened)
        return state.SkipWithError("no pedal");
    ParameterWrite(state, process);
    HidDeviceRegistry.clear();
}

// The program in a folder of its own, for the length of one benchmark.
class SocketPedal {
public:
    // Starts the pedal program and waits for its first output. A failure leaves Ready false rather
    // than throwing, so callers must test it.
    SocketPedal() {
        char pattern[] = "/tmp/brisko-bench-XXXXXX";
        Folder = mkdtemp(pattern);
        ::setenv("BRISKO_VIRTUAL_PEDALS", Folder.c_str(), 1);
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the pipe's write end, which serves as the readiness
        // signal.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        std::string program = BRISKO_VIRTUAL_PEDAL_PROGRAM;
        char* argv[] = {program.data(), nullptr};
        if (posix_spawn(&Child, argv[0], &actions, nullptr, argv, environ) != 0)
            Child = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        pollfd entry{fds[0], POLLIN, 0};
        char line[256];
        // Waits up to 5 s. The parent has closed its own write end by now, so a child that exits
        // silently yields end of file: read returns 0 and Ready stays false.
        Ready = Child > 0 && ::poll(&entry, 1, 5000) > 0 && ::read(fds[0], line, sizeof line) > 0;
        ::close(fds[0]);
    }
    // Drops the registry entries while the program still runs, then stops and reaps it. The folder
    // goes last, once neither the program nor the watch is running.
    ~SocketPedal() {
        HidDeviceRegistry.clear();
        // The guard matters: kill with -1 would signal every process this user may signal.
        if (Child > 0) {
            ::kill(Child, SIGTERM);
            ::waitpid(Child, nullptr, 0);
        }
        platform::StopVirtualPedalWatch();
        ::unsetenv("BRISKO_VIRTUAL_PEDALS");
        std::filesystem::remove_all(Folder);
    }
    bool Ready = false;

private:
    std::string Folder;
    pid_t Child = -1;
};

void SocketStatusRead(benchmark::State& state) {
    SocketPedal pedal;
    CHidDevice device;
    // Ready is tested first, so no open is tried when the program did not start. The pedal is
    // declared before the device and therefore outlives it.
    if (!pedal.Ready || device.Open(PedalId.c_str()) != HidOpen::Opened)
        return state.SkipWithError("no pedal");
    StatusRead(state, device);
    device.Close();
}

void SocketParameterWrite(benchmark::State& state) {
    SocketPedal pedal;
    BriskoProcess process;
    if (!pedal.Ready || process.Link().Open(PedalId.c_str()) != HidOpen::Opened)
        return state.SkipWithError("no pedal");
    ParameterWrite(state, process);
    // Closes the link while the program is still there to answer; the pedal's destructor stops it
    // afterwards.
    process.Link().Close();
}

} // namespace

BENCHMARK(InProcessStatusRead)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(InProcessParameterWrite)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
// Set against the in-process pair, these two show what the socket and the second process add to
// the same commands.
BENCHMARK(SocketStatusRead)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(SocketParameterWrite)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
