// Keeping the screen in step with the pedal: the scan, the full read at start-up, the 40 ms
// poll and what each status bit makes the editor do, and the pedal's faults on the way.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "device/DeviceClock.h"
#include "device/SettingTable.h"
#include "editor/PageOptions.h"
#include "framework/controls/CCIndicator.h"
#include "framework/controls/CCMeter.h"
#include "model/PARAMETER.h"
#include "model/SettingValues.h"
#include "platform/Hid.h"
#include "simulator/PedalContent.h"
#include "platform/Clock.h"
#include "tests/device/OpsFixture.h"

namespace devicetest {
namespace {

class SyncTest : public OpsTest {
protected:
    int CountReads(const std::vector<Transaction>& log, int category, int command, int a = -1,
                   int b = -1) {
        int n = 0;
        for (const Transaction& t : log)
            n += t.IsRead(category, command) && (a < 0 || t.Address[0] == a) &&
                 (b < 0 || t.Address[1] == b);
        return n;
    }
    int UsedUserSlots() {
        int used = 0;
        for (int k = 0; k < static_cast<int>(UserPresetCount); ++k)
            used += Pedal().UserPreset(k).Used;
        return used;
    }
    // The pedal's range of a row, as the editor shows it (the curves shifted by 9).
    static simulator::Range PedalRange(const DeviceAddressRow& row) {
        simulator::Range range;
        switch (row.Command) {
        case 5:
            range = simulator::FxRange(row.B);
            break;
        case 6:
            range = simulator::ModuleRange(row.A, row.B);
            break;
        case 7:
            range = simulator::GlobalRange(row.A);
            break;
        default:
            range = simulator::PresetMidiRange(row.A);
            break;
        }
        if (IsShiftedParameter(row.ParamIndex)) {
            range.Min = static_cast<int16_t>(range.Min + CurveShift);
            range.Max = static_cast<int16_t>(range.Max + CurveShift);
        }
        return range;
    }
    int16_t PedalValue(const DeviceAddressRow& row, int layer) {
        int16_t value = 0;
        EXPECT_TRUE(Pedal().GetValue(row.Command, row.A, row.B, row.Flag, layer, value));
        return layer == 0 && IsShiftedParameter(row.ParamIndex)
                   ? static_cast<int16_t>(value + CurveShift)
                   : value;
    }
};

TEST_F(SyncTest, TheFullReadInOrderAndInCount) {
    Pedal().ClearLog();
    Process.OnDeviceConnected(Process.ScanForDevices());
    ASSERT_TRUE(Process.Pedal().IsConnected());
    const std::vector<Transaction> log = Log();
    // The device menu's name, the current preset, the device information but the name, which
    // the device menu has just read.
    ASSERT_GT(log.size(), 6u);
    EXPECT_TRUE(log[0].IsRead(wire::CategoryDevice, wire::DeviceCommand::DeviceName));
    EXPECT_TRUE(log[1].IsRead(wire::CategoryPreset, wire::DeviceCommand::CurrentPreset));
    EXPECT_TRUE(log[2].IsRead(wire::CategoryDevice, wire::DeviceCommand::GetFirmwareVersion));
    EXPECT_TRUE(log[3].IsRead(wire::CategoryDevice, wire::DeviceCommand::GetDeviceId));
    EXPECT_TRUE(log[4].IsRead(wire::CategoryDevice, wire::DeviceCommand::GetFactoryPresetCount));
    EXPECT_TRUE(log[5].IsRead(wire::CategoryPreset, wire::DeviceCommand::IsUserSlotUsed) ||
                log[5].IsRead(wire::CategoryPreset, wire::DeviceCommand::GetPresetTag));
    // F factory and U used user presets, each a tag and two name parts, and an in-use check of
    // every user slot, read once for the two menus that list them; S setlists of N slots; the
    // setting rows once, shown in two passes; the setlist notice of each pass. The current
    // preset's tag and name are the preset lists'.
    const int f = simulator::FactoryPresetCountDefault();
    const int u = UsedUserSlots();
    const int s = Config().SetlistCount, n = Config().SlotsPerSetlist;
    const int slots = static_cast<int>(UserPresetCount);
    EXPECT_EQ(static_cast<int>(log.size()), 1 + 1 + 3 + (3 * f + slots + 3 * u) + 2 +
                                                s * (3 + 2 * n) + static_cast<int>(SettingCount) +
                                                2);
    // Nothing of what was read goes back: no parameter, no slot and no preset selection.
    EXPECT_EQ(CountParameterWrites(log), 0);
    EXPECT_EQ(CountWrites(log, wire::CategoryPreset, wire::DeviceCommand::CurrentPreset), 0);
    EXPECT_EQ(CountWrites(log, wire::CategorySetlist, wire::DeviceCommand::SetlistSlotPreset) +
                  CountWrites(log, wire::CategorySetlist, wire::DeviceCommand::SetlistSlotProgram),
              0);
    EXPECT_EQ(CountWrites(log, wire::CategorySetlist, wire::DeviceCommand::NotifySetlistChanged),
              2);
    EXPECT_TRUE(Process.Poll().IsFirmwareCheckPending());
}

TEST_F(SyncTest, EveryControlShowsThePedalsValueAndRange) {
    Connect();
    for (const DeviceAddressRow& row : DeviceAddressTable) {
        SCOPED_TRACE(row.ParamIndex);
        const simulator::Range range = PedalRange(row);
        const int16_t value = PedalValue(row, 0);
        // Every parameter holds the pedal's value, whether a control shows it or not.
        EXPECT_FLOAT_EQ(Model(row.ParamIndex), value);
        PARAMETER* parameter = Process.ParameterManager->GetParameter(row.ParamIndex);
        EXPECT_EQ(parameter->IntMin, range.Min);
        EXPECT_EQ(parameter->IntMax, range.Max);
        if (CControl* control = Control(row.ParamIndex)) {
            EXPECT_EQ(control->Value, value);
            EXPECT_EQ(control->Min, range.Min);
            EXPECT_EQ(control->Max, range.Max);
            EXPECT_EQ(control->FloatMode, 1);
        }
        if (row.ParamIndex < FirstLayeredParameter || row.ParamIndex > LastLayeredParameter)
            continue;
        ParameterReadResponse reply;
        ASSERT_TRUE(Process.ReadDeviceParameter(row.ParamIndex, reply));
        EXPECT_EQ(Page->IsFieldControlled(row.ParamIndex), reply.Controlled());
        for (int layer : {1, 2}) {
            const uint32_t copy = row.ParamIndex + (layer == 1 ? LoLayerOffset : HiLayerOffset);
            const int16_t layerValue = PedalValue(row, layer);
            EXPECT_FLOAT_EQ(Model(copy), layerValue) << copy;
            if (CControl* control = Control(copy)) {
                EXPECT_EQ(control->Value, layerValue) << copy;
            }
        }
    }
    // The copies of the shifted curve keep the pedal's own range with their unshifted values.
    PARAMETER* curveLo = Process.ParameterManager->GetParameter(Param::Lo(Param::VolumeCurve));
    EXPECT_EQ(curveLo->IntMin, -9);
    EXPECT_EQ(curveLo->IntMax, 27);
}

TEST_F(SyncTest, TheFullReadFillsTheDeviceInformationAndTheMenus) {
    Connect();
    const auto version = Process.Pedal().FirmwareVersionBytes();
    EXPECT_EQ(std::vector<uint8_t>(version.begin(), version.end()),
              (std::vector<uint8_t>{1, 3, 2, 2, 0, 5}));
    EXPECT_STREQ(Process.Pedal().DeviceIdString(), "4B535452000120240C175A3E");
    char name[17] = {};
    Process.ParameterManager->Format(Param::DeviceName, name);
    EXPECT_STREQ(name, "Brisko");
    EXPECT_EQ(Process.Pedal().NumberOfFactoryPresets(), simulator::FactoryPresetCountDefault());

    const simulator::Preset factory = simulator::FactoryPreset(0);
    const MenuItem* first = Menu(Param::CurrentPreset)->FindItem(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Label, "00: " + factory.Tag + " | " + factory.Name);
    EXPECT_EQ(first->AlternateText, factory.Tag + " | " + factory.Name);
    // Only used user slots, numbered from 100.
    EXPECT_NE(Menu(Param::CurrentPreset)->FindItem(FirstUserPreset), nullptr);
    EXPECT_EQ(Menu(Param::CurrentPreset)->FindItem(FirstUserPreset + 50), nullptr);
    EXPECT_NE(Menu(Param::BypassPreset)->FindItem(FirstUserPreset), nullptr);

    CCMenuSelectorEx* slot = Menu(Param::SetlistSlot1Preset + 5);
    ASSERT_NE(slot, nullptr);
    ASSERT_FALSE(slot->Items.empty());
    EXPECT_EQ(slot->Items[0].Id, 255u);
    EXPECT_EQ(slot->Items[0].Label, "Empty");
    const MenuItem* user = slot->FindItem(FirstUserPreset);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->Label.substr(0, 5), "P00: ");
    EXPECT_EQ(user->AlternateText, user->Label);
    EXPECT_EQ(slot->FindItem(0)->Label.substr(0, 5), "F00: ");

