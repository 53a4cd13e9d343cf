// What a restore leaves behind when the pedal refuses or loses part of it: the menus and the
// page show what the pedal holds, the message names what the pedal did not confirm, a restore
// that retries mended is told as the success it is, and the counts told when the pedal goes
// away count only what was done.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "device/Backup.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "model/ParameterIndex.h"
#include "platform/modal/ModalScript.h"
#include "tests/device/OpsFixture.h"
#include "tests/files/BackupFixture.h"
#include "tests/files/FilesFixture.h"
#include "tests/files/HookedEndpoint.h"
#include "tests/support/FaultTableStride.h"

using namespace devicetest;
using filestest::FileBytes;
using filestest::HookedEndpoint;
using filestest::IsWriteCommand;
using filestest::SameContent;
namespace headless = platform::headless;

namespace {

bool IsStatusRead(const std::uint8_t* packet) {
    return IsCommandPacket(packet) && packet[wire::DirectionOffset] == wire::DirectionRead &&
           packet[wire::CategoryOffset] == wire::CategoryDevice &&
           packet[wire::CommandOffset] == wire::DeviceCommand::GetStatus;
}

class RestoreOutcome : public filestest::BackupFixture {
protected:
    void SetUp() override {
        BackupFixture::SetUp();
        Connect();
    }

    // Loads a backup with a fresh script: what it tells follows its two questions.
    void Restore(const std::string& path) {
        headless::ResetModalScript();
        Load(path);
    }
    // What the restore said after its two questions.
    std::vector<std::string> Told() {
        std::vector<std::string> texts = BoxTexts();
        texts.erase(texts.begin(), texts.begin() + std::min<std::size_t>(2, texts.size()));
        return texts;
    }
    void Delete(std::uint8_t slot) {
        Process.DeleteUserPreset(slot);
        ASSERT_TRUE(Process.WaitDeviceDone());
    }
    // The pedal behind a transport whose hooks see every report first.
    std::shared_ptr<HookedEndpoint> Hook() {
        auto endpoint = std::make_shared<HookedEndpoint>(Pedal());
        filestest::Rewire(Process, *Plugged, endpoint);
        EXPECT_TRUE(Process.Pedal().IsConnected());
        return endpoint;
    }
    // The preset selector lists exactly the user slots the pedal holds, each by its number, tag
    // and name.
    void ExpectMenuIsThePedals() {
        CCMenuSelectorEx* menu = Menu(Param::CurrentPreset);
        ASSERT_NE(menu, nullptr);
        for (int k = 0; k < 100; ++k) {
            SCOPED_TRACE(k);
            const simulator::Preset preset = Pedal().UserPreset(k);
            const MenuItem* item = menu->FindItem(100 + static_cast<std::uint32_t>(k));
            ASSERT_EQ(item != nullptr, preset.Used);
            if (!item)
                continue;
            char label[64];
            std::snprintf(label, sizeof label, "%02d: %s | %s", k, preset.Tag.c_str(),
                          preset.Name.c_str());
            EXPECT_EQ(item->Label, label);
        }
    }
};

std::string Unconfirmed(const std::string& what) {
    return std::string(backuptext::DeviceError) + "\n\nNot confirmed by the Brisko: " + what +
           ". Load the backup again to restore them.";
}

} // namespace

// The pedal refuses every store (its completion says failed, nothing is stored): the menus list
// what its slots hold, not what was asked to be stored, and the message names the slots.
TEST_F(RestoreOutcome, RefusedStoresLeaveTheMenusAsThePedalHoldsThemAndAreNamed) {
    StoreChanged(30, 12, "Thirty");
    const std::string path = SaveBackup();
    Delete(30);
    Delete(1);
    Ticks(2);
    ASSERT_EQ(Menu(Param::CurrentPreset)->FindItem(130), nullptr);

    Pedal().RefuseStores(1000);
    Restore(path);
    EXPECT_FALSE(Pedal().UserPreset(30).Used);
    EXPECT_EQ(Told(), std::vector<std::string>{Unconfirmed("user presets P00 to P02, P30")});
    ExpectMenuIsThePedals();
    Ticks(5);
    ExpectMenuIsThePedals();
}

