// A full backup and a full restore against the virtual pedal in this process, which answers at
// once: the time measured is the editor's own. The pedal's link needs at least 1 ms per report,
// so the counters give the reports of one run and the editor's time as a share of that floor.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "device/Backup.h"
#include "device/BriskoProcess.h"
#include "device/CHidDevice.h"
#include "device/DeviceAddressTable.h"
#include "editor/BackPageLink.h"
#include "editor/CBackPage.h"
#include "framework/CCBitmapCache.h"
#include "framework/CCBitmapDecipher.h"
#include "framework/CCDrawContext.h"
#include "framework/CCFramework.h"
#include "framework/CCPageManager.h"
#include "platform/Backend.h"
#include "platform/Window.h"
#include "platform/modal/ModalScript.h"
#include "simulator/InProcessPedal.h"
#include "tests/support/AttachedPage.h"
#include "tests/support/BufferedManager.h"

namespace {

namespace headless = platform::headless;

// The editor as the program has it: a page manager over a back buffer whose value changes go to
// the device model.
class BenchManager : public test_support::BufferedManager {
public:
    // Keeps a reference, so the process must outlive the manager.
    explicit BenchManager(BriskoProcess& process) : Model(process) {}
    // A value change whose Param1 is below MaxParameters ends here. Every other message, including
    // a change from a control numbered at or above that limit, goes on to the page manager.
    bool HandleMessage(CCMsg* message) override {
        if (message->Code == CCMSG_VALUE_CHANGED && message->Param1 < MaxParameters) {
            Model.SetParameter(message->Param1, message->Value);
            return true;
        }
        return CCPageManager::HandleMessage(message);
    }
    BriskoProcess& Model;
};

// One editor connected to one in-process pedal. Each benchmark builds its own, so the setup stays
// outside the measured loop.
struct Session {
    Session() {
        // Set before anything can load a bitmap, so that the page's pictures pass through it.
        SetBitmapHook(0, &DecipherBitmapBits);
        InitFramework();
        test_support::AttachToPageWindow(Manager, Process);
        Page = new CBackPage({0, 0, 640, 650}, CBackPage::BackgroundBitmapId, &Manager);
        Manager.AddChild(Page);
        // The process is given only a raw pointer to the link, which this session owns. The page
        // is attached before the device connects.
        Link = std::make_unique<BackPageLink>(Page, Process.Pedal());
        Process.AttachPage(Link.get());
        Pedal.Pedal().SetLogging(false);
        Process.OnDeviceConnected(Process.ScanForDevices());
        char pattern[] = "/tmp/brisko-bench-XXXXXX";
        Folder = mkdtemp(pattern) ? pattern : "/tmp";
    }
    // Runs while all members still exist: the page is detached before its link is destroyed. The
    // device registry and the bitmap hook are global, so they are cleared for the next session in
    // the same program.
    ~Session() {
        Process.DetachPage();
        Process.Link().Close();
        HidDeviceRegistry.clear();
        std::filesystem::remove_all(Folder);
        ExitFramework();
        SetBitmapHook(0, CCPixelLoadHook{nullptr});
    }
    void Backup() {
        // Drops answers the previous run left over, so this run starts from its own script.
        headless::ResetModalScript();
        headless::ScriptFileDialog({"all", 0, true, Folder});
        headless::ScriptMessageBox(platform::BoxAnswer::Yes); // replace the last run's file
        headless::ScriptMessageBox(platform::BoxAnswer::Ok);
        SaveAllBackup(Process);
    }

    platform::ScopedBackend Backend{platform::BackendKind::Headless};
    // The order of the members matters: the pedal is there before the process looks for devices,
    // and the manager needs a constructed process. Destruction goes the other way.
    simulator::InProcessPedal Pedal;
    BriskoProcess Process;
    BenchManager Manager{Process};
    // Held for the session's whole life, which is why Backup and the restore loop take no lock
    // themselves.
    CCAutoLock Held{Manager.Lock};
    CBackPage* Page = nullptr;
    std::unique_ptr<BackPageLink> Link;
    std::string Folder;
};

// Both totals cover all iterations. With 3 runs, 6000 reports and 0.3 s, a run has 2000 reports
// and takes 0.1 s against a floor of 2 s: a share of 5 %.
void Report(benchmark::State& state, std::uint64_t reports, double seconds) {
    const double perRun = static_cast<double>(reports) / static_cast<double>(state.iterations());
    state.counters["reports"] = perRun;
    // The editor's time above a link that takes 1 ms per report.
    state.counters["share_of_floor_%"] =
        100.0 * (seconds / static_cast<double>(state.iterations())) / (perRun * 0.001);
}

void FullBackup(benchmark::State& state) {
    Session session;
    GetBitmapCache()->SetKeepCached(true);
    std::uint64_t reports = 0;
    double seconds = 0;
    for (auto _ : state) {
        // The pedal's count already includes the reports of connecting, so only the difference is
        // added.
        const std::uint64_t before = session.Pedal.Pedal().ReportCount();
        const auto start = std::chrono::steady_clock::now();
        session.Backup();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        reports += session.Pedal.Pedal().ReportCount() - before;
    }
    // Checked once after the loop: it shows that some run wrote the file, not that each did.
    if (!std::filesystem::exists(session.Folder + "/all.brisko_all"))
        state.SkipWithError("no backup written");
    Report(state, reports, seconds);
}
BENCHMARK(FullBackup)->Unit(benchmark::kMillisecond)->Iterations(3);

void FullRestore(benchmark::State& state) {
    Session session;
    GetBitmapCache()->SetKeepCached(true);
    // Makes the file to restore, before any timing starts.
    session.Backup();
    const std::string path = session.Folder + "/all.brisko_all";
    std::uint64_t reports = 0;
    double seconds = 0;
    for (auto _ : state) {
        // Also clears the record of boxes shown, so the count after the loop is that of the last
        // run alone.
        headless::ResetModalScript();
        headless::ScriptMessageBox(platform::BoxAnswer::Yes);
        headless::ScriptMessageBox(platform::BoxAnswer::Yes);
        const std::uint64_t before = session.Pedal.Pedal().ReportCount();
        const auto start = std::chrono::steady_clock::now();
        LoadFile(session.Process, path);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        reports += session.Pedal.Pedal().ReportCount() - before;
    }
    // Two boxes are scripted and expected; any other number counts as a failure.
    if (headless::MessageBoxCalls().size() != 2)
        state.SkipWithError("the restore reported a failure");
    Report(state, reports, seconds);
}
BENCHMARK(FullRestore)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
