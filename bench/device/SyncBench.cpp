// The full read at start-up and the 40 ms device tick, with the real main page, against the
// virtual pedal: with no latency, and with 1 ms for every report; the full read beside its floor,
// the same read with drawing held and one redraw at the end. The pedal's side (its own work
// and the latency) is timed apart, so that what remains is the editor's share.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

#include "bench/support/PageEditor.h"
#include "platform/Window.h"
#include "simulator/VirtualPedal.h"

namespace {

using Clock = std::chrono::steady_clock;

// A pedal interface whose every report takes the given latency, and which adds up the time
// spent on the pedal's side.
class TimedPedal final : public platform::HidEndpoint {
public:
    explicit TimedPedal(std::chrono::microseconds latency) : Latency(latency) {}

    platform::HidIo WriteOutputReport(platform::ConstHidReport report,
                                      std::chrono::milliseconds) override {
        const auto start = Clock::now();
        Wait();
        Pedal.TakeOutputReport(report.data());
        Spent += Clock::now() - start;
        ++Reports;
        return platform::HidIo::Ok;
    }
    bool GetInputReport(platform::HidReport report) override {
        const auto start = Clock::now();
        Wait();
        const bool ok = Pedal.GiveInputReport(report.data());
        Spent += Clock::now() - start;
        ++Reports;
        return ok;
    }

    simulator::VirtualPedal Pedal;
    Clock::duration Spent{};
    std::int64_t Reports = 0;

private:
    void Wait() {
        if (Latency.count() > 0)
            std::this_thread::sleep_for(Latency);
    }
    std::chrono::microseconds Latency;
};

const std::string PedalPath = "bench#vid_1209&pid_0001#pedal";

struct Editor : bench_support::PageEditor {
    explicit Editor(std::chrono::microseconds latency)
        : Pedal(std::make_shared<TimedPedal>(latency)) {
        Pedal->Pedal.SetLogging(false);
        platform::AttachHidEndpoint(PedalPath, platform::PedalVendorId(),
                                    platform::PedalProductId(), Pedal);
    }
    ~Editor() {
        LetGoOfPedal();
        platform::DetachHidEndpoint(PedalPath);
    }
    void Connect() {
        CCAutoLock held(Manager->Lock);
        Process.Link().Close();
        Process.OnDeviceConnected(Process.ScanForDevices());
    }

    std::shared_ptr<TimedPedal> Pedal;
};

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One scan and full read. Held: the floor of the same read, with drawing held off during it
// and the whole page drawn once and copied to the screen at its end.
double TimedRead(Editor& editor, bool held) {
    const auto start = Clock::now();
    if (held) {
        editor.Manager->DrawingEnabled = 0;
        editor.Connect();
        CCAutoLock lock(editor.Manager->Lock);
        editor.Manager->DrawingEnabled = 1;
        editor.Manager->RedrawRect(0, 0, 640, 650, nullptr);
    } else {
        editor.Connect();
    }
    return Milliseconds(Clock::now() - start);
}

// The scan and the full read, as the editor makes them at its start, beside its floor; each
// on a fresh page (the first read, which meets a heap that nothing has grown yet) and once
// more on the same page.
void FullRead(benchmark::State& state) {
    const std::chrono::microseconds latency(state.range(0));
    double first = 0, again = 0, floorFirst = 0, floorAgain = 0, pedalMs = 0;
    std::int64_t reports = 0;
    bool connected = true;
    for (auto _ : state) {
        {
            Editor editor(latency);
            first = TimedRead(editor, false);
            const Clock::duration before = editor.Pedal->Spent;
            const std::int64_t counted = editor.Pedal->Reports;
            again = TimedRead(editor, false);
            pedalMs = Milliseconds(editor.Pedal->Spent - before);
            reports = editor.Pedal->Reports - counted;
            connected = connected && editor.Process.Pedal().IsConnected();
        }
        {
            Editor editor(latency);
            floorFirst = TimedRead(editor, true);
            floorAgain = TimedRead(editor, true);
        }
        state.SetIterationTime(first / 1000.0);
        state.counters["again_ms"] = again;
        state.counters["floor_first_ms"] = floorFirst;
        state.counters["floor_again_ms"] = floorAgain;
        state.counters["first_ratio"] = first / floorFirst;
        state.counters["again_ratio"] = again / floorAgain;
        state.counters["pedal_ms"] = pedalMs;
    }
    if (!connected)
        state.SkipWithError("no pedal");
    state.counters["transactions"] = static_cast<double>(reports / 2);
    state.counters["latency_floor_ms"] = static_cast<double>(reports) * latency.count() / 1000.0;
}

// One tick with a connected pedal that nothing happens on: the status read, indicators and
// meters, the queue drained. Its CPU share is its CPU time over the 40 ms between ticks.
void IdleTick(benchmark::State& state) {
    Editor editor(std::chrono::microseconds(0));
    editor.Connect();
    editor.Process.Poll().SkipFirmwareCheck();
    const std::clock_t start = std::clock();
    for (auto _ : state) {
        CCAutoLock held(editor.Manager->Lock);
        editor.Process.OnDeviceTimer();
    }
    const double cpu = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    state.counters["core_percent"] = cpu / static_cast<double>(state.iterations()) / 0.040 * 100.0;
}

} // namespace

BENCHMARK(FullRead)
    ->Arg(0)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(8)
    ->ReportAggregatesOnly(true);
BENCHMARK(IdleTick)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
