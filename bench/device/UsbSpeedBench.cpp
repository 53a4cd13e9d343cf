// The editor's operations at USB speed: the start to the page, a preset chosen in the editor,
// a full backup and its restore, each on a pedal with a few used user presets and on a full
// one, with every report of the virtual pedal held for the latency given (1000 us unless the
// first argument says otherwise). For each: its time, its reports, the reads that asked again
// for what the pedal had told, the time slept in fixed waits, and its floor (the reports the
// protocol cannot avoid for the same end state, times the latency, and the 5 ms of each
// completion wait) with the ratio. A sleep of the latency takes longer than asked, more so on a
// busy machine: the floor is also given at the time a report was seen to take, measured on
// 200 status reads before the operations.
//   unshare -n build/bench/device/usb_speed_bench [latency-us]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/PageEditor.h"
#include "device/Backup.h"
#include "device/DeviceClock.h"
#include "device/PresetFile.h"
#include "framework/controls/CControl.h"
#include "model/ParameterIndex.h"
#include "platform/modal/ModalScript.h"
#include "simulator/InProcessPedal.h"
#include "tests/support/ReportFloor.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace headless = platform::headless;

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The waits of the editor in real time, with the time they slept added up.
class SleepCounter final : public DeviceClock {
public:
    SleepCounter() { SetDeviceClock(this); }
    ~SleepCounter() override { SetDeviceClock(nullptr); }
    std::uint32_t NowMs() override {
        return static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
                .count());
    }
    void SleepMs(std::uint32_t ms) override {
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        Slept += Clock::now() - start;
    }
    Clock::duration Slept{};
};

// The main page over an in-process pedal.
struct Editor : bench_support::PageEditor {
    explicit Editor(simulator::PedalConfig config) : Plugged(config) {
        Plugged.Pedal().SetLogging(false);
        Plugged.Pedal().HoldMeters(true);
    }
    ~Editor() { LetGoOfPedal(); }
    simulator::VirtualPedal& Pedal() { return Plugged.Pedal(); }

    simulator::InProcessPedal Plugged;
};

struct Figures {
    double Ms = 0;
    std::uint64_t Reports = 0;
    std::uint64_t Repeated = 0;
    double SleptMs = 0;
    reportfloor::Floor Floor;
};

// One operation timed and counted from a reset of the pedal's counts.
template <typename Run> Figures Measure(Editor& editor, SleepCounter& sleeps, Run run) {
    editor.Pedal().ResetCounts();
    const Clock::duration slept = sleeps.Slept;
    const auto start = Clock::now();
    run();
    Figures figures;
    figures.Ms = Milliseconds(Clock::now() - start);
    const simulator::TrafficCounts counts = editor.Pedal().Counts();
    figures.Reports = counts.Reports;
    figures.Repeated = counts.RepeatedReads;
    figures.SleptMs = Milliseconds(sleeps.Slept - slept);
    return figures;
}

// A preset chosen in the selector, then the device ticks every 40 ms (the first half a tick
// after the choice) until a tick reads nothing but the status: the time and the reports up to
// the end of the last tick that still read something.
Figures PresetChange(Editor& editor, std::uint32_t preset) {
    constexpr auto Tick = std::chrono::milliseconds(40);
    editor.Pedal().ResetCounts();
    const auto start = Clock::now();
    {
        CCAutoLock held(editor.Manager->Lock);
        CControl* selector = editor.Process.Controls().GetControlForParam(Param::CurrentPreset);
        selector->SetValue(static_cast<std::int32_t>(preset), {.Notify = true, .Redraw = true});
    }
    Figures figures;
    figures.Ms = Milliseconds(Clock::now() - start);
    figures.Reports = editor.Pedal().Counts().Reports;
    figures.Repeated = editor.Pedal().Counts().RepeatedReads;
    auto next = start + Tick / 2;
    for (int ticks = 0; ticks < 10; ++ticks) {
        std::this_thread::sleep_until(next);
        next += Tick;
        const std::uint64_t before = editor.Pedal().Counts().Reports;
        {
            CCAutoLock held(editor.Manager->Lock);
            editor.Process.OnDeviceTimer();
        }
        const simulator::TrafficCounts counts = editor.Pedal().Counts();
        if (counts.Reports - before <= 2)
            break;
        figures.Ms = Milliseconds(Clock::now() - start);
        figures.Reports = counts.Reports;
        figures.Repeated = counts.RepeatedReads;
    }
    return figures;
}

// The floor in milliseconds at a given time a report.
double FloorMs(const reportfloor::Floor& floor, double reportMs) {
    return static_cast<double>(floor.Reports()) * reportMs +
           static_cast<double>(floor.Waits * reportfloor::CompletionSleepMs);
}