    const MenuItem* device = Menu(Param::SelectedDevice)->FindItem(0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Label, "Brisko");
    EXPECT_EQ(std::string(Process.Pedal().PresetLabel().Tag),
              !IsUserPreset(Pedal().CurrentPreset())
                  ? simulator::FactoryPreset(Pedal().CurrentPreset()).Tag
                  : Pedal().UserPreset(Pedal().CurrentPreset() - FirstUserPreset).Tag);
}

TEST_F(SyncTest, StartingWithoutAPedal) {
    Plugged.reset();
    EXPECT_TRUE(Process.ScanForDevices());
    Process.OnDeviceConnected(true);
    EXPECT_FALSE(Process.Pedal().IsConnected());
    EXPECT_FALSE(Process.Poll().IsFirmwareCheckPending());
    EXPECT_TRUE(Menu(Param::CurrentPreset)->Items.empty());
    EXPECT_TRUE(Menu(Param::SelectedDevice)->Items.empty());
    EXPECT_TRUE(BoxTexts().empty());
    // The controls of the pedal's integers carry them as they are even before any read.
    Control(Param::GateAmount)->SetRange(0, 100);
    Change(Param::GateAmount, 50);
    EXPECT_FLOAT_EQ(Model(Param::GateAmount), 50.0f);
    Process.OnDeviceTimer();
}

TEST_F(SyncTest, ASecondScanWithTheSamePedalDoesNotReadAgain) {
    Connect();
    EXPECT_FALSE(Process.ScanForDevices());
    const std::vector<Transaction> log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].IsRead(wire::CategoryDevice, wire::DeviceCommand::DeviceName));
    EXPECT_TRUE(Process.Pedal().IsConnected());
}

TEST_F(SyncTest, AKnobTurnedOnThePedalReachesItsControlWithinOneTick) {
    Connect();
    Pedal().SetValueOnPedal(wire::DeviceCommand::ModuleParameter, 0, 0, 0, 0, 77); // gate amount
    Process.OnDeviceTimer();
    EXPECT_EQ(Control(Param::GateAmount)->Value, 77);
    EXPECT_FLOAT_EQ(Model(Param::GateAmount), 77.0f);
    const std::vector<Transaction> log = Log();
    EXPECT_EQ(CountReads(log, wire::CategoryPreset, wire::DeviceCommand::GetChangedParameters), 1);
    EXPECT_EQ(CountReads(log, wire::CategoryPreset, wire::DeviceCommand::ModuleParameter, 0, 0), 1);
    EXPECT_EQ(CountParameterWrites(log), 0);
    EXPECT_TRUE(Process.Pedal().IsEdited());
    // Quiet afterwards: one status read a tick.
    Pedal().ClearLog();
    Process.OnDeviceTimer();
    EXPECT_EQ(Log().size(), 1u);
}

// A setting that arrives from the pedal shows the active setlist on its way; a control that
// moves in answer once the setlist is shown is still the pedal's value put on screen, and
// nothing of it goes back to the pedal, in the poll and in the full read alike.
TEST_F(SyncTest, AControlMovedAfterTheArrivingSetlistIsShownIsNotSentBack) {
    Connect();
    Manager.OnHandle = [this](CCMsg* message) {
        if (message->Code != CCMSG_VALUE_CHANGED || message->Param1 >= MaxParameters)
            return false;
        Process.SetParameter(message->Param1, message->Value);
        if (message->Param1 == Param::ActiveSetlist) {
            CControl* gate = Control(Param::GateAmount);
            gate->SetValue(gate->Value == 5 ? 6 : 5, {.Notify = true, .Redraw = true});
        }
        return true;
    };
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full read" : "poll");
        const int16_t setlist = full ? 3 : 2;
        // The active setlist.
        Pedal().SetValueOnPedal(wire::DeviceCommand::GlobalParameter, 23, 0, 0, 0, setlist);
        Pedal().ClearLog();
        if (full)
            Process.SyncFromDevice(true);
        else
            Process.PollDevice();
        EXPECT_EQ(Control(Param::ActiveSetlist)->Value, setlist);
        EXPECT_EQ(Control(Param::SetlistSlot1Preset)->Value,
                  Pedal().SetlistAt(setlist - 1).Presets[0]);
        EXPECT_EQ(CountParameterWrites(Log()), 0);
    }
}

TEST_F(SyncTest, AnLfoFieldBitReadsBothSections) {
    Connect();
    // The second section's waveform.
    Pedal().SetValueOnPedal(wire::DeviceCommand::ModuleParameter, 2, 9, 1, 0, 4);
    Process.PollDevice();
    EXPECT_EQ(CountReads(Log(), wire::CategoryPreset, wire::DeviceCommand::ModuleParameter, 2, 9),
              2);
    EXPECT_EQ(Control(Param::Lfo2Waveform)->Value, 4);
}

