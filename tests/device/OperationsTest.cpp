// The operations that change the pedal: every control change written at once, preset
// selection, stepping, storing, discarding and deleting, setlist edits, renames and the factory
// reset, against the in-process virtual pedal behind the real main page.

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "tests/device/OpsFixture.h"

namespace devicetest {
namespace {

using platform::BoxAnswer;
using platform::headless::ScriptMessageBox;

// Adds the steps whose own traffic would blur a check of the log. The helpers that prepare a state
// clear the log at the right moment, so that a test can count exactly what its operation sent.
class OperationsTest : public OpsTest {
protected:
    // Moves a control to the value as the user would, from another value when it holds it
    // already, and keeps only the move's own traffic.
    void ChangeTo(uint32_t id, int32_t value) {
        // A failed assertion in a helper returns from the helper alone; the calling test goes on.
        CControl* control = Control(id);
        ASSERT_NE(control, nullptr) << id;
        // Setting a control to the value it already holds is no change, so it is first moved to
        // its maximum, or to its minimum when the value is the maximum.
        if (control->Value == value)
            Change(id, value == control->Max ? control->Min : control->Max);
        // Cleared between the two moves, or the preparing move's write would be counted with the
        // real one.
        Pedal().ClearLog();
        Change(id, value);
    }
    // Makes the pedal's edit buffer modified, as a knob turned on the pedal does.
    void EditOnPedal() {
        Pedal().SetValueOnPedal(wire::DeviceCommand::ModuleParameter, 0, 0, 0, 0, 3);
        // The poll brings the edit made on the pedal into the process's own state; until then the
        // two disagree.
        Process.PollDevice();
        ASSERT_TRUE(Process.Pedal().IsEdited());
        Pedal().ClearLog();
    }
    // Returns the raw first data byte of each preset selection since the log was last cleared, in
    // sending order. The bytes are not decoded, so preset 105 appears as 0x85.
    std::vector<int> SelectionsSent() {
        std::vector<int> sent;
        for (const Transaction& t : Log())
            if (t.IsWrite(wire::CategoryPreset, wire::DeviceCommand::CurrentPreset))
                sent.push_back(t.Second[0]);
        return sent;
    }
};

// One change and the bytes it must put on the wire: four of address and the first two of data. The
// category is not a field because it is 5 in all the cases.
struct WriteCase {
    uint32_t Index;
    int32_t Value;
    int Command;
    std::vector<int> Address;
    std::vector<int> Data;
};

// Each write goes to the address of its row and layer, the value as a signed 16-bit number.
TEST_F(OperationsTest, EveryChangeSendsExactlyItsWrite) {
    Connect();
    // The data is low byte first: 150 is 0x96, 0x00, and -9 is 0xFFF7, sent as 0xF7, 0xFF. For
    // module parameters the third address byte adds two per layer, so Lfo2Waveform has 1 for its
    // base, 3 for Lo and 5 for Hi.
    const WriteCase cases[] = {
        {Param::Hi(Param::GateAttack), 150, 6, {0, 2, 4, 0}, {0x96, 0x00}},
        {Param::Lfo2Waveform, 3, 6, {2, 9, 1, 0}, {3, 0}},
        {Param::Lo(Param::Lfo2Waveform), 2, 6, {2, 9, 3, 0}, {2, 0}},
        {Param::Hi(Param::Lfo2Waveform), 1, 6, {2, 9, 5, 0}, {1, 0}},
        {Param::VolumeCurve, 0, 6, {3, 1, 0, 0}, {0xF7, 0xFF}}, // shown 0 is the pedal's -9
        {Param::MidiChannelIn, 5, 7, {9, 0, 0, 0}, {5, 0}},
        {Param::TunerController, 7, 7, {22, 0, 0, 0}, {7, 0}},
        {Param::PresetMidiOutChannel, 4, 13, {0, 0, 0, 0}, {4, 0}},
        {Param::LfoEnable, 1, 5, {2, 0, 0, 0}, {1, 0}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.Index);
        // A parameter with no control on the page is set through the process instead. Either way
        // the log is clear just before the change.
        if (Control(c.Index)) {
            ChangeTo(c.Index, c.Value);
        } else {
            Pedal().ClearLog();
            Process.SetParameter(c.Index, static_cast<float>(c.Value));
        }
        const std::vector<Transaction> log = Log();
        // Asserted, because the checks below index the first entry.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_TRUE(log[0].IsWrite(5, c.Command));
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(log[0].Address[i], c.Address[i]) << i;
        EXPECT_EQ(log[0].Second[0], c.Data[0]);
        EXPECT_EQ(log[0].Second[1], c.Data[1]);
        EXPECT_FLOAT_EQ(Model(c.Index), static_cast<float>(c.Value));
    }
    std::int16_t stored = 0;
    // The first case's value must have survived the later writes. Here field and layer are
    // separate arguments, 0 and 2, which the wire address joined as 0 + 2 * 2 = 4.
    ASSERT_TRUE(Pedal().GetValue(wire::DeviceCommand::ModuleParameter, 0, 2, 0, 2, stored));
    EXPECT_EQ(stored, 150);
}

TEST_F(OperationsTest, WithoutAPedalAChangeStaysInTheModel) {
    Process.SetParameter(Param::GateAmount, 40.0f);
    EXPECT_FLOAT_EQ(Model(Param::GateAmount), 40.0f);
    EXPECT_TRUE(Log().empty());
    // With no pedal, selecting answers true and storing answers false, so true from a selection
    // does not prove that a pedal changed its preset.
    EXPECT_TRUE(Process.SelectPresetOnDevice(5));
    EXPECT_FALSE(Process.StorePreset(0, "TAG", "Name"));
}

TEST_F(OperationsTest, AFailedWriteIsCounted) {
    Connect();
    // Three failed reports use up all the attempts of one command, which counts as one failed
    // write, not three.
    Pedal().FailOutputReports(3);
    // Picks whichever of 5 and 6 the control does not hold, so that the change is real and leads
    // to a write.
    Change(Param::GateAmount, Control(Param::GateAmount)->Value == 5 ? 6 : 5);
    EXPECT_EQ(Process.Link().FailedWrites(), 1u);
    Pedal().FailOutputReports(3);
    Process.SetMode(true);
    EXPECT_EQ(Process.Link().FailedWrites(), 2u);
    // The planned failures are used up, so the same call leaves the count at 2; success does not
    // reset it.
    Process.SetMode(true);
    EXPECT_EQ(Process.Link().FailedWrites(), 2u);
}

TEST_F(OperationsTest, EchoSuppressedWritesNothing) {
    Connect();
    {
        // Suppression lasts as long as the returned object. Without a named variable it would end
        // with this statement, before the parameter is set.
        const auto echoSuppressed = Process.SuppressEcho();
        Process.SetParameter(Param::GateAmount, 40.0f);
    }
    EXPECT_EQ(CountParameterWrites(Log()), 0);
    // The suppression holds back the write alone; the model still takes the value.
    EXPECT_FLOAT_EQ(Model(Param::GateAmount), 40.0f);
}

TEST_F(OperationsTest, UserAndFactoryPresetsOnTheWire) {
    Connect();
    EXPECT_TRUE(Process.SelectPresetOnDevice(105));
    EXPECT_TRUE(Process.SelectPresetOnDevice(7));
    // The highest preset is 199, so 200 is refused and adds no third entry to the selections sent.
    EXPECT_FALSE(Process.SelectPresetOnDevice(200));
    EXPECT_EQ(SelectionsSent(), (std::vector<int>{0x85, 0x07}));
}

TEST_F(OperationsTest, ChoosingAPresetWhileEditedAsksFirst) {
    Connect();
    // Taken before the refused choice, as the number that the selector and the model must return
    // to.
    const uint32_t before = Process.Pedal().CurrentPresetNumber();
    EditOnPedal();
    ScriptMessageBox(BoxAnswer::No);
    Change(Param::CurrentPreset, 12);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_NE(BoxTexts()[0].find("discard changes"), std::string::npos);
    // No: nothing goes to the pedal, and the selector is back on the pedal's preset.
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(Control(Param::CurrentPreset)->Value, static_cast<int32_t>(before));
    EXPECT_FLOAT_EQ(Model(Param::CurrentPreset), static_cast<float>(before));
    EXPECT_TRUE(Pedal().Edited());

    // The No left the pedal edited, so the same choice asks again, this time with Yes as the
    // answer.
    ScriptMessageBox(BoxAnswer::Yes);
    Change(Param::CurrentPreset, 12);
    const std::vector<Transaction> log = Log();
    // The discard and the wait for its end, the selection, then the wait for it and every
    // value.
    ASSERT_GT(log.size(), 4u);
    EXPECT_TRUE(log[0].IsWrite(wire::CategoryPreset, wire::DeviceCommand::DiscardEdits));
    EXPECT_TRUE(log[1].IsRead(wire::CategoryDevice, wire::DeviceCommand::GetStatus));
    EXPECT_TRUE(log[2].IsWrite(wire::CategoryPreset, wire::DeviceCommand::CurrentPreset));
    EXPECT_EQ(log[2].Second[0], 12);
    EXPECT_TRUE(log[3].IsRead(wire::CategoryDevice, wire::DeviceCommand::GetStatus));
    // Four transactions come first, then one for each setting, which shows that the whole state is
    // read again after a preset change.
    EXPECT_EQ(log.size(), 4u + SettingCount);
    // Showing the values that were read back must not send the selection a second time.
    EXPECT_EQ(CountWrites(log, wire::CategoryPreset, wire::DeviceCommand::CurrentPreset), 1);
    EXPECT_EQ(Pedal().CurrentPreset(), 12);
}

TEST_F(OperationsTest, ChoosingTheCurrentPresetAgainResendsWithoutAsking) {
    Connect();
    EditOnPedal();
    // Choosing the number already current skips the question even though there are edits, but
    // still sends the selection.
    Process.SetParameter(Param::CurrentPreset,
                         static_cast<float>(Process.Pedal().CurrentPresetNumber()));
    EXPECT_TRUE(BoxTexts().empty());
    // The number is compared with the wire byte undecoded, which works while the connected pedal's
    // preset is below 100.
    EXPECT_EQ(SelectionsSent(),
              (std::vector<int>{static_cast<int>(Process.Pedal().CurrentPresetNumber())}));
}

// One question per selection, and one selection on the wire, even when the discard failed.
TEST_F(OperationsTest, SelectPresetAsksOnceAndSendsOnce) {
    Connect();
    EditOnPedal();
    ScriptMessageBox(BoxAnswer::No);
    Process.SelectPreset(20);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(BoxTexts().size(), 1u);

    ScriptMessageBox(BoxAnswer::Yes);
    // The discard fails in all its attempts.
    Pedal().FailOutputReports(3);
    Process.SelectPreset(20);
    // The box texts accumulate over the test, so 2 means one question for each call of
    // SelectPreset.
    EXPECT_EQ(BoxTexts().size(), 2u);
    // The failed discard does not hold back the selection, which still goes out once.
    EXPECT_EQ(SelectionsSent(), (std::vector<int>{20}));
    EXPECT_EQ(Control(Param::CurrentPreset)->Value, 20);
}

// A step from a given preset with a given number of factory presets, and the preset it must reach.
struct StepCase {
    int Factory;
    uint32_t From;
    bool Up;
    int Expected; // -1: nothing selected
};

TEST_F(OperationsTest, StepsCrossTheGapBetweenFactoryAndUserPresets) {
    Connect();
    // With 40 factory presets, 0 to 39 exist and 40 to 99 do not, so a step up from 39 lands on
    // 100 and a step down from 100 on 39. Neither end wraps round. With no factory presets, 100 is
    // the lowest.
    const StepCase cases[] = {
        {40, 39, true, 100}, {40, 100, false, 39}, {40, 199, true, -1}, {40, 0, false, -1},
        {40, 5, true, 6},    {40, 150, false, 149}, {0, 100, false, -1}, {0, 199, false, 198},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Factory << " " << c.From << " " << c.Up);
        // The factory count, the model's preset and the pedal state's preset are all set by hand,
        // so the step starts from one agreed position whatever the previous case left.
        Process.FollowPedal().SetFactoryPresetCount(static_cast<uint8_t>(c.Factory));
        Process.ParameterManager->SetValue(Param::CurrentPreset, static_cast<float>(c.From));
        Process.FollowPedal().SetCurrentPreset(c.From);
        Pedal().ClearLog();
        Process.StepPreset(c.Up);
        const std::vector<int> sent = SelectionsSent();
        if (c.Expected < 0) {
            EXPECT_TRUE(sent.empty());
            EXPECT_FLOAT_EQ(Model(Param::CurrentPreset), static_cast<float>(c.From));
        } else {
            // The expected number in wire form: a user preset has the top bit set and its slot
            // below it, so 149 becomes 0x80 + 49 = 0xB1.
            const int wire = c.Expected < 100 ? c.Expected : 0x80 + c.Expected - 100;
            EXPECT_EQ(sent, (std::vector<int>{wire}));
            EXPECT_FLOAT_EQ(Model(Param::CurrentPreset), static_cast<float>(c.Expected));
        }
    }
}

TEST_F(OperationsTest, StoreWritesBothPartsAndThePedalKeepsThePreset) {
    Connect();
    char tag[4] = "NEW";
    // Twenty characters and the terminator fill the array exactly, so this is the longest name it
    // can hold.
    char name[21] = "A Twenty Char Name!!";
    EXPECT_TRUE(Process.StorePreset(42, tag, name));
    const std::vector<Transaction> log = Log();
    // Three tag and twenty name characters make 23 bytes. The first part takes 16, the tag and 13
    // of the name, and the second takes the remaining 7.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].IsWrite(wire::CategoryPreset, wire::DeviceCommand::StorePreset));
    // The first address byte is the number of the part and the second is the user slot.
    EXPECT_EQ(log[0].Address[0], 0);
    EXPECT_EQ(log[0].Address[1], 42);
    EXPECT_EQ(std::string(log[0].Second.begin(), log[0].Second.begin() + 16),
              "NEWA Twenty Char");
    EXPECT_EQ(log[1].Address[0], 1);
    EXPECT_EQ(std::string(log[1].Second.begin(), log[1].Second.begin() + 7), " Name!!");
    // Bytes 7..15 of the second part keep the first part's.
    EXPECT_TRUE(std::equal(log[1].Second.begin() + 7, log[1].Second.end(),
                           log[0].Second.begin() + 7));
    const simulator::Preset stored = Pedal().UserPreset(42);
    EXPECT_TRUE(stored.Used);
    EXPECT_EQ(stored.Tag, "NEW");
    EXPECT_EQ(stored.Name, "A Twenty Char Name!!");
}

TEST_F(OperationsTest, AShortNameIsStoredZeroFilled) {
    Connect();
    char name[21];
    // The buffer is filled with 'x' first, and the copy of three bytes brings the terminator
    // along. Anything sent from beyond the terminator would show up in the stored name.
    std::memset(name, 'x', sizeof name);
    std::memcpy(name, "Hi", 3);
    EXPECT_TRUE(Process.StorePreset(7, "AB", name));
    EXPECT_EQ(Pedal().UserPreset(7).Name, "Hi");
    EXPECT_EQ(Pedal().UserPreset(7).Tag.substr(0, 2), "AB");
}

TEST_F(OperationsTest, DeleteTouchesOnlyAUserPreset) {
    Connect();
    // Set directly in the manager, so the model names the preset without a selection reaching the
    // pedal. Deletion goes by this value, and 12 is a factory preset, so nothing is sent.
    Process.ParameterManager->SetValue(Param::CurrentPreset, 12.0f);
    Process.DeleteCurrentPreset();
    EXPECT_TRUE(Log().empty());

    ASSERT_TRUE(Pedal().UserPreset(1).Used);
    Process.ParameterManager->SetValue(Param::CurrentPreset, 101.0f);
    Process.DeleteCurrentPreset();
    const std::vector<Transaction> log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log[0].IsWrite(wire::CategoryPreset, wire::DeviceCommand::DeleteUserPreset));
    // The wire carries the user slot, not the preset number: 101 - 100 = 1.
    EXPECT_EQ(log[0].Address[0], 1);
    EXPECT_FALSE(Pedal().UserPreset(1).Used);
    // The preset lists no longer offer it.
    EXPECT_EQ(Menu(Param::CurrentPreset)->FindItem(101), nullptr);
    EXPECT_NE(Menu(Param::CurrentPreset)->FindItem(100), nullptr);
}