void Print(const char* operation, const char* pedal, const Figures& f, double latencyUs,
           double seenReportMs) {
    const double floorMs = FloorMs(f.Floor, latencyUs / 1000.0);
    const double seenFloorMs = FloorMs(f.Floor, seenReportMs);
    const auto floorReports = f.Floor.Reports();
    std::printf("| %-14s | %-6s | %9.1f | %7llu | %8llu | %8.1f | %7llu | %9.1f | %5.2f | %9.1f "
                "| %5.2f | %5.2f |\n",
                operation, pedal, f.Ms, static_cast<unsigned long long>(f.Reports),
                static_cast<unsigned long long>(f.Repeated), f.SleptMs,
                static_cast<unsigned long long>(floorReports), floorMs,
                floorMs > 0 ? f.Ms / floorMs : 0.0, seenFloorMs,
                seenFloorMs > 0 ? f.Ms / seenFloorMs : 0.0,
                floorReports ? static_cast<double>(f.Reports) / static_cast<double>(floorReports)
                             : 0.0);
}

// What a report takes here at this latency: 100 status reads, timed.
double SeenReportMs(Editor& editor) {
    CCAutoLock held(editor.Manager->Lock);
    const auto start = Clock::now();
    for (int i = 0; i < 100; ++i) {
        DeviceStatusReport status;
        editor.Process.ReadStatus(status);
    }
    return Milliseconds(Clock::now() - start) / 200.0;
}

void RunPedal(const char* name, simulator::PedalConfig config, const std::string& folder) {
    const double latency = config.LatencyUs;
    SleepCounter sleeps;
    Editor editor(config);
    const reportfloor::PedalShape shape = reportfloor::ShapeOf(editor.Pedal(), config);

    Figures start = Measure(editor, sleeps, [&] {
        CCAutoLock held(editor.Manager->Lock);
        editor.Process.OnDeviceConnected(editor.Process.ScanForDevices());
    });
    start.Floor = reportfloor::Start(shape);
    const double seen = SeenReportMs(editor);
    std::printf("| %-14s | %-6s | a report takes %.3f ms here\n", "", name, seen);
    Print("start", name, start, latency, seen);
    {
        CCAutoLock held(editor.Manager->Lock);
        editor.Process.Poll().SkipFirmwareCheck();
        editor.Process.OnDeviceTimer();
    }

    // Five changes between two user presets; the middle one by time is shown.
    std::vector<Figures> changes;
    for (int k = 0; k < 5; ++k)
        changes.push_back(PresetChange(editor, k % 2 == 0 ? 101 : 100));
    std::sort(changes.begin(), changes.end(),
              [](const Figures& a, const Figures& b) { return a.Ms < b.Ms; });
    Figures change = changes[changes.size() / 2];
    change.Floor = reportfloor::PresetChange();
    Print("preset change", name, change, latency, seen);

    const std::string path = folder + "/" + name + ".brisko_all";
    Figures backup = Measure(editor, sleeps, [&] {
        CCAutoLock held(editor.Manager->Lock);
        headless::ScriptFileDialog({std::string(name), 0, true, folder});
        headless::ScriptMessageBox(platform::BoxAnswer::Ok);
        SaveAllBackup(editor.Process);
    });
    backup.Floor = reportfloor::Backup(shape);
    Print("full backup", name, backup, latency, seen);

    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    PresetFileReader reader(bytes);
    PresetFileHeader header;
    BackupContents contents;
    bool newer = false;
    if (!ReadFileHeader(reader, header) || !ParseBackup(reader, newer, contents)) {
        std::printf("| %-14s | %-6s | no backup file was written\n", "full restore", name);
        return;
    }
    bool used[100] = {};
    for (int k = 0; k < 100; ++k)
        used[k] = editor.Pedal().UserPreset(k).Used;
    Figures restore = Measure(editor, sleeps, [&] {
        CCAutoLock held(editor.Manager->Lock);
        headless::ScriptMessageBox(platform::BoxAnswer::Yes);
        headless::ScriptMessageBox(platform::BoxAnswer::Yes);
        LoadFile(editor.Process, path);
    });
    restore.Floor = reportfloor::Restore(contents, shape, used);
    Print("full restore", name, restore, latency, seen);
    headless::ResetModalScript();
}

} // namespace

int main(int argc, char** argv) {
    const std::uint32_t latency =
        argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1000;
    char pattern[] = "/tmp/brisko-usb-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    std::printf("latency %u us a report; floor = reports the protocol needs x latency\n\n",
                latency);
    std::printf("| %-14s | %-6s | %9s | %7s | %8s | %8s | %7s | %9s | %5s | %9s | %5s | %5s |\n",
                "operation", "pedal", "time ms", "reports", "repeated", "slept ms", "floor",
                "floor ms", "ratio", "seen ms", "ratio", "count");
    std::printf("|----------------|--------|-----------|---------|----------|----------|---------|"
                "-----------|-------|-----------|-------|-------|\n");
    simulator::PedalConfig sparse;
    sparse.LatencyUs = latency;
    RunPedal("sparse", sparse, pattern);
    simulator::PedalConfig full;
    full.LatencyUs = latency;
    full.FactoryPresetCount = 100;
    full.UsedUserPresets = 100;
    full.FullSetlists = true;
    RunPedal("full", full, pattern);
    std::filesystem::remove_all(pattern);
    return 0;
}