// One store refused among confirmed ones: only that slot is named, and the menus list what the
// slot still holds, not what the backup asked to store there.
TEST_F(RestoreOutcome, OneRefusedStoreNamesThatSlotOnly) {
    StoreChanged(30, 12, "Thirty");
    const std::string path = SaveBackup();
    StoreChanged(30, -12, "Other");
    auto endpoint = Hook();
    bool struck = false;
    endpoint->BeforeOutput = [&](const std::uint8_t* packet) {
        if (!struck && IsWriteCommand(packet, wire::CategoryPreset,
                                      wire::DeviceCommand::StorePreset, 1) &&
            packet[wire::AddressOffset + 1] == 30) {
            struck = true;
            Pedal().RefuseStores(1);
        }
    };
    Restore(path);
    ASSERT_TRUE(struck);
    EXPECT_EQ(Told(), std::vector<std::string>{Unconfirmed("user preset P30")});
    EXPECT_EQ(Pedal().UserPreset(30).Name, "Other");
    ExpectMenuIsThePedals();
}

// A global setting's write fails in all three attempts: the control that took the file's value
// is read back, and the page shows what the pedal holds.
TEST_F(RestoreOutcome, AFailedGlobalWriteLeavesThePageShowingThePedal) {
    ASSERT_TRUE(Pedal().SetValueOnPedal(wire::DeviceCommand::GlobalParameter, 0, 0, 0, 0, 40));
    Ticks(2);
    const std::string path = SaveBackup();
    ASSERT_TRUE(Pedal().SetValueOnPedal(wire::DeviceCommand::GlobalParameter, 0, 0, 0, 0, 39));
    Ticks(2);
    ASSERT_EQ(Control(Param::OutputLevel)->Value, 39);

    auto endpoint = Hook();
    bool struck = false;
    endpoint->BeforeOutput = [&](const std::uint8_t* packet) {
        if (!struck && IsWriteCommand(packet, wire::CategoryPreset,
                                      wire::DeviceCommand::GlobalParameter, 0)) {
            struck = true;
            Pedal().FailOutputReports(3);
        }
    };
    Restore(path);
    ASSERT_TRUE(struck);
    std::int16_t held = 0;
    ASSERT_TRUE(Pedal().GetValue(wire::DeviceCommand::GlobalParameter, 0, 0, 0, 0, held));
    ASSERT_EQ(held, 39);
    EXPECT_EQ(Told(), std::vector<std::string>{Unconfirmed("the global settings")});
    Ticks(5);
    EXPECT_EQ(Control(Param::OutputLevel)->Value, 39);
    EXPECT_EQ(Model(Param::OutputLevel), 39.0f);
}

// The write that switches the mode off before the stores fails in all three attempts: the
// restore is made whole, and since the mode changes nothing that is restored, nothing is told.
TEST_F(RestoreOutcome, AFailedModeSwitchIsNoDeviceError) {
    const std::string path = SaveBackup();
    const std::vector<simulator::Preset> backedUp = UserPresets();
    Pedal().SetModeOnPedal(true);
    Ticks(2);

    auto endpoint = Hook();
    bool struck = false;
    endpoint->BeforeOutput = [&](const std::uint8_t* packet) {
        if (!struck && IsWriteCommand(packet, wire::CategoryPreset, wire::DeviceCommand::SetMode)) {
            struck = true;
            Pedal().FailOutputReports(3);
        }
    };
    Restore(path);
    ASSERT_TRUE(struck);
    EXPECT_EQ(Told(), std::vector<std::string>{});
    for (int k = 0; k < 100; ++k)
        EXPECT_TRUE(SameContent(Pedal().UserPreset(k), backedUp[static_cast<std::size_t>(k)])) << k;
    // Put back as it was at the start.
    EXPECT_TRUE(Pedal().Mode());
    ExpectMenuIsThePedals();
}