// A delete whose rebuild of the preset menus meets a tag read that fails, and its one read
// again: the setlist slot menus list the preset without its tag until a later poll reads it.
TEST_F(OperationsTest, ATagReadThatFailsAfterADeleteIsReadAgainByALaterPoll) {
    Connect();
    const MenuItem* item = Menu(Param::SetlistSlot1Preset)->FindItem(0);
    ASSERT_NE(item, nullptr);
    // Copied as a string, because the menus are rebuilt below and the item is looked up anew each
    // time.
    const std::string label = item->Label;
    Process.ParameterManager->SetValue(Param::CurrentPreset, 101.0f);
    // Every tag read of the preset selector's list fails (it keeps the labels it had), and the
    // first of the slot menus' list, F00's read again.
    int listed = Process.Pedal().NumberOfFactoryPresets();
    // Counts the user presets in use, leaving out slot 1 because the delete frees it before the
    // lists are rebuilt.
    for (int slot = 0; slot < static_cast<int>(UserPresetCount); ++slot)
        listed += slot != 1 && Pedal().UserPreset(slot).Used;
    Pedal().FaultRepliesTo(wire::CategoryPreset, wire::DeviceCommand::GetPresetTag,
                           (listed + 1) * DeviceCommandAttempts, true);
    Process.DeleteCurrentPreset();
    ASSERT_FALSE(Pedal().UserPreset(1).Used);
    // The step is the number of slots less one, so this looks at the first and the last slot
    // alone.
    for (uint32_t j = 0; j < Param::SetlistSlots; j += Param::SetlistSlots - 1) {
        item = Menu(Param::SetlistSlot1Preset + j)->FindItem(0);
        ASSERT_NE(item, nullptr);
        // If the fault had missed, the label would be right already and the recovery below would
        // pass without having been tested.
        ASSERT_NE(item->Label, label) << "the fault missed the tag read";
    }
    // Nothing but polling happens here, so the tag can come back through a poll alone.
    PollFor(Process, 80);
    for (uint32_t j = 0; j < Param::SetlistSlots; ++j) {
        SCOPED_TRACE(j);
        item = Menu(Param::SetlistSlot1Preset + j)->FindItem(0);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Label, label);
        // Repairing the label must not bring the deleted preset back.
        EXPECT_EQ(Menu(Param::SetlistSlot1Preset + j)->FindItem(101), nullptr);
    }
}