TEST_F(SyncTest, ChangesFirstThenTheValuesWhenBothBitsAreSet) {
    Connect();
    ASSERT_TRUE(Pedal().SelectPresetOnPedal(3));
    Pedal().SetValueOnPedal(wire::DeviceCommand::GlobalParameter, 9, 0, 0, 0, 3); // MIDI channel in
    Process.PollDevice();
    const std::vector<Transaction> log = Log();
    auto bitmap = std::find_if(log.begin(), log.end(), [](const Transaction& t) {
        return t.IsRead(wire::CategoryPreset, wire::DeviceCommand::GetChangedParameters);
    });
    ASSERT_NE(bitmap, log.end());
    EXPECT_EQ(CountReads({log.begin(), bitmap}, wire::CategoryPreset,
                         wire::DeviceCommand::ModuleParameter),
              0);
    EXPECT_EQ(CountReads({bitmap, log.end()}, wire::CategoryPreset,
                         wire::DeviceCommand::ModuleParameter) +
                  CountReads({bitmap, log.end()}, wire::CategoryPreset,
                             wire::DeviceCommand::FxSlotParameter) +
                  CountReads({bitmap, log.end()}, wire::CategoryPreset,
                             wire::DeviceCommand::GlobalParameter) +
                  CountReads({bitmap, log.end()}, wire::CategoryPreset,
                             wire::DeviceCommand::PresetParameter),
              1 + static_cast<int>(SettingCount));
    EXPECT_EQ(Process.Pedal().CurrentPresetNumber(), 3u);
    EXPECT_EQ(Control(Param::CurrentPreset)->Value, 3);
    EXPECT_EQ(Control(Param::MidiChannelIn)->Value, 3);
    // The pedal's own selection is not sent back to it.
    EXPECT_EQ(CountWrites(log, wire::CategoryPreset, wire::DeviceCommand::CurrentPreset), 0);
    EXPECT_EQ(CountParameterWrites(log), 0);
}

TEST_F(SyncTest, OfflineDisablesTheDeviceParametersOnce) {
    Connect();
    Pedal().SetOffline(true);
    Process.PollDevice();
    EXPECT_TRUE(Process.Pedal().IsOffline());
    for (uint32_t index : {Param::CurrentPreset, Param::DeviceName, Param::PresetMidiOutChannel,
                           Param::ActiveSetlist, Param::Hi(Param::LimiterRelease)})
        EXPECT_FALSE(Process.ParameterManager->IsEnabled(index)) << index;
    EXPECT_TRUE(Process.ParameterManager->IsEnabled(Param::SelectedDevice));
    EXPECT_TRUE(Page->Offline);
    Process.PollDevice();
    EXPECT_FALSE(Control(Param::GateAmount)->Enabled);
    Pedal().SetOffline(false);
    Process.PollDevice();
    EXPECT_TRUE(Process.ParameterManager->IsEnabled(Param::PresetMidiOutChannel));
    EXPECT_TRUE(Control(Param::GateAmount)->Enabled);
}

TEST_F(SyncTest, MetersAndIndicatorsFollowTheStatus) {
    Connect();
    Pedal().SetIndicators(true, false);
    Process.PollDevice();
    const std::vector<Transaction> log = Log();
    ASSERT_EQ(log.size(), 1u);
    const int8_t level = static_cast<int8_t>(log[0].Second[11]);
    EXPECT_EQ(Page->MeterA->Value, (level - 73) * 64);
    EXPECT_EQ(Page->MeterD->Value, log[0].Second[8]);
    EXPECT_EQ(Page->StatusIndicator[0]->Value, 1);
    EXPECT_EQ(Page->StatusIndicator[1]->Value, 0);
}

TEST_F(SyncTest, TheModeSetOnThePedalIsWrittenBackOnce) {
    Connect();
    Pedal().SetModeOnPedal(true);
    Process.PollDevice();
    Process.PollDevice();
    EXPECT_EQ(CountWrites(Log(), wire::CategoryPreset, wire::DeviceCommand::SetMode), 1);
    EXPECT_TRUE(Pedal().Mode());
}

TEST_F(SyncTest, AFailedStatusReadSkipsTheTick) {
    Connect();
    Pedal().SetIndicators(true, true);
    Pedal().LoseReplies(3);
    Process.PollDevice();
    EXPECT_EQ(Page->StatusIndicator[0]->Value, 0);
    EXPECT_EQ(CountReads(Log(), wire::CategoryDevice, wire::DeviceCommand::GetStatus), 3);
    EXPECT_EQ(Log().size(), 3u);
}

// ---- Faults on the pedal's side ----

TEST_F(SyncTest, AFailedCurrentPresetReadKeepsThePresetAndSelectsNothing) {
    Connect();
    ASSERT_TRUE(Pedal().SelectPresetOnPedal(104));
    Process.PollDevice();
    ASSERT_EQ(Process.Pedal().CurrentPresetNumber(), 104u);
    Pedal().ClearLog();
    Pedal().LoseReplies(3); // the first read of the sync: the current preset
    Process.SyncFromDevice(true);
    EXPECT_EQ(Process.Pedal().CurrentPresetNumber(), 104u);
    EXPECT_FLOAT_EQ(Model(Param::CurrentPreset), 104.0f);
    EXPECT_EQ(Control(Param::CurrentPreset)->Value, 104);
    EXPECT_EQ(CountWrites(Log(), wire::CategoryPreset, wire::DeviceCommand::CurrentPreset), 0);
    EXPECT_EQ(Pedal().CurrentPreset(), 104);
}

// A read that failed is made again by the next poll the pedal answers, then after longer and
// longer waits while it keeps failing, and at last not any more.
TEST_F(SyncTest, AReadThatFailedIsMadeAgainLessOftenAndThenNoMore) {
    Connect();
    // The pedal's name, garbled for good.
    Pedal().FaultRepliesTo(wire::CategoryDevice, wire::DeviceCommand::DeviceName, 1000000, false);
    Process.SyncFromDevice(true);
    std::vector<uint32_t> readsAt;
    const uint32_t start = platform::NowMs();
    for (int tick = 0; tick < 1500; ++tick) { // a minute
        Pedal().ClearLog();
        platform::headless::AdvanceMs(40);
        Process.PollDevice();
        if (CountReads(Log(), wire::CategoryDevice, wire::DeviceCommand::DeviceName) > 0)
            readsAt.push_back(platform::NowMs() - start);
    }
    ASSERT_GE(readsAt.size(), 4u);
    EXPECT_LE(readsAt[0], 40u) << "the first poll reads again";
    for (size_t i = 2; i < readsAt.size(); ++i)
        EXPECT_GE(readsAt[i] - readsAt[i - 1], readsAt[i - 1] - readsAt[i - 2]) << i;
    EXPECT_LT(readsAt.back(), 30000u) << "still reading again after half a minute";

    // The pedal gives its name again and is opened anew: a failure is made good again.
    Pedal().FaultRepliesTo(0, 0, 0, false);
    Process.Link().Close();
    Process.OnDeviceConnected(Process.ScanForDevices());
    // One module field's read (the preset's tag and name are the preset lists' own).
    Pedal().FaultRepliesTo(wire::CategoryPreset, wire::DeviceCommand::ModuleParameter, 3, false);
    Process.SyncFromDevice(false);
    Pedal().ClearLog();
    platform::headless::AdvanceMs(40);
    Process.PollDevice();
    EXPECT_GT(CountReads(Log(), wire::CategoryPreset, wire::DeviceCommand::ModuleParameter), 0);
}

