/*
 * Checks the parameter model and the pedal state, first without a pedal and then against the
 * virtual pedal's replies. The ModelTest cases attach a process and query its parameter manager
 * while the link is still closed. The plain tests in between call the address table and PedalState
 * directly, with no process at all. The last fixture hands the link an open device and marks the
 * pedal connected, so that parameter reads travel to the virtual pedal and come back as replies.
 * Ranges from such replies must be applied to the controls before a parameter's limits and divisor
 * can be compared.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "device/BriskoProcess.h"
#include "device/PedalState.h"
#include "model/EditorIds.h"
#include "model/PARAMETER.h"
#include "model/PARAMETER_FIXEDSTRING.h"
#include "model/PARAMETER_GENERIC_BYTEu.h"
#include "model/PARAMETER_GENERIC_INT32s.h"
#include "model/PARAMETER_MANAGER.h"
#include "model/PARAMETER_SWITCH.h"
#include "model/ParameterIndex.h"
#include "tests/device/PedalFixture.h"

namespace {

class ModelTest : public ::testing::Test {
protected:
    // Attach comes before the first use of Manager(), which dereferences the manager pointer
    // without a check. GoogleTest builds a new fixture object for each test, so a value set by one
    // test is not in the Process of the next.
    void SetUp() override { Process.Attach(); }
    PARAMETER_MANAGER& Manager() { return *Process.GetParameterManager(); }
    // Stores the value in the model and then formats what the model holds, so the parameter keeps
    // that value afterwards. The returned string is a copy, made before the local buffer goes
    // away.
    std::string Formatted(std::uint32_t index, float value) {
        Manager().SetValue(static_cast<std::int32_t>(index), value);
        char text[64];
        Manager().Format(static_cast<std::int32_t>(index), text);
        return text;
    }
    BriskoProcess Process;
};

TEST_F(ModelTest, StartsDisconnectedWithVersionsUnread) {
    EXPECT_FALSE(Process.Pedal().IsConnected());
    EXPECT_FALSE(Process.Link().IsOpen());
    // A version that has not been read is held as 0xFF bytes, not as zeros.
    for (std::uint8_t b : Process.Pedal().FirmwareVersionBytes())
        EXPECT_EQ(b, 0xFF);
    EXPECT_STREQ(Process.Pedal().PresetLabel().Tag, "");
    EXPECT_EQ(Process.Pedal().SetlistTable().Entries, nullptr);
    DeviceStatusReport status;
    // With no open link the failure shows in the return value, and the report's contents are not
    // looked at.
    EXPECT_FALSE(Process.ReadStatus(status));
}

TEST_F(ModelTest, ParametersExistWhereTheVocabularySaysAndNowhereElse) {
    // The sweep below runs to Param::Capacity, so a manager of another size would make its result
    // meaningless; hence an assertion that stops the test.
    ASSERT_EQ(Manager().MaxParameters, static_cast<std::int32_t>(Param::Capacity));
    for (std::uint32_t index = 0; index < Param::Capacity; ++index) {
        // Two single parameters stand apart, and the rest form one unbroken run from CurrentPreset
        // to the Hi layer of LimiterRelease, both ends included.
        const bool expected =
            index == Param::SelectedDevice || index == Param::ModeFlag ||
            (index >= Param::CurrentPreset && index <= Param::Hi(Param::LimiterRelease));
        EXPECT_EQ(Manager().GetParameter(index) != nullptr, expected) << index;
        if (!expected) {
            // An index without a parameter reads as 0, so GetValue alone cannot tell it from a
            // parameter that holds 0. GetParameter can.
            EXPECT_EQ(Manager().GetValue(index), 0.0f) << index;
        }
    }
    EXPECT_EQ(Manager().GetParameter(CmdPresetUp), nullptr);
    EXPECT_EQ(Manager().GetValue(CmdPresetDown), 0.0f);

    // The cast gives null both for an absent parameter and for one of another class, so one check
    // covers existence and type.
    EXPECT_NE(dynamic_cast<PARAMETER_SWITCH*>(Manager().GetParameter(Param::SelectedDevice)),
              nullptr);
    EXPECT_EQ(Manager().GetParameter(Param::SelectedDevice)->IntMax, 127);
    auto* preset =
        dynamic_cast<PARAMETER_GENERIC_BYTEu*>(Manager().GetParameter(Param::CurrentPreset));
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->Divisor, 200);
    EXPECT_EQ(Manager().GetParameter(Param::ModeFlag)->Divisor, 1);
    EXPECT_NE(dynamic_cast<PARAMETER_FIXEDSTRING*>(Manager().GetParameter(Param::DeviceName)),
              nullptr);
    for (std::uint32_t index = Param::PresetMidiOutChannel;
         index <= Param::Hi(Param::LimiterRelease); ++index)
        EXPECT_NE(dynamic_cast<PARAMETER_GENERIC_INT32s*>(Manager().GetParameter(index)), nullptr)
            << index;
}

// The same 125 goes into each parameter, so the text shows its scale alone: "12.5" is a tenth,
// "1.25" a hundredth and "125" the value as it stands.
TEST_F(ModelTest, DisplayFormatsFollowTheBaseFieldIntoItsLayers) {
    struct Case {
        std::uint32_t Index;
        const char* Text;
    } cases[] = {
        {Param::Hi(Param::LfoTempo), "12.5"},
        {Param::Hi(Param::VolumeEnvelopeAttack), "1.25"},
        {Param::Lo(Param::VolumeCurve), "125"},
        {Param::VolumeCurve, "125"},
        {Param::PedalOnOffParam, "12.5"},
        {Param::LfoEnvelopeParam, "12.5"},
        {Param::LimiterEnvelopeParam, "12.5"},
        {Param::Lo(Param::LimiterThreshold), "12.5"},
        {Param::GateRelease, "1.25"},
        {Param::Lo(Param::CompressorRelease), "1.25"},
        {Param::GateAmount, "125"},
        {Param::TunerReference, "125"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Formatted(c.Index, 125.0f), c.Text) << c.Index;
}

TEST_F(ModelTest, OnlyOutputLevelDefaultsTo40) {
    // The comparison is with the index of OutputLevel itself, so its Lo and Hi layers get no
    // default of 40 from it.
    for (std::uint32_t index = Param::PresetMidiOutChannel;
         index <= Param::Hi(Param::LimiterRelease); ++index)
        EXPECT_EQ(Manager().GetDefaultValue(index), index == Param::OutputLevel ? 40.0f : 0.0f)
            << index;
}

// Looking up a layered index gives the row of its base parameter and reports the layer separately:
// 0 for the base, 1 for Lo and 2 for Hi.
TEST(DeviceAddressTable, RowsAndLayersOfTheIndices) {
    struct Case {
        std::uint32_t Index;
        std::uint32_t Row;
        std::uint8_t Layer;
    } cases[] = {{Param::PresetMidiOutChannel, Param::PresetMidiOutChannel, 0},
                 {Param::FootswitchBController, Param::FootswitchBController, 0},
                 {Param::Lo(Param::GateAmount), Param::GateAmount, 1},
                 {Param::Lo(Param::VolumeCurve), Param::VolumeCurve, 1},
                 {Param::Lo(Param::LimiterRelease), Param::LimiterRelease, 1},
                 {Param::Hi(Param::GateAmount), Param::GateAmount, 2},
                 {Param::Hi(Param::LimiterRelease), Param::LimiterRelease, 2}};
    for (const Case& c : cases) {
        // No case expects 9, so a lookup that leaves the layer unwritten fails the comparison.
        std::uint8_t layer = 9;
        const DeviceAddressRow* row = FindDeviceAddressRow(c.Index, &layer);
        ASSERT_NE(row, nullptr) << c.Index;
        EXPECT_EQ(row->ParamIndex, c.Row);
        EXPECT_EQ(layer, c.Layer);
    }
    // Indices without a device address give null. The layer argument is left out here, so the
    // lookup also has to work without one.
    for (std::uint32_t none : std::initializer_list<std::uint32_t>{
             0u, Param::SelectedDevice, Param::CurrentPreset, Param::DeviceName,
             Param::SetlistDescription, Param::Capacity - 1, CmdPresetUp})
        EXPECT_EQ(FindDeviceAddressRow(none), nullptr) << none;
    // Row k belongs to parameter PresetMidiOutChannel + k. A row inserted out of order or left out
    // breaks this for the rows after it.
    for (std::size_t k = 0; k < DeviceAddressTable.size(); ++k)
        EXPECT_EQ(DeviceAddressTable[k].ParamIndex, Param::PresetMidiOutChannel + k);
}

// The top bit of the byte adds 100 and the low seven bits are capped at 99. So 0x85 is 5 + 100 =
// 105, 0x64 is 100 cut to 99, and 0xE4 is that same 99 plus 100, which makes 199.
TEST(PedalStateDecoding, CurrentPresetAndFactoryCount) {
    struct Case {
        std::uint8_t Byte;
        std::uint32_t Preset;
    } cases[] = {{0x05, 5},  {0x85, 105}, {0x63, 99}, {0x64, 99},
                 {0x7F, 99}, {0xE4, 199}, {0x80, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(PedalState::DecodeCurrentPreset(c.Byte), c.Preset) << int(c.Byte);
    EXPECT_EQ(PedalState::DecodeFactoryPresetCount(40), 40);
    EXPECT_EQ(PedalState::DecodeFactoryPresetCount(100), 100);
    EXPECT_EQ(PedalState::DecodeFactoryPresetCount(255), 100);
    PedalState pedal;
    // The setter applies the same cap of 100 as the decoder, so the state never holds the raw 255.
    pedal.SetFactoryPresetCount(255);
    EXPECT_EQ(pedal.NumberOfFactoryPresets(), 100) << "the count the pedal told, as held";
}

TEST(PedalStateSetlists, CountsAreBoundedAndSlotsStartEmpty) {
    PedalState pedal;
    pedal.ResetSetlists(255, 255);
    // Counts beyond the limits are cut to them rather than refused.
    EXPECT_EQ(pedal.SetlistTable().Count, PedalState::MaxSetlists);
    EXPECT_EQ(pedal.SetlistTable().SlotsPerSetlist, PedalState::MaxSlotsPerSetlist);
    const SetlistEntry& last = pedal.SetlistTable()[PedalState::MaxSetlists - 1];
    EXPECT_EQ(last.Slots[0], 0xFF);
    // Each slot takes two bytes, the preset at 2 * slot and the program right after it. An empty
    // slot has preset 0xFF and program 0.
    EXPECT_EQ(last.Slots[2 * (PedalState::MaxSlotsPerSetlist - 1)], 0xFF);
    EXPECT_EQ(last.Slots[2 * (PedalState::MaxSlotsPerSetlist - 1) + 1], 0);
    EXPECT_EQ(last.Flag, 0);
    // Thirteen setlists of no slots give no table at all, and the one from before is gone.
    pedal.ResetSetlists(13, 0);
    EXPECT_EQ(pedal.SetlistTable().Entries, nullptr);
}

// A copy is a pedal's state of its own: a write the one follows leaves the other as it was,
// and each frees only its own setlists.
TEST(PedalStateCopy, HoldsSetlistsOfItsOwn) {
    PedalState pedal;
    pedal.SetConnected(true);
    pedal.SetCurrentPreset(137);
    // The tag is cut to three characters, so "AMBIENT" is read back as "AMB".
    pedal.SetPresetTag("AMBIENT");
    pedal.SetPresetName("Slow swell");
    pedal.ResetSetlists(3, 4);
    pedal.SetlistToFill(2).Flag = 1;
    // Offset 2 * 3 is the preset byte of slot 3, the last slot of the last setlist, so a copy that
    // stops short would miss it.
    pedal.FollowSetlistWrite(2, 2 * 3, 105);

    PedalState copy = pedal;
    PedalState assigned;
    // The target already owns a table of another size, which makes the assignment replace setlists
    // rather than fill an empty state.
    assigned.ResetSetlists(1, 1);
    assigned = copy;
    for (const PedalState* other : {&copy, &assigned}) {
        EXPECT_TRUE(other->IsConnected());
        EXPECT_EQ(other->CurrentPresetNumber(), 137u);
        EXPECT_STREQ(other->PresetLabel().Tag, "AMB");
        EXPECT_STREQ(other->PresetLabel().Name, "Slow swell");
        // The sizes are asserted before setlist 2 is indexed, since a smaller table would be read
        // out of bounds.
        ASSERT_EQ(other->SetlistTable().Count, 3);
        ASSERT_EQ(other->SetlistTable().SlotsPerSetlist, 4);
        EXPECT_NE(other->SetlistTable().Entries, pedal.SetlistTable().Entries);
        EXPECT_EQ(other->SetlistTable()[2].Flag, 1);
        EXPECT_EQ(other->SetlistTable()[2].Slots[2 * 3], 105);
    }
    copy.FollowSetlistWrite(2, 2 * 3, 7);
    EXPECT_EQ(pedal.SetlistTable()[2].Slots[2 * 3], 105);
    EXPECT_EQ(assigned.SetlistTable()[2].Slots[2 * 3], 105);
    // If the copy shared the table, this would free it and the next line would read released
    // memory.
    pedal.FreeSetlists();
    EXPECT_EQ(copy.SetlistTable()[2].Slots[2 * 3], 7);
}

class ModelFromPedalTest : public devicetest::PedalTest {
protected:
    // The connected flag is part of the pedal state and separate from the link, so both have to be
    // set up.
    void SetUp() override {
        PedalTest::SetUp();
        Process.Attach();
        Process.Link().Take(Device);
        Process.FollowPedal().SetConnected(true);
    }
    // The link is closed before the base class takes its own part down, the reverse of the setup.
    void TearDown() override {
        Process.Link().Close();
        PedalTest::TearDown();
    }
    PARAMETER* At(std::uint32_t index) {
        return Process.GetParameterManager()->GetParameter(static_cast<std::int32_t>(index));
    }
    BriskoProcess Process;
};

TEST_F(ModelFromPedalTest, RangesComeFromThePedalsReplies) {
    struct Case {
        std::uint32_t Index;
        std::int16_t Min;
        std::int16_t Max;
        std::uint8_t Divisor;
    } cases[] = {
        {Param::TunerReference, 430, 450, 20}, {Param::CompressorThreshold, -60, 0, 60},
        {Param::VolumeCurve, 0, 36, 36},       {Param::ExpressionCurve, 0, 36, 36},
        {Param::LfoTempo, 300, 3000, 0x8C},    {Param::BypassPreset, 0, 199, 199},
        {Param::Lfo1Waveform, 0, 7, 7},        {Param::ActiveSetlist, 0, 13, 13},
    };
    for (const Case& c : cases) {
        ParameterReadResponse reply;
        ASSERT_TRUE(Process.ReadDeviceParameter(c.Index, reply)) << c.Index;
        EXPECT_EQ(reply.Minimum, c.Min) << c.Index;
        EXPECT_EQ(reply.Maximum, c.Max) << c.Index;
        ASSERT_TRUE(Process.Controls().ApplyDeviceRange(c.Index, reply.Minimum, reply.Maximum));
        EXPECT_EQ(At(c.Index)->IntMin, c.Min);
        EXPECT_EQ(At(c.Index)->IntMax, c.Max);
        // The divisor is the width of the range kept in eight bits: 450 - 430 is 20 and 0 - (-60)
        // is 60, but 3000 - 300 is 2700, or 0xA8C, of which 0x8C remains.
        EXPECT_EQ(At(c.Index)->Divisor, c.Divisor) << c.Index;
    }
    // A minimum above the maximum is refused. In the next call the range is in order, so there it
    // is the index that is refused.
    EXPECT_FALSE(Process.Controls().ApplyDeviceRange(Param::GateAmount, 5, 4));
    EXPECT_FALSE(Process.Controls().ApplyDeviceRange(7, 0, 4));
}

TEST_F(ModelFromPedalTest, CurveValuesAreShiftedButTheirLayersAreNot) {
    // VolumeCurve at its lowest.
    Pedal().SetValueOnPedal(wire::DeviceCommand::ModuleParameter, 3, 1, 0, 0, -9);
    // The fifth argument selects the layer, here Lo. The base value -9 is shifted by 9 and arrives
    // as 0, while the layer's -5 arrives unchanged.
    Pedal().SetValueOnPedal(wire::DeviceCommand::ModuleParameter, 3, 1, 0, 1, -5);
    ParameterReadResponse reply;
    ASSERT_TRUE(Process.ReadDeviceParameter(Param::VolumeCurve, reply));
    EXPECT_EQ(reply.Value, 0);
    EXPECT_EQ(reply.Lo, -5);
}

TEST_F(ModelFromPedalTest, ControlledFlagFollowsTheModulesSource) {
    ParameterReadResponse reply;
    // Gate source: fixed.
    Pedal().SetValueOnPedal(wire::DeviceCommand::FxSlotParameter, 0, 1, 0, 0, 0);
    // The flag belongs to the reply, so the parameter is read again after each change of source.
    ASSERT_TRUE(Process.ReadDeviceParameter(Param::GateAmount, reply));
    EXPECT_FALSE(reply.Controlled());
    // Gate source: the expression pedal.
    Pedal().SetValueOnPedal(wire::DeviceCommand::FxSlotParameter, 0, 1, 0, 0, 1);
    ASSERT_TRUE(Process.ReadDeviceParameter(Param::GateAmount, reply));
    EXPECT_TRUE(reply.Controlled());
    ASSERT_TRUE(Process.ReadDeviceParameter(Param::GateSource, reply));
    EXPECT_FALSE(reply.Controlled()); // slot fields never are
}

TEST_F(ModelFromPedalTest, StatusAndCompletionGoThroughTheOpenDevice) {
    DeviceStatusReport status;
    Pedal().SetOffline(true);
    // Being offline is something the pedal reports, so the read itself succeeds.
    ASSERT_TRUE(Process.ReadStatus(status));
    EXPECT_TRUE(status.Offline());
    // 0x82 is user preset 2, number 102 once decoded; the other fifteen bytes are zero.
    std::uint8_t data[16] = {0x82};
    ASSERT_TRUE(Process.Link().SendCommand(wire::CategoryPreset, wire::DeviceCommand::CurrentPreset,
                                           nullptr, wire::DirectionWrite, data));
    devicetest::FakeClock clock;
    // The preset is compared after the wait, since a command that was sent need not be finished.
    EXPECT_TRUE(Process.WaitDeviceDone());
    EXPECT_EQ(Pedal().CurrentPreset(), 102);
}

} // namespace
