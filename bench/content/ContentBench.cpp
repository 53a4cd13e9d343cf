// The whole editor's figures.
// - KnobDragStep: one step of a knob drag, from the mouse move to the pixels presented, with
//   the write to the pedal (headless, an in-process pedal).
// - IdleCpu: the program's processor time while it sits idle with a pedal connected (the real
//   program against brisko-virtual-pedal; needs DISPLAY, e.g. under xvfb-run), beside the floor
//   program's. The idle time is BRISKO_IDLE_SECONDS, 60 by default.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/BriskoProcess.h"
#include "editor/CAudioEffect.h"
#include "editor/CBackPage.h"
#include "editor/CCEditor.h"
#include "framework/CCFramework.h"
#include "framework/controls/CControl.h"
#include "platform/Backend.h"
#include "platform/EventLoop.h"
#include "platform/Window.h"
#include "platform/headless/Headless.h"
#include "simulator/InProcessPedal.h"
#include "tests/support/Spawn.h"

namespace {

namespace headless = platform::headless;

void KnobDragStep(benchmark::State& state) {
    const std::filesystem::path config =
        std::filesystem::temp_directory_path() / ("brisko-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    {
        platform::ScopedBackend backend(platform::BackendKind::Headless);
        InitFramework();
        simulator::InProcessPedal pedal;
        platform::WindowDesc desc;
        desc.Width = CCEditor::EditorWidth;
        desc.Height = CCEditor::EditorHeight;
        desc.Visible = true;
        const platform::WindowId main = platform::CreateWindow(desc);
        auto effect = std::make_unique<CAudioEffect>();
        CCEditor* editor = effect->GetEditor();
        editor->open(main);
        {
            CCAutoLock lock(editor->Lock);
            editor->DrawingEnabled = 1;
            editor->WindowReady = 1;
            editor->DrawObject(editor->Context, nullptr);
        }
        auto* page = dynamic_cast<CBackPage*>(editor->MainPage);
        CControl* knob = page ? page->FindControl(35) : nullptr;
        if (!knob) {
            state.SkipWithError("no threshold knob");
        } else {
            const CCPoint at{(knob->Frame.left + knob->Frame.right) / 2,
                             (knob->Frame.top + knob->Frame.bottom) / 2};
            headless::InjectMouseDown(main, platform::MouseButton::Left, at);
            platform::DispatchPending();
            int step = 0;
            int32_t y = at.y;
            for (auto _ : state) {
                // Up and down in turn, so that the value keeps within its range and changes.
                y += (step++ / 20) % 2 == 0 ? -1 : 1;
                headless::InjectMouseMove(main, {at.x, y});
                platform::DispatchPending();
            }
            state.counters["value"] = knob->Value;
            headless::InjectMouseUp(main, platform::MouseButton::Left, at);
            platform::DispatchPending();
        }
        editor->close();
        effect.reset();
        ExitFramework();
    }
    std::filesystem::remove_all(config);
}
BENCHMARK(KnobDragStep)->Unit(benchmark::kMicrosecond);

pid_t Spawn(std::vector<std::string> argv, const std::vector<std::string>& extraEnv) {
    // What the run sets wins over what this process inherited.
    std::vector<std::string> environment = test_support::EnvironmentWith(extraEnv);
    std::vector<char*> envp = test_support::NullTerminated(environment);
    std::vector<char*> args = test_support::NullTerminated(argv);
    pid_t pid = 0;
    return posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) == 0 ? pid : -1;
}

// The processor time of a process so far, in nanoseconds: the sum over its threads of the time
// the scheduler ran them. Exact to the nanosecond where the clock ticks of /proc/PID/stat would
// count 10 ms steps, a tenth of what the floor spends in 15 s. The threads of both programs
// live as long as the program does, so no thread's time is lost when it ends.
int64_t CpuNanoseconds(pid_t pid) {
    int64_t total = 0;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "schedstat");
        long long ran = 0;
        if (in >> ran)
            total += ran;
    }
    return total;
}

// The processor share of a process over the idle time, from 3 s after its start.
double IdleShare(pid_t pid, int seconds) {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const int64_t before = CpuNanoseconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const int64_t after = CpuNanoseconds(pid);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 100.0 * static_cast<double>(after - before) / 1e9 / seconds;
}

// The editor idle beside the floor program (woken every 40 ms for one status exchange and a
// meter-sized present), one after the other against the same pedal in every round.
void IdleCpu(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display");
        return;
    }
    const char* secondsText = std::getenv("BRISKO_IDLE_SECONDS");
    const int seconds = secondsText ? std::max(1, std::atoi(secondsText)) : 60;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("brisko-idle-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "pedals");
    const std::string pedals = (folder / "pedals").string();
    const pid_t pedal = Spawn({BRISKO_VIRTUAL_PEDAL_PROGRAM, "--folder", pedals}, {});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (auto _ : state) {
        const double editor =
            IdleShare(Spawn({BRISKO_PROGRAM}, {"BRISKO_VIRTUAL_PEDALS=" + pedals,
                                               "XDG_CONFIG_HOME=" + folder.string()}),
                      seconds);
        // The pedal serves one host at a time: the editor's connection must be gone first.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const double floor = IdleShare(Spawn({BRISKO_FLOOR_PROGRAM, "--idle", pedals}, {}), seconds);
        state.counters["cpu_percent"] = editor;
        state.counters["floor_cpu_percent"] = floor;
        state.counters["ratio"] = floor > 0 ? editor / floor : 0;
    }
    kill(pedal, SIGTERM);
    waitpid(pedal, nullptr, 0);
    std::filesystem::remove_all(folder);
}
BENCHMARK(IdleCpu)->Iterations(1)->Repetitions(8)->ReportAggregatesOnly(true)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
