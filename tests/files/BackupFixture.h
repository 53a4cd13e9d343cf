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
        char pattern[] = "/tmp/brisko-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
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

    devicetest::FakeClock Clock;
    std::string Folder;
};

} // namespace filestest
