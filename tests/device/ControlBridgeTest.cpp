// The pedal's values on their way to the controls: each value set on its control once, in the
// model once, the page reacting to it once, and nothing of it travelling up to the editor to be
// written back; the setlist slots and the pedal menu shown the same way.

#include <gtest/gtest.h>

#include <memory>

#include "editor/CLFOWaveform.h"
#include "editor/CompressorCurve.h"
#include "editor/PageOptions.h"
#include "model/PARAMETER_GENERIC_INT32s.h"
#include "model/PARAMETER_MANAGER.h"
#include "tests/device/OpsFixture.h"

namespace devicetest {
namespace {

// A setting of the model that counts how often its value is set.
class CountingParameter : public PARAMETER_GENERIC_INT32s {
public:
    CountingParameter(const PARAMETER_GENERIC_INT32s& original, PARAMETER_MANAGER* manager)
        : PARAMETER_GENERIC_INT32s(original.Index, manager, original.DefaultValue) {
        IntMin = original.IntMin;
        IntMax = original.IntMax;
        Divisor = original.Divisor;
        Value = original.Value;
        IntValue = original.IntValue;
    }
    void SetValue(float value) override {
        ++Sets;
        PARAMETER_GENERIC_INT32s::SetValue(value);
    }
    int Sets = 0;
};

class ControlBridgeTest : public OpsTest {
protected:
    // Every value change that reaches the editor, as the editor handles it.
    void CountEditorChanges() {
        Manager.OnHandle = [this](CCMsg* message) {
            if (message->Code != CCMSG_VALUE_CHANGED || message->Param1 >= MaxParameters)
                return false;
            ++EditorChanges;
            Process.SetParameter(message->Param1, message->Value);
            return true;
        };
    }
    // The setting's parameter replaced, for the test, by one that counts its sets.
    CountingParameter& Count(std::uint32_t index) {
        Uncount();
        PARAMETER_MANAGER* manager = Process.ParameterManager;
        auto* original = dynamic_cast<PARAMETER_GENERIC_INT32s*>(
            manager->GetParameter(static_cast<std::int32_t>(index)));
        EXPECT_NE(original, nullptr);
        manager->Unregister(static_cast<std::int32_t>(index), original);
        Counted = std::make_unique<CountingParameter>(*original, manager);
        Original = original;
        return *Counted;
    }
    void Uncount() {
        if (!Counted)
            return;
        Counted.reset(); // leaves the slot as it goes
        Process.ParameterManager->Register(Original->Index, Original);
    }
    void TearDown() override {
        Uncount();
        OpsTest::TearDown();
    }
    bool SetOnPedal(std::uint32_t index, std::int16_t value) {
        const DeviceAddressRow* row = FindDeviceAddressRow(index);
        return row && Pedal().SetValueOnPedal(row->Command, row->A, row->B, row->Flag, 0, value);
    }

    int EditorChanges = 0;
    std::unique_ptr<CountingParameter> Counted;
    PARAMETER* Original = nullptr;
};

// Each row a setting the page reacts to by drawing something of its own.
struct PageReaction {
    const char* Name;
    std::uint32_t Index;
    std::int16_t Value;
    bool (*Shown)(CBackPage& page, std::int16_t value);
};

const PageReaction PageReactions[] = {
    {"LFO waveform", Param::Lfo1Waveform, 2,
     [](CBackPage& page, std::int16_t v) {
         return page.LfoWaveDisplay[0]->ShapeCode == static_cast<std::int32_t>(WaveformShape(v));
     }},
    {"compressor source", Param::CompressorSource, 1,
     [](CBackPage& page, std::int16_t) { return page.CompressorCurveDisplay->Controlled == 1; }},
    {"envelope decay", Param::VolumeEnvelopeDecay, 37,
     [](CBackPage& page, std::int16_t v) {
         return page.PedalHiEnvelopeDisplay->Decay == v && page.PedalLoEnvelopeDisplay->Decay == v;
     }},
};

} // namespace

TEST_F(ControlBridgeTest, APedalValueIsSetOnceAndShownByThePageWithoutReachingTheEditor) {
    Connect();
    CountEditorChanges();
    for (const PageReaction& row : PageReactions) {
        SCOPED_TRACE(row.Name);
        CountingParameter& counted = Count(row.Index);
        ASSERT_FALSE(row.Shown(*Page, row.Value));
        ASSERT_TRUE(SetOnPedal(row.Index, row.Value));
        EditorChanges = 0;
        Pedal().ClearLog();
        Process.PollDevice();
        EXPECT_EQ(Control(row.Index)->Value, row.Value);
        EXPECT_EQ(counted.GetIntValue(), row.Value);
        EXPECT_EQ(counted.Sets, 1);
        EXPECT_TRUE(row.Shown(*Page, row.Value));
        EXPECT_EQ(EditorChanges, 0);
        EXPECT_EQ(CountParameterWrites(Log()), 0);
    }
    // The user's change of the same control still reaches the editor and the pedal, once.
    EditorChanges = 0;
    Pedal().ClearLog();
    Control(Param::Lfo1Waveform)->SetValue(3, {.Notify = true, .Redraw = true});
    EXPECT_EQ(EditorChanges, 1);
    EXPECT_EQ(CountParameterWrites(Log()), 1);
    EXPECT_TRUE(PageReactions[0].Shown(*Page, 3));
}

// The page keeps a trapezoid's rise and fall within 100 by moving the partner; when the pedal's
// rise moves it, the partner is the pedal's already and nothing is written.
TEST_F(ControlBridgeTest, APartnerThePageMovesForAPedalValueIsNotWritten) {
    Connect();
    CountEditorChanges();
    ASSERT_TRUE(SetOnPedal(Param::Lfo1TrapezoidFall, 60));
    ASSERT_TRUE(SetOnPedal(Param::Lfo1TrapezoidRise, 70));
    Pedal().ClearLog();
    Process.PollDevice();
    const std::int32_t rise = Control(Param::Lfo1TrapezoidRise)->Value;
    const std::int32_t fall = Control(Param::Lfo1TrapezoidFall)->Value;
    EXPECT_LE(rise + fall, 100);
    EXPECT_EQ(Page->LfoWaveDisplay[0]->TrapezoidRise, rise);
    EXPECT_EQ(Page->LfoWaveDisplay[0]->TrapezoidFall, fall);
    EXPECT_EQ(CountParameterWrites(Log()), 0);
}

} // namespace devicetest