// Whether the page shows each module field as the pedal reports it now.
void ExpectFieldsAsThePedalReports(BriskoProcess& process, CBackPage* page) {
    for (const DeviceAddressRow& row : DeviceAddressTable) {
        if (row.ParamIndex < FirstLayeredParameter || row.ParamIndex > LastLayeredParameter)
            continue;
        ParameterReadResponse reply;
        ASSERT_TRUE(process.ReadDeviceParameter(row.ParamIndex, reply));
        EXPECT_EQ(page->IsFieldControlled(row.ParamIndex), reply.Controlled()) << row.ParamIndex;
    }
}

TEST_F(SyncTest, EveryReadOfAModuleFieldTakesWhetherItIsControlled) {
    Connect();
    ASSERT_FALSE(Page->IsFieldControlled(Param::LfoLevel));
    // A preset whose LFO follows the pedal, selected on the pedal: the value read shows it.
    Pedal().SelectPresetOnPedal(12);
    Process.PollDevice();
    ASSERT_TRUE(Page->IsFieldControlled(Param::LfoLevel));
    ExpectFieldsAsThePedalReports(Process, Page);
    // The source changed on the pedal: the bitmap names the source only, and the module's
    // fields are read again with it.
    Pedal().SetValueOnPedal(wire::DeviceCommand::FxSlotParameter, 2, 1, 0, 0, 0);
    Process.PollDevice();
    EXPECT_FALSE(Page->IsFieldControlled(Param::LfoLevel));
    ExpectFieldsAsThePedalReports(Process, Page);
    // A source chosen in the editor: that module's fields, and no other, are read again.
    Pedal().ClearLog();
    Control(Param::CompressorSource)->SetValue(SourceMidi, {.Notify = true, .Redraw = true});
    EXPECT_EQ(CountReads(Log(), wire::CategoryPreset, wire::DeviceCommand::ModuleParameter), 0);
    Process.OnDeviceTimer();
    const std::vector<Transaction> log = Log();
    const int fields = static_cast<int>(std::count_if(
        SettingTable.begin(), SettingTable.end(), [](const SettingRow& row) {
            return row.Module == SettingModule::Compressor &&
                   row.Command == wire::DeviceCommand::ModuleParameter;
        }));
    EXPECT_EQ(CountReads(log, wire::CategoryPreset, wire::DeviceCommand::ModuleParameter, 1), fields);
    EXPECT_EQ(CountReads(log, wire::CategoryPreset, wire::DeviceCommand::ModuleParameter), fields);
    EXPECT_TRUE(Page->IsFieldControlled(Param::CompressorAmount));
    EXPECT_TRUE(Control(Param::Lo(Param::CompressorAmount))->Visible);
    ExpectFieldsAsThePedalReports(Process, Page);
}

TEST_F(SyncTest, WithoutThePageTheControlsTakeTheControlledStateThemselves) {
    Connect();
    Process.DetachPage();
    // The envelope attack has no fixed knob; its Lo knob's groups never follow the pedal.
    CControl* attack = Control(Param::Lo(Param::VolumeEnvelopeAttack));
    ASSERT_NE(attack, nullptr);
    const uint16_t attackGroups = attack->GroupBits;
    for (const int source : {3, 0}) {
        SCOPED_TRACE(source);
        Control(Param::CompressorSource)->SetValue(source, {.Notify = true, .Redraw = true});
        Control(Param::VolumeSource)->SetValue(source, {.Notify = true, .Redraw = true});
        Process.OnDeviceTimer();
        const bool controlled = source != 0;
        EXPECT_EQ(Control(Param::Lo(Param::CompressorAmount))->Visible, controlled);
        EXPECT_EQ(Control(Param::Hi(Param::CompressorAmount))->Visible, controlled);
        EXPECT_EQ(Control(Param::CompressorAmount)->GroupBits & 1, controlled ? 1 : 0);
        EXPECT_EQ(Control(Param::Lo(Param::CompressorAmount))->GroupBits & 2, 2);
    }
    EXPECT_EQ(attack->GroupBits, attackGroups);
}

TEST_F(SyncTest, GarbledAndLateRepliesAreRetried) {
    Connect();
    // Compressor amount.
    Pedal().SetValueOnPedal(wire::DeviceCommand::ModuleParameter, 1, 0, 0, 0, 12);
    Pedal().GarbleReplies(2);
    Process.PollDevice();
    Process.PollDevice();
    EXPECT_EQ(Control(Param::CompressorAmount)->Value, 12);
    EXPECT_EQ(CountParameterWrites(Log()), 0);
}

TEST_F(SyncTest, SlotsWhoseReadsFailStayEmpty) {
    Connect();
    // The pedal goes after the counts, the first flag and the name halves: ten reports.
    Pedal().DisconnectAfterReports(11);
    Process.ReadSetlistsFromDevice();
    ASSERT_EQ(Process.Pedal().SetlistTable().Count, Config().SetlistCount);
    ASSERT_NE(Process.Pedal().SetlistTable().Entries, nullptr);
    for (uint8_t s = 0; s < Process.Pedal().SetlistTable().Count; ++s)
        for (uint8_t j = 0; j < Process.Pedal().SetlistTable().SlotsPerSetlist; ++j) {
            EXPECT_EQ(Process.Pedal().SetlistTable()[s].Slots[2 * j], 255);
            EXPECT_EQ(Process.Pedal().SetlistTable()[s].Slots[2 * j + 1], 0);
        }
}

class ManySlotsTest : public SyncTest {
protected:
    simulator::PedalConfig Config() override {
        simulator::PedalConfig config;
        config.SlotsPerSetlist = 30;
        config.FactoryPresetCount = 0;
        return config;
    }
};

TEST_F(ManySlotsTest, OnlyTheTwentySlotControlsAreShown) {
    Connect();
    Change(Param::ActiveSetlist, 2);
    // The slot buttons are no slot menus: nothing of a 21st slot presses them.
    for (uint32_t j = 0; j < Param::SetlistSlots; ++j)
        EXPECT_EQ(Control(Param::SetlistSlot1Button + j)->Value, 0) << j;
    EXPECT_EQ(CountWrites(Log(), wire::CategoryPreset, wire::DeviceCommand::CurrentPreset), 0);
    EXPECT_EQ(Control(Param::SetlistSlot20Preset)->Value,
              Pedal().SetlistAt(1).Presets[Param::SetlistSlots - 1]);
    // No factory presets: stepping down from the first user preset stays there.
    Process.ParameterManager->SetValue(Param::CurrentPreset, static_cast<float>(FirstUserPreset));
    Pedal().ClearLog();
    Process.StepPreset(false);
    EXPECT_EQ(CountWrites(Log(), wire::CategoryPreset, wire::DeviceCommand::CurrentPreset), 0);
}