// The question whether slot 30 holds a preset, which the backup has empty, gets no sound reply in
// any attempt, asked twice: the slot keeps what it holds, the message names it, and the menus list
// it as the pedal holds it.
TEST_F(RestoreOutcome, ASlotWhoseUseCouldNotBeReadIsNamedAndListedAsThePedalHoldsIt) {
    const std::string path = SaveBackup();
    const struct {
        const char* Name;
        int Fault; // 0 garbled, 1 cut short, 2 lost
    } cases[] = {{"garbled", 0}, {"cut short", 1}, {"lost", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        StoreChanged(30, 12, "Thirty");
        Ticks(2);
        auto endpoint = Hook();
        bool struck = false;
        endpoint->BeforeOutput = [&](const std::uint8_t* packet) {
            if (!struck && IsCommandPacket(packet) &&
                packet[wire::DirectionOffset] == wire::DirectionRead &&
                packet[wire::CommandOffset] == wire::DeviceCommand::IsUserSlotUsed &&
                packet[wire::AddressOffset] == 30) {
                struck = true;
                // Every attempt of the question and of the one asked again.
                if (c.Fault == 2)
                    Pedal().LoseReplies(2 * DeviceCommandAttempts);
                else
                    Pedal().FaultRepliesTo(wire::CategoryPreset,
                                           wire::DeviceCommand::IsUserSlotUsed,
                                           2 * DeviceCommandAttempts, c.Fault == 1);
            }
        };
        Restore(path);
        ASSERT_TRUE(struck);
        EXPECT_TRUE(Pedal().UserPreset(30).Used);
        EXPECT_EQ(Told(), std::vector<std::string>{Unconfirmed("user preset P30")});
        ExpectMenuIsThePedals();
        Ticks(5);
        ExpectMenuIsThePedals();
        endpoint->BeforeOutput = nullptr;
    }
}

// A write to the edit buffer fails while block 10 is applied: its control shows a value the
// pedal does not hold, so block 11, which has the same value, is sent whole and stored right.
// Slot 10, stored without that value, is named.
TEST_F(RestoreOutcome, AFailedEditBufferWriteSendsTheNextPresetsWhole) {
    StoreChanged(10, 37, "Ten");
    StoreChanged(11, 37, "Eleven");
    const std::string path = SaveBackup();
    const std::vector<simulator::Preset> backedUp = UserPresets();
    StoreChanged(10, -30, "Changed");
    StoreChanged(11, -30, "Changed");

    auto endpoint = Hook();
    bool armed = false, struck = false;
    endpoint->BeforeOutput = [&](const std::uint8_t* packet) {
        // The gate amount of block 10: the first of its writes after slot 2 was stored.
        if (IsWriteCommand(packet, wire::CategoryPreset, wire::DeviceCommand::StorePreset, 1) &&
            packet[wire::AddressOffset + 1] == 2)
            armed = true;
        if (armed && !struck &&
            IsWriteCommand(packet, wire::CategoryPreset, wire::DeviceCommand::ModuleParameter, 0) &&
            packet[wire::AddressOffset + 1] == 0 && packet[wire::AddressOffset + 2] == 0) {
            struck = true;
            Pedal().FailOutputReports(3);
        }
    };
    Restore(path);
    ASSERT_TRUE(struck);
    EXPECT_FALSE(SameContent(Pedal().UserPreset(10), backedUp[10]));
    EXPECT_TRUE(SameContent(Pedal().UserPreset(11), backedUp[11]));
    EXPECT_EQ(Told(), std::vector<std::string>{Unconfirmed("user preset P10")});
}

// Replies lost on a flaky cable, the pedal's done among them, are mended by retries: nothing bad
// is told of the restore, the pedal holds the backup, and a backup made afterwards on the same
// cable is the same file.
TEST_F(RestoreOutcome, AFlakyCableMendedByRetriesIsToldAsASuccess) {
    StoreChanged(10, 17, "Ten");
    // Both backups are made on the same preset: the file holds the edit buffer's preset MIDI.
    const auto onPreset5 = [this] {
        ASSERT_TRUE(Pedal().SelectPresetOnPedal(5));
        Process.SyncFromDevice(false);
    };
    onPreset5();
    const std::string path = SaveBackup();
    const std::vector<std::uint8_t> file = FileBytes(path);
    const std::vector<simulator::Preset> backedUp = UserPresets();

    // The reply lost: every 2000th report (2 s at a millisecond a report), or the first status
    // read after a command: the first store to each slot, each delete, every other selection.
    struct Case {
        const char* Name;
        int Every;
        std::uint8_t After;
    };
    const Case cases[] = {
        {"a reply lost every 2000 reports", 2000, 0},
        {"the done of each slot's first store lost", 0, wire::DeviceCommand::StorePreset},
        {"the done of every delete lost", 0, wire::DeviceCommand::DeleteUserPreset},
        {"the done of every other selection lost", 0, wire::DeviceCommand::CurrentPreset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The pedal moved on: two slots changed, two filled that the backup has empty.
        StoreChanged(10, -30, "Changed");
        StoreChanged(0, -30, "Changed");
        StoreChanged(40, 5, "Forty");
        StoreChanged(41, 5, "Forty-one");
        auto endpoint = Hook();
        int reports = 0, lost = 0, commands = 0;
        bool armed = false;
        std::set<int> slots;
        const auto lose = [&] {
            Pedal().LoseReplies(1);
            ++lost;
        };
        endpoint->BeforeOutput = [&](const std::uint8_t* packet) {
            if (c.Every && ++reports % c.Every == 0)
                lose();
            if (c.After && IsWriteCommand(packet, wire::CategoryPreset, c.After)) {
                const int slot = packet[wire::AddressOffset + 1];
                ++commands;
                if (c.After == wire::DeviceCommand::StorePreset ? slots.insert(slot).second
                    : c.After == wire::DeviceCommand::CurrentPreset ? commands % 2 == 1
                                                                     : true)
                    armed = true;
            }
            if (armed && IsStatusRead(packet)) {
                armed = false;
                lose();
            }
        };
        endpoint->BeforeInput = [&] {
            if (c.Every && ++reports % c.Every == 0)
                lose();
        };
        Restore(path);
        EXPECT_GE(lost, 1);
        EXPECT_EQ(Told(), std::vector<std::string>{});
        const std::vector<simulator::Preset> now = UserPresets();
        for (int k = 0; k < 100; ++k)
            EXPECT_TRUE(SameContent(now[k], backedUp[k])) << "slot " << k;
        ExpectMenuIsThePedals();

        onPreset5();
        headless::ResetModalScript();
        std::filesystem::remove(Folder + "/again.brisko_all");
        const int lostInRestore = lost;
        // The backup on the same cable loses a reply too, a hundred reports in: wherever the
        // restore's own count left off.
        if (c.Every)
            reports = c.Every - 100;
        EXPECT_EQ(FileBytes(SaveBackup("again")), file);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{backuptext::BackupInfo});
        if (c.Every || c.After == wire::DeviceCommand::CurrentPreset) {
            EXPECT_GT(lost, lostInRestore);
        }
        // The hooks hold this case's counts, which end here.
        endpoint->BeforeOutput = nullptr;
        endpoint->BeforeInput = nullptr;
    }
}

// The pedal goes away as the restore asks whether slot 5 holds a preset: slots 0 to 4 are done,
// slot 5 is not, and the count says 5.
TEST_F(RestoreOutcome, ThePedalLostInASlotsStepCountsOnlyTheSlotsBefore) {
    const std::string path = SaveBackup();
    StoreChanged(60, 5, "Sixty");
    auto endpoint = Hook();
    endpoint->BeforeOutput = [&](const std::uint8_t* packet) {
        if (IsCommandPacket(packet) && packet[wire::DirectionOffset] == wire::DirectionRead &&
            packet[wire::CommandOffset] == wire::DeviceCommand::IsUserSlotUsed &&
            packet[wire::AddressOffset] == 5)
            Pedal().DisconnectAfterReports(1);
    };
    Restore(path);
    const std::vector<std::string> told = Told();
    ASSERT_EQ(told.size(), 1u);
    char expected[256];
    std::snprintf(expected, sizeof expected, backuptext::RestoreLost, 5u);
    EXPECT_EQ(told[0], expected);
    EXPECT_TRUE(Pedal().UserPreset(60).Used);
}

// The pedal is unplugged right after it answered whether slot 5 holds a preset, the last read
// of that slot's block: the block is not the pedal's, and the count says 5.
TEST_F(RestoreOutcome, ABackupBlockReadAsThePedalWentAwayIsNotCounted) {
    auto endpoint = Hook();
    bool asked = false;
    endpoint->BeforeOutput = [&](const std::uint8_t* packet) {
        asked = IsCommandPacket(packet) && packet[wire::DirectionOffset] == wire::DirectionRead &&
                packet[wire::CommandOffset] == wire::DeviceCommand::IsUserSlotUsed &&
                packet[wire::AddressOffset] == 5;
    };
    endpoint->AfterInput = [&] {
        if (asked)
            Plugged->Unplug();
        asked = false;
    };
    SaveBackup();
    const std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), 2u);
    char expected[256];
    std::snprintf(expected, sizeof expected, backuptext::BackupLost, 5u);
    EXPECT_EQ(texts[1], expected);
    EXPECT_FALSE(std::filesystem::exists(Folder + "/all.brisko_all"));
}

