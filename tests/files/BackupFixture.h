#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "device/Backup.h"
#include "platform/modal/ModalScript.h"
#include "tests/device/OpsFixture.h"
#include "tests/files/HookedEndpoint.h"

namespace filestest {

// Two user presets alike: both empty, or the same tag, name and content.
inline bool SameContent(const simulator::Preset& a, const simulator::Preset& b) {
    return a.Used == b.Used && (!a.Used || (a.Tag == b.Tag && a.Name == b.Name &&
                                            std::memcmp(&a.Content, &b.Content,
                                                        sizeof a.Content) == 0));
}

// The main page over an in-process pedal, with a folder of its own for the files and a clock
// that moves only when the code waits.
class BackupFixture : public devicetest::OpsTest {
protected:
    void SetUp() override {
        OpsTest::SetUp();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brisko-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Folder = pattern;
    }
    void TearDown() override {
        std::filesystem::remove_all(Folder);
        OpsTest::TearDown();
    }

    // Saves a backup under name in the folder, answering the dialog and the info box.
    std::string SaveBackup(const std::string& name = "all") {
        platform::headless::ScriptFileDialog({name, 0, true, Folder});
        platform::headless::ScriptMessageBox(platform::BoxAnswer::Ok);
        SaveAllBackup(Process);
        return Folder + "/" + name + ".brisko_all";
    }
    // Loads a file, answering Yes to both questions of a backup (No to the first unless yes).
    void Load(const std::string& path, bool yes = true) {
        platform::headless::ScriptMessageBox(yes ? platform::BoxAnswer::Yes
                                                 : platform::BoxAnswer::No);
        platform::headless::ScriptMessageBox(platform::BoxAnswer::Yes);
        LoadFile(Process, path);
    }
    void Ticks(int count) {
        for (int i = 0; i < count; ++i)
            Process.OnDeviceTimer();
    }
    std::vector<simulator::Preset> UserPresets() {
        std::vector<simulator::Preset> presets;
        for (int i = 0; i < 100; ++i)
            presets.push_back(Pedal().UserPreset(i));
        return presets;
    }
    // Stores the pedal's edit buffer, with its gate amount changed, into a user slot.
    void StoreChanged(std::uint8_t slot, std::int16_t gateAmount, const char* name) {
        ASSERT_TRUE(
            Pedal().SetValueOnPedal(wire::DeviceCommand::ModuleParameter, 0, 0, 0, 0, gateAmount));
        char tag[3] = {'C', 'H', 'G'};
        char text[21] = {};
        std::memcpy(text, name, std::min<std::size_t>(std::strlen(name), 20));
        ASSERT_TRUE(Process.StorePreset(slot, tag, text));
        ASSERT_TRUE(Process.WaitDeviceDone());
    }

    // A pedal unplugged by a fault plugged in again behind the hooked transport, and found.
    void PlugInAgain(std::shared_ptr<HookedEndpoint> endpoint) {
        Process.OnDeviceConnected(Process.ScanForDevices());
        Plugged->Plug();
        platform::DetachHidEndpoint(Plugged->Path());
        Rewire(Process, *Plugged, std::move(endpoint));
    }

    devicetest::FakeClock Clock;
    std::string Folder;
};

// One fault of the pedal, set off at a chosen report of an operation: a write that fails in all
// its attempts; replies lost, garbled or cut short in all the attempts of a read; a store
// refused; the pedal unplugged.
struct ReportFault {
    const char* Name;
    void (*Strike)(simulator::VirtualPedal& pedal);
};
inline constexpr ReportFault ReportFaults[] = {
    {"a write fails",
     [](simulator::VirtualPedal& p) { p.FailOutputReports(DeviceCommandAttempts); }},
    {"replies lost", [](simulator::VirtualPedal& p) { p.LoseReplies(DeviceCommandAttempts); }},
    {"replies garbled", [](simulator::VirtualPedal& p) { p.GarbleReplies(DeviceCommandAttempts); }},
    {"replies cut short",
     [](simulator::VirtualPedal& p) { p.ShortReplies(DeviceCommandAttempts); }},
    {"a store refused", [](simulator::VirtualPedal& p) { p.RefuseStores(1); }},
    {"unplugged", [](simulator::VirtualPedal& p) { p.DisconnectAfterReports(1); }},
};

// The reports of an operation counted through a hooked transport, with a fault set off at one
// of them; what of it an operation left unused is taken back by Clear.
class FaultAtReport {
public:
    FaultAtReport(HookedEndpoint& endpoint, simulator::VirtualPedal& pedal) : Pedal(pedal) {
        endpoint.BeforeOutput = [this](const std::uint8_t*) { Count(); };
        endpoint.BeforeInput = [this] { Count(); };
    }
    // The next operation strikes fault at its report k (none: it only counts).
    void Arm(const ReportFault* fault = nullptr, int k = -1) {
        Reports = 0;
        Fault = fault;
        At = k;
    }
    int Reports = 0;
    void Clear() {
        Arm();
        Pedal.FailOutputReports(0);
        Pedal.LoseReplies(0);
        Pedal.GarbleReplies(0);
        Pedal.ShortReplies(0);
        Pedal.RefuseStores(0);
    }

private:
    void Count() {
        if (++Reports == At && Fault)
            Fault->Strike(Pedal);
    }
    simulator::VirtualPedal& Pedal;
    const ReportFault* Fault = nullptr;
    int At = -1;
};

} // namespace filestest