// A change on the pedal that its status announces, then a preset chosen in the editor before
// the next poll: the change is shown as the poll would show it.
TEST_F(SyncTest, AChangeAnnouncedBeforeASelectionInTheEditorIsShown) {
    // SendMidiWhenBypassed has no bit in the changed-parameter bitmap, so the pedal asks for
    // every value (bit 4); MidiChannelIn has one (bit 3), which the selection may clear.
    for (uint32_t index : {uint32_t{Param::SendMidiWhenBypassed}, uint32_t{Param::MidiChannelIn}}) {
        SCOPED_TRACE(index);
        Connect();
        const DeviceAddressRow* row = FindDeviceAddressRow(index);
        ASSERT_NE(row, nullptr);
        const simulator::Range range = PedalRange(*row);
        const int16_t before = PedalValue(*row, 0);
        const int16_t changed = before == range.Max ? range.Min : static_cast<int16_t>(before + 1);
        ASSERT_TRUE(Pedal().SetValueOnPedal(row->Command, row->A, row->B, row->Flag, 0, changed));
        const int32_t preset = Process.Pedal().CurrentPresetNumber() == 3 ? 4 : 3;
        Menu(Param::CurrentPreset)->SetValue(preset, {.Notify = true, .Redraw = true});
        ASSERT_EQ(Pedal().CurrentPreset(), preset);
        EXPECT_EQ(Control(index)->Value, changed);
        Process.PollDevice();
        EXPECT_EQ(Control(index)->Value, changed);
    }
}

size_t BoxesStartingWith(const std::vector<std::string>& texts, const std::string& start) {
    return static_cast<size_t>(std::count_if(texts.begin(), texts.end(), [&](const std::string& t) {
        return t.rfind(start, 0) == 0;
    }));
}

constexpr char NotAnswering[] = "The Brisko stopped answering.";

// A read that keeps failing is given up; a hang and the pedal's answer after it start the
// reads again, so the read is made once the pedal gives it.
TEST_F(SyncTest, AReadGivenUpIsMadeAgainOnceThePedalAnswersAfterAHang) {
    // The pedal's name, garbled from the start.
    Pedal().FaultRepliesTo(wire::CategoryDevice, wire::DeviceCommand::DeviceName, 1000000, false);
    Connect();
    PollFor(Process, 60000); // given up
    Pedal().ClearLog();
    PollFor(Process, 10000);
    ASSERT_EQ(CountReads(Log(), wire::CategoryDevice, wire::DeviceCommand::DeviceName), 0)
        << "not given up";

    Pedal().FreezeAfterReports(simulator::Freeze::Replies);
    PollFor(Process, 5000);
    ASSERT_FALSE(Process.Link().IsAnswering());
    Pedal().Thaw(); // the name still garbled for the read that follows the answer
    PollFor(Process, 1000);
    ASSERT_TRUE(Process.Link().IsAnswering());
    Pedal().FaultRepliesTo(0, 0, 0, false);
    PollFor(Process, 2000);
    char text[64] = {};
    Control(Param::DeviceName)->GetText(text, sizeof text);
    EXPECT_STREQ(text, "Brisko");
    EXPECT_EQ(BoxesStartingWith(BoxTexts(), NotAnswering), 1u);
}

// A pedal that hangs is told so; unplugged and plugged in again, it is a new interface, whose
// own hang is told too.
TEST_F(SyncTest, AHangOfAPedalPluggedInAgainIsToldAgain) {
    Connect();
    for (int hang = 1; hang <= 2; ++hang) {
        SCOPED_TRACE(testing::Message() << "hang " << hang);
        Pedal().FreezeAfterReports(simulator::Freeze::Replies);
        PollFor(Process, 5000);
        ASSERT_FALSE(Process.Link().IsAnswering());
        EXPECT_EQ(BoxesStartingWith(BoxTexts(), NotAnswering), static_cast<size_t>(hang));
        Pedal().Thaw();
        Plugged->Unplug();
        Process.OnDeviceConnected(Process.ScanForDevices());
        Plugged->Plug();
        Process.OnDeviceConnected(Process.ScanForDevices());
        PollFor(Process, 1000);
        ASSERT_TRUE(Process.Pedal().IsConnected());
        ASSERT_TRUE(Process.Link().IsAnswering());
    }
}

// A hung pedal whose replies come back as echoes of the probe's request: no answer. The pedal
// stays one that does not answer, told once, until it answers for real.
TEST_F(SyncTest, AProbeAnsweredByAnEchoOfItsRequestIsNoAnswer) {
    Connect();
    Pedal().FreezeAfterReports(simulator::Freeze::Replies);
    PollFor(Process, 5000);
    ASSERT_FALSE(Process.Link().IsAnswering());
    ASSERT_EQ(BoxesStartingWith(BoxTexts(), NotAnswering), 1u);
    Pedal().Thaw();
    Pedal().GarbleReplies(1000000);
    Pedal().ClearLog();
    PollFor(Process, 20000);
    EXPECT_FALSE(Process.Link().IsAnswering());
    EXPECT_EQ(CountReads(Log(), wire::CategoryPreset, wire::DeviceCommand::ModuleParameter), 0)
        << "the pedal was read as if it answered";
    EXPECT_EQ(BoxTexts().size(), 1u) << BoxTexts().back();
    Pedal().GarbleReplies(0);
    // GateThreshold.
    ASSERT_TRUE(Pedal().SetValueOnPedal(wire::DeviceCommand::ModuleParameter, 0, 1, 0, 0, -33));
    PollFor(Process, 1000);
    EXPECT_TRUE(Process.Link().IsAnswering());
    EXPECT_EQ(Control(Param::GateThreshold)->Value, -33);
    EXPECT_EQ(BoxTexts().size(), 1u);
}

