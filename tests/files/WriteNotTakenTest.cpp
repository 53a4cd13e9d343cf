// A write the pedal does not take during a restore or a preset file load, each at the report it
// strikes: the setting read back, so that the page shows what the pedal kept and the box names
// what it did not confirm; the presets after it sent whole; a pedal that only refused writes
// told as not confirming them, not as silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/Backup.h"
#include "device/DeviceAddressTable.h"
#include "model/ParameterIndex.h"
#include "platform/modal/ModalScript.h"
#include "tests/device/OpsFixture.h"
#include "tests/files/BackupFixture.h"
#include "tests/files/HookedEndpoint.h"

using namespace devicetest;
namespace headless = platform::headless;

namespace {

class WriteNotTaken : public filestest::BackupFixture {
protected:
    void SetUp() override {
        BackupFixture::SetUp();
        Connect();
    }
    // A setting's plain value on the pedal, by its row.
    void SetOnPedal(std::uint32_t index, std::int16_t value) {
        const DeviceAddressRow* row = FindDeviceAddressRow(index);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(Pedal().SetValueOnPedal(row->Command, row->A, row->B, row->Flag, 0, value));
    }
    std::int16_t OnPedal(std::uint32_t index) {
        const DeviceAddressRow* row = FindDeviceAddressRow(index);
        std::int16_t value = 0;
        EXPECT_TRUE(row && Pedal().GetValue(row->Command, row->A, row->B, row->Flag, 0, value));
        return value;
    }
    // The pedal behind a transport whose hooks see every report first.
    std::shared_ptr<filestest::HookedEndpoint> Hook() {
        auto endpoint = std::make_shared<filestest::HookedEndpoint>(Pedal());
        filestest::Rewire(Process, *Plugged, endpoint);
        EXPECT_TRUE(Process.Pedal().IsConnected());
        return endpoint;
    }
    // Whether an output report is the command packet of a write of the setting.
    static bool IsWriteOf(const std::uint8_t* packet, std::uint32_t index) {
        const DeviceAddressRow* row = FindDeviceAddressRow(index);
        return row &&
               filestest::IsWriteCommand(packet, wire::CategoryPreset, row->Command, row->A) &&
               packet[wire::AddressOffset + 1] == row->B;
    }
    // Whether an output report is the command packet of a read of the setting.
    static bool IsReadOf(const std::uint8_t* packet, std::uint32_t index) {
        const DeviceAddressRow* row = FindDeviceAddressRow(index);
        return row && IsCommandPacket(packet) &&
               packet[wire::DirectionOffset] == wire::DirectionRead &&
               packet[wire::CategoryOffset] == wire::CategoryPreset &&
               packet[wire::CommandOffset] == row->Command &&
               packet[wire::AddressOffset] == row->A && packet[wire::AddressOffset + 1] == row->B;
    }
    // The first write of the setting once armed says so fails in every attempt, and so does the
    // read of it that asks the pedal next what it kept: the pedal refusing its reports for a
    // moment. Whether both struck.
    std::function<bool()> RefuseWriteAndReadBack(filestest::HookedEndpoint& endpoint,
                                                 std::uint32_t index, std::function<bool()> armed) {
        auto struck = std::make_shared<int>(0);
        endpoint.BeforeOutput = [this, index, armed, struck](const std::uint8_t* packet) {
            if ((*struck == 0 && IsWriteOf(packet, index) && armed()) ||
                (*struck == 1 && IsReadOf(packet, index))) {
                ++*struck;
                Pedal().FailOutputReports(DeviceCommandAttempts);
            }
        };
        return [struck] { return *struck == 2; };
    }
    // Loads the file with a fresh script (Yes to a backup's two questions): what it told.
    std::vector<std::string> LoadTold(const std::string& path) {
        headless::ResetModalScript();
        Load(path);
        std::vector<std::string> texts = BoxTexts();
        if (path.ends_with(".brisko_all"))
            texts.erase(texts.begin(), texts.begin() + std::min<std::size_t>(2, texts.size()));
        return texts;
    }
    // The pedal's edit buffer stored into a user slot, under a name padded as the pedal takes it.
    void Store(std::uint8_t slot, const char* name) {
        char text[21] = {};
        std::snprintf(text, sizeof text, "%s", name);
        ASSERT_TRUE(Process.StorePreset(slot, "TST", text));
        ASSERT_TRUE(Process.WaitDeviceDone());
        // The polls take the pedal's word that it is no longer edited.
        Ticks(2);
    }
    std::string Exported(const char* name) {
        headless::ScriptFileDialog({name, 0, true, Folder});
        ExportPreset(Process);
        return Folder + "/" + name + ".brisko";
    }
};

std::string UnconfirmedBox(const std::string& what) {
    std::string text = backuptext::DeviceError;
    text += backuptext::NotConfirmed;
    text += what;
    text += backuptext::NotConfirmedAdvice;
    return text;
}

std::string Formatted(const char* text, const std::string& path) {
    char told[512];
    std::snprintf(told, sizeof told, text, path.c_str());
    return told;
}

} // namespace