TEST_F(OperationsTest, DiscardClearsEditedOnlyWhenThePedalTookIt) {
    Connect();
    EditOnPedal();
    // The discard fails in all three attempts. The pedal still has its edits then, so the flag
    // must stay set, or a later preset change would not ask.
    Pedal().FailOutputReports(3);
    Process.DiscardEdits();
    EXPECT_TRUE(Process.Pedal().IsEdited());
    Process.DiscardEdits();
    EXPECT_FALSE(Process.Pedal().IsEdited());
    EXPECT_FALSE(Pedal().Edited());
}

TEST_F(OperationsTest, RenameWritesTheNameStoresItAndRebuildsTheDeviceMenu) {
    Connect();
    Process.ParameterManager->Parse(Param::DeviceName, "Stage Left");
    char text[17] = "Stage Left";
    Process.ParameterManager->SetData(Param::DeviceName, text);
    // The 0.0f carries nothing: the name was put into the parameter's data beforehand, and this
    // call sets off the write.
    Process.SetParameter(Param::DeviceName, 0.0f);
    const std::vector<Transaction> log = Log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_TRUE(log[0].IsWrite(wire::CategoryDevice, wire::DeviceCommand::DeviceName));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(log[0].Second.data())), "Stage Left");
    // "Stage Left" is ten bytes long, so from byte 10 on the field must be zero, with no remains
    // of a longer name.
    EXPECT_TRUE(std::all_of(log[0].Second.begin() + 10, log[0].Second.end(),
                            [](uint8_t b) { return b == 0; }));
    // The store follows the name, since it keeps whatever name the pedal holds at that moment. The
    // name is then read back.
    EXPECT_TRUE(log[1].IsWrite(wire::CategoryDevice, wire::DeviceCommand::StoreSettings));
    EXPECT_TRUE(log[2].IsRead(wire::CategoryDevice, wire::DeviceCommand::DeviceName));
    EXPECT_EQ(Pedal().StoredName(), "Stage Left");
    const MenuItem* item = Menu(Param::SelectedDevice)->FindItem(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Label, "Stage Left");
}