// A pedal that hangs, still plugged in, in the third poll in a row whose status read failed (the
// two before lost their replies): it is told and probed as any hung pedal. Closed and searched
// for, it would be opened anew and each read of the search would wait out the silence again.
TEST_F(SyncTest, AHungPedalWhoseStatusFailedThreePollsInARowIsToldAndProbed) {
    Connect();
    for (int poll = 0; poll < 2; ++poll) {
        Pedal().LoseReplies(DeviceCommandAttempts);
        Process.PollDevice();
    }
    Pedal().FreezeAfterReports(simulator::Freeze::Replies);
    const uint32_t start = platform::NowMs();
    PollFor(Process, 40);
    // The poll's own status read and its bounds, as any transaction that meets a hung pedal.
    EXPECT_LE(platform::NowMs() - start, 40 + 4100u) << "the hung pedal was waited for again";
    ASSERT_FALSE(Process.Link().IsAnswering());
    for (int tick = 0; tick < 50; ++tick) {
        const uint32_t before = platform::NowMs();
        PollFor(Process, 40);
        ASSERT_LE(platform::NowMs() - before, 40 + 2 * CHidDevice::ProbeTimeoutMs)
            << "tick " << tick << ": more than a probe";
    }
    EXPECT_EQ(BoxesStartingWith(BoxTexts(), NotAnswering), 1u);
    // GateThreshold.
    ASSERT_TRUE(Pedal().SetValueOnPedal(wire::DeviceCommand::ModuleParameter, 0, 1, 0, 0, -33));
    Pedal().Thaw();
    PollFor(Process, 1000);
    EXPECT_TRUE(Process.Link().IsAnswering());
    EXPECT_EQ(Control(Param::GateThreshold)->Value, -33);
    EXPECT_EQ(BoxTexts().size(), 1u);
}

// A pedal at 100 ms a report that hangs and then answers: the probe's bound fits it, and it
// is found and read again.
TEST_F(SyncTest, APedalAtATenthOfASecondAReportThatHungIsFoundAgain) {
    Pedal().HoldLatencyOnPlatformClock(true);
    Pedal().SetLatencyUs(100000);
    Connect();
    ASSERT_TRUE(Process.Pedal().IsConnected());
    Pedal().FreezeAfterReports(simulator::Freeze::Replies);
    PollFor(Process, 10000);
    ASSERT_FALSE(Process.Link().IsAnswering());
    // GateThreshold.
    ASSERT_TRUE(Pedal().SetValueOnPedal(wire::DeviceCommand::ModuleParameter, 0, 1, 0, 0, -33));
    Pedal().Thaw();
    PollFor(Process, 5000);
    EXPECT_TRUE(Process.Link().IsAnswering());
    EXPECT_EQ(Control(Param::GateThreshold)->Value, -33);
    EXPECT_EQ(BoxesStartingWith(BoxTexts(), NotAnswering), 1u);
}

// A second pedal plugged in while the first is open, then chosen in the pedal menu: its own
// name is shown, and a factory reset writes its own name back into it.
TEST_F(SyncTest, ASecondPedalChosenInTheMenuShowsAndKeepsItsOwnName) {
    Connect();
    simulator::PedalConfig otherConfig;
    otherConfig.Name = "Other pedal";
    simulator::InProcessPedal other(otherConfig);
    EXPECT_FALSE(Process.ScanForDevices()); // the first pedal is still there
    ASSERT_EQ(Menu(Param::SelectedDevice)->Items.size(), 2u);
    ASSERT_EQ(HidDeviceRegistry[1].Path, other.Path());
    Menu(Param::SelectedDevice)->SetValue(1, {.Notify = true, .Redraw = true});
    ASSERT_EQ(Process.Link().Path(), other.Path());
    char text[64] = {};
    Control(Param::DeviceName)->GetText(text, sizeof text);
    EXPECT_STREQ(text, "Other pedal");

    platform::headless::ScriptMessageBox(platform::BoxAnswer::Yes);
    Process.FactoryReset();
    EXPECT_EQ(other.Pedal().FactoryResets(), 1);
    EXPECT_EQ(other.Pedal().StoredName(), "Other pedal");
    EXPECT_EQ(Pedal().StoredName(), "Brisko");
    Process.Link().Close();
    HidDeviceRegistry.clear();
}

// Two pedals plugged in: the pedal menu names each by its own name, whichever is in use,
// after the start, a switch, a full read made again, a rename and a search, and shows the one
// in use.
TEST_F(SyncTest, ThePedalMenuNamesEachOfTwoPedalsByItsOwnName) {
    simulator::PedalConfig otherConfig;
    otherConfig.Name = "Other pedal";
    simulator::InProcessPedal other(otherConfig);
    Connect();
    // The menu's items and the name shown on its face; the name field too, unless the test
    // renamed the pedal through the model alone.
    auto expectMenu = [&](const std::vector<std::string>& labels, const std::string& inUse,
                          bool field = true) {
        CCMenuSelectorEx* menu = Menu(Param::SelectedDevice);
        std::vector<std::string> shown;
        for (const MenuItem& item : menu->Items)
            shown.push_back(item.Label);
        EXPECT_EQ(shown, labels);
        char text[64] = {};
        menu->GetText(text, sizeof text);
        EXPECT_EQ(std::string(text), inUse);
        if (!field)
            return;
        Control(Param::DeviceName)->GetText(text, sizeof text);
        EXPECT_EQ(std::string(text), inUse);
    };
    const std::string first = Process.Link().Path() == other.Path() ? "Other pedal" : "Brisko";
    const uint32_t otherPosition = HidDeviceRegistry[0].Path == other.Path() ? 0 : 1;
    std::vector<std::string> names(2);
    names[otherPosition] = "Other pedal";
    names[1 - otherPosition] = "Brisko";
    {
        SCOPED_TRACE("start");
        expectMenu(names, first);
    }
    Menu(Param::SelectedDevice)->SetValue(static_cast<int32_t>(otherPosition),
                                          {.Notify = true, .Redraw = true});
    ASSERT_EQ(Process.Link().Path(), other.Path());
    {
        SCOPED_TRACE("switched to the other");
        expectMenu(names, "Other pedal");
    }
    Process.OnDeviceConnected(true);
    PollFor(Process, 200);
    {
        SCOPED_TRACE("a full read");
        expectMenu(names, "Other pedal");
    }
    EXPECT_FALSE(Process.ScanForDevices());
    Process.OnDeviceConnected(false);
    {
        SCOPED_TRACE("a search");
        expectMenu(names, "Other pedal");
    }
    // A read of the name that fails once: the pedal is read again in full at a later poll.
    other.Pedal().FaultRepliesTo(wire::CategoryDevice, wire::DeviceCommand::DeviceName, 3, false);
    Process.OnDeviceConnected(true);
    PollFor(Process, 2000);
    {
        SCOPED_TRACE("read again");
        expectMenu(names, "Other pedal");
    }
    // The menu built again while the name of the pedal in use cannot be read: that pedal stays
    // in use, shown by the name it had, and is read again once it answers.
    other.Pedal().FaultRepliesTo(wire::CategoryDevice, wire::DeviceCommand::DeviceName, 3, false);
    Process.FillDeviceList();
    ASSERT_EQ(Process.Link().Path(), other.Path());
    {
        SCOPED_TRACE("its name not read");
        expectMenu(names, "Other pedal");
    }
    PollFor(Process, 2000);
    ASSERT_EQ(Process.Link().Path(), other.Path());
    {
        SCOPED_TRACE("its name read again");
        expectMenu(names, "Other pedal");
    }
    char renamed[17] = "Renamed";
    Process.ParameterManager->SetData(Param::DeviceName, renamed);
    Process.SetParameter(Param::DeviceName, 0.0f);
    names[otherPosition] = "Renamed";
    {
        SCOPED_TRACE("renamed");
        expectMenu(names, "Renamed", false);
    }
    Menu(Param::SelectedDevice)->SetValue(static_cast<int32_t>(1 - otherPosition),
                                          {.Notify = true, .Redraw = true});
    ASSERT_EQ(Process.Link().Path(), Plugged->Path());
    PollFor(Process, 200);
    {
        SCOPED_TRACE("switched back");
        expectMenu(names, "Brisko");
    }
    EXPECT_EQ(other.Pedal().StoredName(), "Renamed");
    EXPECT_EQ(Pedal().StoredName(), "Brisko");
    Process.Link().Close();
    HidDeviceRegistry.clear();
}