// The LFO's trapezoid rise, raised so far that its fall moves down with it (the two make at most
// 100), and the write of that moved fall fails in every attempt. The file's own fall is the
// moved value, so nothing sends it again: the fall is read back, the page shows what the pedal
// kept, and the box says the load, or the slot, did not come through. In a restore the block
// goes where its values are sent where they differ: after a slot the pedal confirmed.
TEST_F(WriteNotTaken, AFailedWriteOfALinkedSettingIsReadBackAndTold) {
    const auto putOnPedal = [&](std::int16_t rise, std::int16_t fall) {
        SetOnPedal(Param::Lfo1TrapezoidFall, fall);
        SetOnPedal(Param::Lfo1TrapezoidRise, rise);
        Ticks(3);
    };
    putOnPedal(70, 30);
    const std::string preset = Exported("steep");
    Store(1, "Steep");
    putOnPedal(20, 50);
    Store(0, "Gentle");
    const std::string backup = SaveBackup();
    ASSERT_TRUE(std::filesystem::exists(backup));
    Store(1, "Other");

    struct Case {
        const char* Name;
        std::string Path;
        std::string Told;
    };
    const Case cases[] = {
        {"a preset file", preset, Formatted(backuptext::PresetLoadIncomplete, preset)},
        {"a restore", backup, UnconfirmedBox("user preset P01")},
    };
    auto endpoint = Hook();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        putOnPedal(20, 50);
        ASSERT_EQ(Control(Param::Lfo1TrapezoidFall)->Value, 50);
        bool struck = false;
        endpoint->BeforeOutput = [&](const std::uint8_t* packet) {
            // The fall the rise of 70 moves.
            if (!struck && IsWriteOf(packet, Param::Lfo1TrapezoidFall) &&
                Control(Param::Lfo1TrapezoidRise)->Value == 70) {
                struck = true;
                Pedal().FailOutputReports(DeviceCommandAttempts);
            }
        };
        EXPECT_EQ(LoadTold(c.Path), std::vector<std::string>{c.Told});
        endpoint->BeforeOutput = nullptr;
        ASSERT_TRUE(struck);
        Ticks(5);
        // The fall the pedal kept, in its edit buffer or in the slot the restore put it back on.
        // (Its rise of 70 with it makes more than 100, which the page cannot show: the page
        // moves the rise it shows, as it does on any read.)
        EXPECT_EQ(OnPedal(Param::Lfo1TrapezoidFall), 50);
        EXPECT_EQ(Control(Param::Lfo1TrapezoidFall)->Value, 50);
    }
}