// A rename whose writes the pedal does not take from a report of it on (the name's two, then
// the store's): the store is sent once more, a name taken and never stored is told, once, and
// the field shows the name the pedal holds.
struct RenameCase {
    const char* What;
    const char* Name;
    int FirstFailed;  // the report of the rename the failures begin at
    int Transactions; // the transactions that fail from there
    bool Named;       // the pedal holds the new name
    bool Stored;      // it stored the name it holds, which it keeps through a power-off
    const char* Told; // the box, or null
};

TEST_F(OperationsTest, ANameThePedalTookIsStoredOrToldNotStored) {
    // The cases build on each other. The second leaves "Stage Right" held but not stored; in the
    // third the new name fails while the store succeeds, so "Stage Right" becomes the stored name.
    const RenameCase cases[] = {
        {"the store sent again", "Stage Left", 2, 1, true, true, nullptr},
        {"the store not taken again", "Stage Right", 2, 2, true, false,
         "The Brisko took the name \"Stage Right\" but did not store it: once it is switched "
         "off, it has its old name again."},
        {"the name not taken", "Back Line", 0, 1, false, true, nullptr},
        {"neither the name nor its store taken", "Front Row", 0, 3, false, false, nullptr},
    };
    Connect();
    for (const RenameCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Both names are taken afresh for each case, as the values that must remain where the
        // rename fails.
        const std::string named = Pedal().Name();
        const std::string stored = Pedal().StoredName();
        const size_t boxes = BoxTexts().size();
        // The name takes reports 0 and 1 of the rename and the store begins at 2, counted on from
        // the reports planned so far.
        const std::uint64_t first = Pedal().PlannedReports() + c.FirstFailed;
        // The failures are armed when the chosen report comes up, so those before it go through.
        // Each transaction has to fail in all its attempts, hence the multiplication.
        Pedal().OnReportPlanned([&](std::uint64_t planned, bool) {
            if (planned == first)
                Pedal().FailOutputReports(c.Transactions * DeviceCommandAttempts);
        });
        char text[17] = {};
        std::snprintf(text, sizeof text, "%s", c.Name);
        Process.ParameterManager->SetData(Param::DeviceName, text);
        Process.SetParameter(Param::DeviceName, 0.0f);
        // The callback refers to locals of this pass of the loop, so it is removed before they go
        // out of scope.
        Pedal().OnReportPlanned(nullptr);
        EXPECT_EQ(Pedal().Name(), c.Named ? std::string(c.Name) : named);
        EXPECT_EQ(Pedal().StoredName(), c.Stored ? Pedal().Name() : stored);
        const std::vector<std::string> all = BoxTexts();
        // Skips the boxes of earlier cases, which are still in the list.
        const std::vector<std::string> told(all.begin() + static_cast<std::ptrdiff_t>(boxes),
                                            all.end());
        EXPECT_EQ(told, c.Told ? std::vector<std::string>{c.Told} : std::vector<std::string>{});
        char shown[32] = {};
        // The field is compared with the pedal's name, not with the one typed, so after a failed
        // rename it must have gone back.
        Control(Param::DeviceName)->GetText(shown, sizeof shown);
        EXPECT_EQ(std::string(shown), Pedal().Name());
    }
}