// A restore with one fault at every 389th of its reports in turn and at each of those around the
// put-back (filestest::ReportFaults; an unplugged pedal is plugged in again). Whatever struck: the
// menus list what the pedal holds; a restore the pedal holds whole (every slot as the backup has
// it, the mode back) is told as nothing; one it does not is told by one box.
TEST_F(RestoreOutcome, TellsTheTruthWhateverFaultStrikesAtAnyReport) {
    StoreChanged(10, 17, "Ten");
    const std::string path = SaveBackup();
    const std::vector<simulator::Preset> backedUp = UserPresets();
    auto endpoint = Hook();
    filestest::FaultAtReport strike(*endpoint, Pedal());
    const auto moveOn = [&] {
        // The pedal moved on since the backup: slots changed, one filled, one emptied.
        StoreChanged(0, -30, "Changed");
        StoreChanged(1, -30, "Changed");
        StoreChanged(10, -30, "Changed");
        StoreChanged(40, 5, "Forty");
        Delete(2);
        ASSERT_TRUE(Pedal().SelectPresetOnPedal(5));
        Pedal().SetModeOnPedal(true);
        Ticks(3);
    };
    moveOn();
    strike.Arm();
    Pedal().ClearLog();
    Restore(path);
    ASSERT_EQ(Told(), std::vector<std::string>{});
    const int whole = strike.Reports;
    // The report of the put-back's selection of preset 5.
    const std::vector<simulator::LoggedReport> log = Pedal().Log();
    ASSERT_EQ(log.size(), static_cast<std::size_t>(whole));
    // And of the first store: the writes before it send every value of its block.
    int putBack = 0, firstStore = 0;
    for (std::size_t i = 1; i < log.size(); ++i) {
        if (IsWriteCommand(log[i - 1].Bytes.data() + 1, wire::CategoryPreset,
                           wire::DeviceCommand::CurrentPreset) &&
            log[i].Bytes[1] == 5)
            putBack = static_cast<int>(i);
        if (!firstStore && IsWriteCommand(log[i].Bytes.data() + 1, wire::CategoryPreset,
                                          wire::DeviceCommand::StorePreset))
            firstStore = static_cast<int>(i);
    }
    ASSERT_GT(putBack, 0);
    ASSERT_GT(firstStore, 400);
    // Every 389th report, every 12th among writes of the first block's (some of values the edit
    // buffer holds already), and each from the put-back's selection to its mode write.
    std::vector<int> strikes;
    for (int k = 1; k <= whole; k += 389)
        strikes.push_back(k);
    for (int k = firstStore - 356; k < firstStore - 320; k += 12)
        strikes.push_back(k);
    for (int k = putBack - 1; k <= putBack + 6; ++k)
        strikes.push_back(k);

    for (std::size_t row = 0; row < std::size(filestest::ReportFaults); ++row) {
        const filestest::ReportFault& f = filestest::ReportFaults[row];
        for (std::size_t i = 0; i < strikes.size(); ++i) {
            if (!faulttable::Strikes(row, i))
                continue;
            const int k = strikes[i];
            SCOPED_TRACE(testing::Message() << "restore, " << f.Name << ", report " << k);
            moveOn();
            strike.Arm(&f, k);
            Restore(path);
            strike.Clear();
            const std::vector<std::string> told = Told();
            if (!Pedal().Present())
                PlugInAgain(endpoint);
            Ticks(5);
            ASSERT_TRUE(Process.Pedal().IsConnected());
            // Every slot as the backup has it and the pedal put back (also one unplugged after
            // the last slot, on its return): nothing of the presets is told (a global or
            // setlist write that failed is, truly); otherwise one box.
            bool restored = Pedal().Mode() && Pedal().CurrentPreset() == 5;
            for (int slot = 0; slot < 100; ++slot)
                restored = restored && SameContent(Pedal().UserPreset(slot),
                                                   backedUp[static_cast<std::size_t>(slot)]);
            if (restored) {
                EXPECT_LE(told.size(), 1u);
                for (const std::string& box : told)
                    EXPECT_EQ(box.find("user preset"), std::string::npos) << box;
            } else {
                EXPECT_EQ(told.size(), 1u) << (told.empty() ? "nothing told" : told.back());
            }
            EXPECT_EQ(Model(Param::CurrentPreset), static_cast<float>(Pedal().CurrentPreset()));
            ExpectMenuIsThePedals();
        }
    }
    endpoint->BeforeOutput = nullptr;
    endpoint->BeforeInput = nullptr;
}