// A preset chosen on the pedal, and the reply of the poll's status read that tells it lost on
// the way, garbled or cut short: the pedal tells it once, so the poll whose read needed a
// second attempt reads what it may have told, and the page shows the preset; the same for a
// change of the preset lists.
TEST_F(SyncTest, APresetChosenOnThePedalIsShownThoughThePollsStatusReplyWasLost) {
    Connect();
    const struct {
        const char* Name;
        std::function<void()> Put;
    } faults[] = {
        {"lost", [&] { Pedal().LoseReplies(1); }},
        {"garbled", [&] { Pedal().GarbleReplies(1); }},
        {"short", [&] { Pedal().ShortReplies(1); }},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.Name);
        const int preset = Process.Pedal().CurrentPresetNumber() == 12 ? 13 : 12;
        ASSERT_TRUE(Pedal().SelectPresetOnPedal(preset));
        fault.Put();
        PollFor(Process, 5 * 40);
        EXPECT_EQ(Process.Pedal().CurrentPresetNumber(), static_cast<uint32_t>(preset));
        EXPECT_EQ(Control(Param::CurrentPreset)->Value, preset);
        EXPECT_EQ(Control(Param::GateThreshold)->Value,
                  PedalValue(*FindDeviceAddressRow(Param::GateThreshold), 0));
    }
    // A change of the preset lists (a store that no wait of the editor's saw) told in the
    // lost reply: the lists are read again.
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.Name);
        const uint8_t slot = static_cast<uint8_t>(60 + (&fault - faults));
        ASSERT_FALSE(Pedal().UserPreset(slot).Used);
        ASSERT_TRUE(Process.StorePreset(slot, "NEW", "Stored meanwhile"));
        fault.Put();
        PollFor(Process, 5 * 40);
        const MenuItem* item = Menu(Param::CurrentPreset)->FindItem(FirstUserPreset + slot);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->AlternateText, "NEW | Stored meanwhile");
    }
    EXPECT_TRUE(BoxTexts().empty());
}

// A change on the pedal named in the changed-parameter bitmap, and the bitmap's reply garbled
// or cut short (the pedal forgets the bitmap once sent), or every read of the setting it names
// failing: the page shows the pedal's value after a few polls.
TEST_F(SyncTest, AChangeWhoseBitmapOrReadDidNotComeThroughIsShown) {
    Connect();
    const struct {
        const char* Name;
        uint8_t Command;
        int Count;
        bool Short;
    } faults[] = {
        {"bitmap garbled", wire::DeviceCommand::GetChangedParameters, 1, false},
        {"bitmap cut short", wire::DeviceCommand::GetChangedParameters, 1, true},
        {"every read of the setting garbled", wire::DeviceCommand::ModuleParameter,
         DeviceCommandAttempts, false},
    };
    const DeviceAddressRow& row = *FindDeviceAddressRow(Param::GateThreshold);
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.Name);
        const int16_t value = PedalValue(row, 0) == -33 ? -34 : -33;
        ASSERT_TRUE(Pedal().SetValueOnPedal(row.Command, row.A, row.B, row.Flag, 0, value));
        Pedal().FaultRepliesTo(wire::CategoryPreset, fault.Command, fault.Count, fault.Short);
        PollFor(Process, 5 * 40);
        Pedal().FaultRepliesTo(0, 0, 0, false);
        EXPECT_EQ(Control(Param::GateThreshold)->Value, value);
        EXPECT_FLOAT_EQ(Model(Param::GateThreshold), value);
    }
    EXPECT_TRUE(BoxTexts().empty());
}

// A pedal that did not answer its open is searched for again after 250 ms, the wait doubling
// up to 8 s, and never given up: the opens in virtual time.
TEST_F(SyncTest, APedalThatDoesNotAnswerItsOpenIsTriedAgainAtWaitsDoublingToEightSeconds) {
    Pedal().WithholdGreeting(true);
    Process.OnDeviceConnected(Process.ScanForDevices());
    ASSERT_FALSE(Process.Pedal().IsConnected());
    ASSERT_EQ(Pedal().OpensAsked(), 1u);
    // When each open was asked: the tick that asked it.
    std::vector<uint32_t> opens = {GetDeviceClock().NowMs()};
    for (uint32_t t = 0; t < 5 * 60 * 1000; t += 40) {
        const uint64_t asked = Pedal().OpensAsked();
        PollFor(Process, 40);
        if (Pedal().OpensAsked() != asked)
            opens.push_back(GetDeviceClock().NowMs());
    }
    ASSERT_EQ(Pedal().OpensAsked(), opens.size()) << "one open a tick at most";
    // Each search comes at the first tick (every 40 ms) once its wait is over.
    const std::vector<uint32_t> waits = {250, 500, 1000, 2000, 4000, 8000};
    ASSERT_GT(opens.size(), waits.size());
    for (size_t k = 1; k < opens.size(); ++k) {
        const uint32_t wait = k <= waits.size() ? waits[k - 1] : 8000;
        EXPECT_GE(opens[k] - opens[k - 1], wait) << "search " << k;
        EXPECT_LT(opens[k] - opens[k - 1], wait + 40) << "search " << k;
    }
    // 15.75 s to the first wait of 8 s, then one every 8 s.
    EXPECT_EQ(opens.size(), 7u + (5 * 60 * 1000 - 15750) / 8000);
    EXPECT_EQ(BoxesStartingWith(BoxTexts(), NotAnswering), 1u);
}

TEST_F(SyncTest, AnUnpluggedPedalIsReopenedAfterRepeatedFailures) {
    Connect();
    Plugged->Unplug();
    Process.PollDevice();
    Process.PollDevice();
    EXPECT_TRUE(Process.Pedal().IsConnected());
    Plugged->Plug();
    Pedal().ClearLog();
    Process.PollDevice(); // the third failure in a row: closed and searched for
    EXPECT_TRUE(Process.Pedal().IsConnected());
    // Read in full again, each module field once.
    EXPECT_EQ(CountReads(Log(), wire::CategoryPreset, wire::DeviceCommand::ModuleParameter),
              static_cast<int>(LayeredFieldCount));
    Pedal().ClearLog();
    Process.PollDevice();
    EXPECT_EQ(Log().size(), 1u);
}