TEST_F(OperationsTest, FactoryResetKeepsTheNameAndReadsEverythingAgain) {
    Connect();
    ScriptMessageBox(BoxAnswer::No);
    // With No as the answer, not a single transaction goes out.
    Process.FactoryReset();
    EXPECT_TRUE(Log().empty());

    const uint32_t start = platform::NowMs();
    ScriptMessageBox(BoxAnswer::Yes);
    Process.FactoryReset();
    const std::vector<Transaction> log = Log();
    ASSERT_GT(log.size(), 4u);
    EXPECT_TRUE(log[0].IsWrite(wire::CategoryDevice, wire::DeviceCommand::FactoryReset));
    // The reset command carries its four-byte code in the address, not in the data.
    EXPECT_EQ(std::vector<uint8_t>(log[0].Address, log[0].Address + 4),
              std::vector<uint8_t>(wire::FactoryResetCode, wire::FactoryResetCode + 4));
    EXPECT_TRUE(log[1].IsWrite(wire::CategoryDevice, wire::DeviceCommand::DeviceName));
    // The reset takes the name away, so the name is written again right after it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(log[1].Second.data()), 6), "Brisko");
    // The name is stored, so the pedal keeps it.
    EXPECT_TRUE(log[2].IsWrite(wire::CategoryDevice, wire::DeviceCommand::StoreSettings));
    // Then the full read.
    EXPECT_TRUE(log[3].IsRead(wire::CategoryPreset, wire::DeviceCommand::CurrentPreset));
    // At least 200 ms must pass during the reset. The unsigned difference stays right even if the
    // millisecond counter wraps round in between.
    EXPECT_GE(platform::NowMs() - start, 200u);
    EXPECT_EQ(Pedal().FactoryResets(), 1);
    EXPECT_EQ(Pedal().StoredName(), "Brisko");
}