namespace devicetest {

// A new active setlist from the pedal: the pedal is told of it once and the tab shows the
// setlist's slots, set as the pedal holds them without their changes going up to the editor.
TEST_F(ControlBridgeTest, TheActiveSetlistFromThePedalShowsItsSlotsWithoutReachingTheEditor) {
    Connect();
    CountEditorChanges();
    ASSERT_TRUE(SetOnPedal(Param::ActiveSetlist, 2));
    Pedal().ClearLog();
    Process.PollDevice();
    const simulator::Setlist setlist = Pedal().SetlistAt(1);
    EXPECT_EQ(Control(Param::SetlistSlot1Preset)->Value, setlist.Presets[0]);
    EXPECT_EQ(Control(Param::SetlistSlot1Preset + 1)->Value, setlist.Presets[1]);
    EXPECT_EQ(EditorChanges, 0);
    EXPECT_EQ(CountWrites(Log(), wire::CategorySetlist, wire::DeviceCommand::NotifySetlistChanged),
              1);
    EXPECT_EQ(CountParameterWrites(Log()), 0);
}

// The pedal in use chosen by the user goes away: the search opens the other, and the pedal
// menu, moved to it, shows it without choosing it again, so that it is read in full once.
TEST_F(ControlBridgeTest, ThePedalMenuMovedByASearchDoesNotReadThePedalAgain) {
    simulator::PedalConfig otherConfig;
    otherConfig.Name = "Other pedal";
    auto other = std::make_unique<simulator::InProcessPedal>(otherConfig);
    Connect();
    ASSERT_EQ(HidDeviceRegistry.size(), 2u);
    // The menu is to move from the second item to the first.
    ASSERT_EQ(HidDeviceRegistry[1].Path, other->Path());
    if (Process.Link().Path() != other->Path())
        Menu(Param::SelectedDevice)->SetValue(1, {.Notify = true, .Redraw = true});
    ASSERT_EQ(Process.Link().Path(), other->Path());
    CountEditorChanges();
    other.reset();
    Pedal().ClearLog();
    Process.OnDeviceConnected(Process.ScanForDevices());
    EXPECT_EQ(Process.Link().Path(), HidDeviceRegistry[0].Path);
    EXPECT_EQ(Menu(Param::SelectedDevice)->Value, 0);
    EXPECT_EQ(EditorChanges, 0);
    // A full read asks for the factory preset count once.
    int fullReads = 0;
    for (const Transaction& t : Log())
        fullReads += t.IsRead(wire::CategoryDevice, wire::DeviceCommand::GetFactoryPresetCount);
    EXPECT_EQ(fullReads, 1);
}

} // namespace devicetest

namespace devicetest {

// The page disables the pedal's on-off knob while the on-off mode does not switch on the
// pedal's travel; the knob's own value arriving from the pedal leaves it disabled.
TEST_F(ControlBridgeTest, AValueOfADisabledKnobLeavesItDisabled) {
    Connect();
    ASSERT_TRUE(SetOnPedal(Param::PedalOnOffMode, 0));
    Process.PollDevice();
    ASSERT_FALSE(SwitchesOnTravel(Control(Param::PedalOnOffMode)->Value));
    ASSERT_FALSE(Control(Param::PedalOnOffParam)->Enabled);
    const std::int32_t before = Control(Param::PedalOnOffParam)->Value;
    ASSERT_TRUE(SetOnPedal(Param::PedalOnOffParam, static_cast<std::int16_t>(before + 1)));
    Process.PollDevice();
    EXPECT_EQ(Control(Param::PedalOnOffParam)->Value, before + 1);
    EXPECT_FALSE(Control(Param::PedalOnOffParam)->Enabled);
}

} // namespace devicetest

namespace devicetest {

// A text field shows its setting as the setting formats it, a value from the pedal too.
TEST_F(ControlBridgeTest, ATextFieldShowsThePedalsValue) {
    Connect();
    CControl* field = Control(Param::TunerReference);
    ASSERT_NE(field, nullptr);
    char before[32] = {};
    field->GetText(before, sizeof before);
    const std::int16_t value =
        static_cast<std::int16_t>(field->Value == field->Max ? field->Value - 1 : field->Value + 1);
    ASSERT_TRUE(SetOnPedal(Param::TunerReference, value));
    Process.PollDevice();
    char shown[32] = {};
    field->GetText(shown, sizeof shown);
    char formatted[32] = {};
    Process.ParameterManager->Format(static_cast<std::int32_t>(Param::TunerReference), formatted,
                                     sizeof formatted);
    EXPECT_EQ(Process.ParameterManager->GetIntValue(Param::TunerReference), value);
    EXPECT_STREQ(shown, formatted);
    EXPECT_STRNE(shown, before);
}

} // namespace devicetest