// The pedal's transport behind a handle that cannot tell that the pedal went and came back
// under the same path (as a device node made again under the same name and number): a call
// through a handle opened before fails, and only a handle opened anew reaches the pedal.
class ReplugUnseen final : public platform::HidEndpoint {
public:
    explicit ReplugUnseen(simulator::VirtualPedal& pedal) : Pedal(pedal) {}
    void GoneAndBack() { Stale = true; }

    platform::HidIo WriteOutputReport(platform::ConstHidReport report,
                                      std::chrono::milliseconds) override {
        const simulator::ReportPlan plan = Pedal.PlanOutputReport();
        if (Stale || !plan.Present || plan.Fail)
            return platform::HidIo::Failed;
        Pedal.TakeOutputReport(report.data());
        return platform::HidIo::Ok;
    }
    bool GetInputReport(platform::HidReport report) override {
        const simulator::ReportPlan plan = Pedal.PlanInputReport();
        return !Stale && plan.Present && !plan.Fail && Pedal.GiveInputReport(report.data());
    }
    bool GreetsOpen() override {
        Stale = false;
        return true;
    }

private:
    simulator::VirtualPedal& Pedal;
    bool Stale = false;
};

// A pedal unplugged and plugged in again under the same path between two polls: its old handle
// never works again. The search of the device change opens it anew and reads it at once; where
// no device change is seen and the old handle cannot tell, the third failed poll closes it and
// searches. Either way a value changed on the pedal meanwhile is shown, and the polls read the
// pedal from then on.
TEST_F(SyncTest, APedalGoneAndBackUnderTheSamePathBetweenPollsIsOpenedAnewAndRead) {
    auto unseen = std::make_shared<ReplugUnseen>(Pedal());
    struct Case {
        const char* Name;
        std::function<void()> GoneAndBack;
        bool DeviceChangeSeen;
        int Polls; // after the replug, before the value must be shown
    };
    const Case cases[] = {
        {"the device change searched for",
         [&] {
             Plugged->Unplug();
             Plugged->Plug();
         },
         true, 0},
        {"a handle that cannot tell, no device change seen",
         [&] {
             Process.Link().Close();
             platform::DetachHidEndpoint(Plugged->Path());
             platform::AttachHidEndpoint(Plugged->Path(), platform::PedalVendorId(),
                                         platform::PedalProductId(), unseen);
             Connect();
             unseen->GoneAndBack();
         },
         false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Connect();
        c.GoneAndBack();
        // GateThreshold, changed while the pedal was away.
        ASSERT_TRUE(Pedal().SetValueOnPedal(wire::DeviceCommand::ModuleParameter, 0, 1, 0, 0, -33));
        // As the editor takes a device change: a new interface is read in full and polled.
        if (c.DeviceChangeSeen && Process.ScanForDevices()) {
            Process.OnDeviceConnected(true);
            Process.PollDevice();
        }
        for (int poll = 0; poll < c.Polls; ++poll)
            Process.PollDevice();
        EXPECT_TRUE(Process.Pedal().IsConnected());
        EXPECT_EQ(Control(Param::GateThreshold)->Value, -33);
        // GateThreshold again, changed on the pedal as the polls read it.
        ASSERT_TRUE(Pedal().SetValueOnPedal(wire::DeviceCommand::ModuleParameter, 0, 1, 0, 0, -21));
        Process.PollDevice();
        EXPECT_EQ(Control(Param::GateThreshold)->Value, -21);
        EXPECT_TRUE(BoxTexts().empty()) << BoxTexts().front();
        ASSERT_TRUE(Pedal().SetValueOnPedal(wire::DeviceCommand::ModuleParameter, 0, 1, 0, 0, 0));
        Process.PollDevice();
    }
}

TEST_F(SyncTest, UnpluggedInTheMiddleOfTheFullRead) {
    Pedal().DisconnectAfterReports(300);
    Process.OnDeviceConnected(Process.ScanForDevices());
    EXPECT_TRUE(Process.Pedal().IsConnected());
    // The next search finds nothing: the page shows no pedal.
    EXPECT_TRUE(Process.ScanForDevices());
    Process.OnDeviceConnected(true);
    EXPECT_FALSE(Process.Pedal().IsConnected());
    EXPECT_TRUE(Menu(Param::CurrentPreset)->Items.empty());
}

} // namespace
} // namespace devicetest

namespace devicetest {
namespace {

// A pedal that is there but may not be opened: the user is told how to install the udev rule,
// once for that pedal, not at every search.
TEST(AccessDenied, TheUserIsToldAboutTheUdevRuleOnce) {
    SocketFolder folder;
    const std::string socket =
        folder.Path + "/" +
        platform::VirtualPedalSocketName("locked", platform::PedalVendorId(),
                                         platform::PedalProductId());
    const int fd = ListenAt(socket);
    ASSERT_GE(fd, 0);
    ::chmod(folder.Path.c_str(), 0755);
    ::chmod(socket.c_str(), 0600);
    const int result = RunAsOtherUser([] {
        platform::ScopedBackend backend{platform::BackendKind::Headless};
        BriskoProcess process;
        process.ScanForDevices();
        process.ScanForDevices();
        const auto calls = platform::headless::MessageBoxCalls();
        return process.Pedal().IsConnected() || calls.size() != 1 ||
                       calls[0].Text.find("70-brisko-pedal.rules") == std::string::npos ||
                       calls[0].Style != platform::BoxStyle::OkError
                   ? 1
                   : 0;
    });
    ::close(fd);
    EXPECT_EQ(result, 0);
}

} // namespace
} // namespace devicetest

namespace devicetest {
namespace {

class OldFirmwareSyncTest : public OpsTest {
protected:
    simulator::PedalConfig Config() override {
        simulator::PedalConfig config;
        config.Versions[2] = 1; // 1.3.1, older than the carried 1.3.2
        return config;
    }
};

// A first read that did not come through whole is made again, and again: the firmware update
// is offered once for the connection, not at each read again.
TEST_F(OldFirmwareSyncTest, TheFirmwareQuestionIsAskedOnceThoughTheReadIsMadeAgain) {
    // The name, garbled for three searches.
    Pedal().FaultRepliesTo(wire::CategoryDevice, wire::DeviceCommand::DeviceName, 9, false);
    Process.OnDeviceConnected(Process.ScanForDevices());
    for (int i = 0; i < 100; ++i) {
        platform::headless::AdvanceMs(40);
        Process.OnDeviceTimer();
    }
    char text[64] = {};
    Control(Param::DeviceName)->GetText(text, sizeof text);
    ASSERT_STREQ(text, "Brisko") << "never read again";
    int questions = 0;
    for (const std::string& box : BoxTexts())
        questions += box.find("firmware update") != std::string::npos;
    EXPECT_EQ(questions, 1);
}

} // namespace
} // namespace devicetest