TEST_F(OperationsTest, ModeFlagIsWritten) {
    Connect();
    Change(Param::ModeFlag, 1);
    EXPECT_TRUE(Pedal().Mode());
}

// ---- Setlists ----

class SetlistTest : public OperationsTest {
protected:
    // The control counts from 1, with 0 for setlists off, while the pedal's setlists count from 0:
    // choosing 3 makes setlist 2 active. The log is cleared so that later checks see the edits
    // alone.
    void ChooseSetlist(int value) {
        ChangeTo(Param::ActiveSetlist, value);
        Pedal().ClearLog();
    }
};

TEST_F(SetlistTest, ChoosingASetlistNotifiesAndShowsItWithoutWritingIt) {
    Connect();
    ChangeTo(Param::ActiveSetlist, 2);
    const std::vector<Transaction> log = Log();
    EXPECT_EQ(CountWrites(log, wire::CategorySetlist, wire::DeviceCommand::NotifySetlistChanged),
              1);
    // Filling the slot controls from the chosen setlist must not write those values back to the
    // pedal.
    EXPECT_EQ(CountWrites(log, wire::CategorySetlist, wire::DeviceCommand::SetlistSlotPreset) +
                  CountWrites(log, wire::CategorySetlist, wire::DeviceCommand::SetlistSlotProgram),
              0);
    const simulator::Setlist setlist = Pedal().SetlistAt(1);
    for (uint32_t j = 0; j < Param::SetlistSlots; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(Control(Param::SetlistSlot1Preset + j)->Value, setlist.Presets[j]);
        EXPECT_EQ(Control(Param::SetlistSlot1Program + j)->Value, setlist.Programs[j]);
    }
}