// The status reads of the wait for slot 5's store lose their command reports in every attempt,
// once as they come and once after the machine stalled past the silence bound in them: the
// pedal counts as gone or silent, though it refused only writes and answers every read. It is
// probed, answers, and is given the slot once more: the restore is whole and told as such, not
// as a pedal that stopped answering.
TEST_F(WriteNotTaken, ARestoreWhoseWritesAloneWereRefusedProbesThePedalAndGoesOn) {
    Store(5, "Five");
    const std::string path = SaveBackup();
    const std::vector<simulator::Preset> backedUp = UserPresets();
    SetOnPedal(Param::GateThreshold, -17);
    Store(5, "Changed");

    struct Case {
        const char* Name;
        std::uint32_t StallMs; // the machine's stall in the first refused report
        int Refused;           // reports: each attempt's, and after a silence no more are made
    };
    const Case cases[] = {
        {"refused at once", 0, DeviceCommandAttempts},
        {"refused past the silence bound", CHidDevice::SilenceLimitMs + 1, 1},
    };
    auto endpoint = Hook();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        bool armed = false, struck = false;
        endpoint->BeforeOutput = [&](const std::uint8_t* packet) {
            if (filestest::IsWriteCommand(packet, wire::CategoryPreset,
                                          wire::DeviceCommand::StorePreset, 1) &&
                packet[wire::AddressOffset + 1] == 5)
                armed = true;
            if (armed && !struck && IsCommandPacket(packet) &&
                packet[wire::DirectionOffset] == wire::DirectionRead &&
                packet[wire::CommandOffset] == wire::DeviceCommand::GetStatus) {
                struck = true;
                Clock.Now += c.StallMs;
                Pedal().FailOutputReports(c.Refused);
            }
        };
        EXPECT_EQ(LoadTold(path), std::vector<std::string>{});
        endpoint->BeforeOutput = nullptr;
        ASSERT_TRUE(struck);
        for (int k = 0; k < 100; ++k)
            EXPECT_TRUE(filestest::SameContent(Pedal().UserPreset(k),
                                               backedUp[static_cast<std::size_t>(k)]))
                << "slot " << k;
        Ticks(20);
        EXPECT_EQ(BoxTexts().size(), 2u) << BoxTexts().back();
        EXPECT_TRUE(Process.Link().IsAnswering());
        Store(5, "Changed");
    }
}

// A write to the edit buffer fails while block 10 is applied, and so does the read that asks
// the pedal what it kept: its control shows the file's value, which the pedal does not hold. So
// the next presets are sent whole, and block 11, of the same value, is stored as the backup has
// it; slot 10, stored without that value, is named.
TEST_F(WriteNotTaken, AFailedValueWriteNotReadBackSendsTheNextPresetsWhole) {
    SetOnPedal(Param::GateAmount, 37);
    Store(10, "Ten");
    Store(11, "Eleven");
    const std::string path = SaveBackup();
    const std::vector<simulator::Preset> backedUp = UserPresets();
    SetOnPedal(Param::GateAmount, -30);
    Store(10, "Changed");
    Store(11, "Changed");

    auto endpoint = Hook();
    // The gate amount of block 10: the first of its writes after slot 9 was asked for.
    bool armed = false;
    const auto struck = RefuseWriteAndReadBack(*endpoint, Param::GateAmount, [&] { return armed; });
    const auto refuse = endpoint->BeforeOutput;
    endpoint->BeforeOutput = [&](const std::uint8_t* packet) {
        if (IsCommandPacket(packet) && packet[wire::DirectionOffset] == wire::DirectionRead &&
            packet[wire::CommandOffset] == wire::DeviceCommand::IsUserSlotUsed &&
            packet[wire::AddressOffset] == 9)
            armed = true;
        refuse(packet);
    };
    EXPECT_EQ(LoadTold(path), std::vector<std::string>{UnconfirmedBox("user preset P10")});
    ASSERT_TRUE(struck());
    EXPECT_FALSE(filestest::SameContent(Pedal().UserPreset(10), backedUp[10]));
    EXPECT_TRUE(filestest::SameContent(Pedal().UserPreset(11), backedUp[11]));
}

// A global setting's write fails in every attempt, and so does the read that asks the pedal
// what it kept: the restore names the global settings and reads the setting again at its end,
// so that the page shows what the pedal kept, not the file's value.
TEST_F(WriteNotTaken, AFailedGlobalWriteNotReadBackIsReadAtTheRestoresEnd) {
    SetOnPedal(Param::OutputLevel, 40);
    Ticks(2);
    const std::string path = SaveBackup();
    SetOnPedal(Param::OutputLevel, 39);
    Ticks(2);
    ASSERT_EQ(Control(Param::OutputLevel)->Value, 39);

    auto endpoint = Hook();
    const auto struck = RefuseWriteAndReadBack(*endpoint, Param::OutputLevel, [] { return true; });
    EXPECT_EQ(LoadTold(path), std::vector<std::string>{UnconfirmedBox("the global settings")});
    ASSERT_TRUE(struck());
    ASSERT_EQ(OnPedal(Param::OutputLevel), 39);
    Ticks(5);
    EXPECT_EQ(Control(Param::OutputLevel)->Value, 39);
    EXPECT_EQ(Model(Param::OutputLevel), 39.0f);
}