TEST_F(SetlistTest, SlotEditsAreWrittenToTheActiveSetlist) {
    Connect();
    ChooseSetlist(3);
    Change(Param::SetlistSlot1Preset + 4, 101);
    Change(Param::SetlistSlot1Program + 4, 9);
    EXPECT_EQ(Pedal().SetlistAt(2).Presets[4], 101);
    EXPECT_EQ(Pedal().SetlistAt(2).Programs[4], 9);
    // The process's own table follows the write as well. Slot 4 has its preset byte at 2 * 4 = 8.
    EXPECT_EQ(Process.Pedal().SetlistTable()[2].Slots[8], 101);
}

TEST_F(SetlistTest, SlotButtons) {
    Connect();
    ChooseSetlist(3);
    Change(Param::SetlistSlot1Preset + 1, 7);
    // 255 marks the slot as empty, the same 0xFF that a fresh setlist table holds.
    Change(Param::SetlistSlot1Preset + 2, 255);
    Pedal().ClearLog();

    Change(Param::SetlistSlot1Button + 1, 1);
    EXPECT_EQ(SelectionsSent(), (std::vector<int>{7}));
    EXPECT_EQ(Control(Param::SetlistSlot1Button + 1)->Value, 1);

    // An empty slot springs back and selects nothing.
    Pedal().ClearLog();
    Change(Param::SetlistSlot1Button + 2, 1);
    EXPECT_TRUE(SelectionsSent().empty());
    EXPECT_EQ(Control(Param::SetlistSlot1Button + 2)->Value, 0);

    // With the setlists off nothing happens at all.
    ChooseSetlist(0);
    // The button is still down from before, so it is released first to make the next line a real
    // press.
    Change(Param::SetlistSlot1Button + 1, 0);
    Change(Param::SetlistSlot1Button + 1, 1);
    EXPECT_TRUE(Log().empty());
}

TEST_F(SetlistTest, TheDescriptionIsWrittenInTwoZeroFilledHalves) {
    Connect();
    ChooseSetlist(2);
    auto* field = dynamic_cast<CCValueDisplay*>(Control(Param::SetlistDescription));
    ASSERT_NE(field, nullptr);
    field->SetText("Friday set", false);
    // As with the device name, the value is a mere trigger; the text comes from the field.
    Process.SetParameter(Param::SetlistDescription, 0.0f);
    const std::vector<Transaction> log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].IsWrite(wire::CategorySetlist, wire::DeviceCommand::SetlistName));
    // Address byte 0 is the setlist, 1 for the chosen 2, and address byte 1 tells which half is
    // sent.
    EXPECT_EQ(log[0].Address[0], 1);
    EXPECT_EQ(log[1].Address[1], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(log[0].Second.data()), 10), "Friday set");
    // The text fits into the first half, yet the second is sent too, so that zeros replace
    // whatever a longer description had left there.
    EXPECT_TRUE(std::all_of(log[1].Second.begin(), log[1].Second.end(),
                            [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(Pedal().SetlistAt(1).Name.substr(0, 10), "Friday set");
}

} // namespace
} // namespace devicetest
