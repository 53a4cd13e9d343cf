// A preset chosen in the editor, with the selector or the step buttons, and what the pedal does
// meanwhile: a change made on it just as the selection reaches it, a selection it never
// finishes, a selection it does not take.

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>

#include "device/DeviceClock.h"
#include "model/SettingValues.h"
#include "tests/device/OpsFixture.h"
#include "tests/files/HookedEndpoint.h"
#include "tests/support/FaultTableStride.h"

namespace devicetest {
namespace {

using filestest::HookedEndpoint;
using filestest::IsWriteCommand;
using platform::BoxAnswer;
using platform::headless::ScriptMessageBox;

class SelectionTest : public OpsTest {
protected:
    // The pedal behind an endpoint that sees every report, opened and read in full.
    std::shared_ptr<HookedEndpoint> Hook() {
        auto endpoint = std::make_shared<HookedEndpoint>(Pedal());
        filestest::Rewire(Process, *Plugged, endpoint);
        Pedal().ClearLog();
        return endpoint;
    }
    // Makes the pedal's edit buffer modified, as a knob turned on the pedal does.
    void EditOnPedal() {
        ASSERT_TRUE(Pedal().SetValueOnPedal(wire::DeviceCommand::ModuleParameter, 0, 0, 0, 0, 3));
        Process.PollDevice();
        ASSERT_TRUE(Process.Pedal().IsEdited());
    }
    // A value of the setting other than the pedal's.
    int16_t OtherValue(const DeviceAddressRow& row) {
        int16_t value = 0;
        EXPECT_TRUE(Pedal().GetValue(row.Command, row.A, row.B, row.Flag, 0, value));
        return value > 0 ? static_cast<int16_t>(value - 1) : static_cast<int16_t>(value + 1);
    }
    // The preset chosen as the user chooses it: the next one with the step button, or one
    // from the selector. Returns the preset chosen.
    uint32_t Choose(bool step) {
        const uint32_t next = Process.Pedal().CurrentPresetNumber() + 1;
        if (step)
            Process.StepPreset(true);
        else
            Menu(Param::CurrentPreset)->SetValue(static_cast<int32_t>(next),
                                                 {.Notify = true, .Redraw = true});
        return next;
    }
    // A preset chosen as Choose chooses it, the selection's write failing in all its attempts,
    // and the polls after it.
    void ChooseNotTaken(HookedEndpoint& endpoint, bool step) {
        bool failed = false;
        endpoint.BeforeOutput = [&](const std::uint8_t* packet) {
            if (!failed &&
                IsWriteCommand(packet, wire::CategoryPreset, wire::DeviceCommand::CurrentPreset)) {
                failed = true;
                Pedal().FailOutputReports(DeviceCommandAttempts);
            }
        };
        Choose(step);
        PollFor(Process, 5 * 40);
        endpoint.BeforeOutput = nullptr;
        EXPECT_TRUE(failed) << "no selection was sent";
    }
    // Preset 3 or 4 chosen in the selector, with the fault put in at report k of its traffic
    // (each report counted as it is sent or fetched).
    void ChooseWithFaultAt(HookedEndpoint& endpoint, int k, const std::function<void()>& fault) {
        int seen = 0;
        auto count = [&] {
            if (seen++ == k)
                fault();
        };
        endpoint.BeforeOutput = [&](const std::uint8_t*) { count(); };
        endpoint.BeforeInput = count;
        const uint32_t chosen = Process.Pedal().CurrentPresetNumber() == 3 ? 4 : 3;
        Menu(Param::CurrentPreset)->SetValue(static_cast<int32_t>(chosen),
                                             {.Notify = true, .Redraw = true});
        endpoint.BeforeOutput = nullptr;
        endpoint.BeforeInput = nullptr;
    }
    // Every setting of the page against the pedal's.
    void ExpectPageEqualsPedal() {
        for (const DeviceAddressRow& row : DeviceAddressTable) {
            int16_t value = 0;
            ASSERT_TRUE(Pedal().GetValue(row.Command, row.A, row.B, row.Flag, 0, value));
            if (IsShiftedParameter(row.ParamIndex))
                value = static_cast<int16_t>(value + CurveShift);
            EXPECT_FLOAT_EQ(Model(row.ParamIndex), value) << row.ParamIndex;
            if (CControl* control = Control(row.ParamIndex)) {
                EXPECT_EQ(control->Value, value) << row.ParamIndex;
            }
        }
        EXPECT_EQ(Process.Pedal().CurrentPresetNumber(),
                  static_cast<uint32_t>(Pedal().CurrentPreset()));
        EXPECT_EQ(Control(Param::CurrentPreset)->Value, Pedal().CurrentPreset());
    }
};

// Where the change on the pedal meets the selection.
enum class ChangeAt { SelectionSent, CompletionRead };

// A global setting changed on the pedal as the selection reaches it: OutputLevel is named by
// the changed-parameter bitmap (status bit 3), which the pedal drops when it selects;
// SendMidiWhenBypassed has no bit, and the pedal asks for every value (bit 4), which the
// completion wait cannot tell from its done. Either is shown after the selection, with no
// setting read twice.
TEST_F(SelectionTest, AGlobalSettingChangedOnThePedalAsTheSelectionReachesItIsShown) {
    std::shared_ptr<HookedEndpoint> endpoint = Hook();
    for (uint32_t index : {uint32_t{Param::OutputLevel}, uint32_t{Param::SendMidiWhenBypassed}})
        for (ChangeAt at : {ChangeAt::SelectionSent, ChangeAt::CompletionRead})
            for (bool step : {false, true})
                for (bool edited : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << index << (at == ChangeAt::SelectionSent ? " at the selection"
                                                                            : " at its completion")
                                 << (step ? ", stepped" : ", chosen") << (edited ? ", edited" : ""));
                    Process.OnDeviceConnected(true);
                    if (edited) {
                        EditOnPedal();
                        ScriptMessageBox(BoxAnswer::Yes);
                    }
                    const DeviceAddressRow& row = *FindDeviceAddressRow(index);
                    const int16_t changed = OtherValue(row);
                    bool selectionSeen = false;
                    bool madeChange = false;
                    endpoint->BeforeOutput = [&](const std::uint8_t* packet) {
                        if (madeChange || !IsCommandPacket(packet))
                            return;
                        const bool selection = IsWriteCommand(packet, wire::CategoryPreset,
                                                              wire::DeviceCommand::CurrentPreset);
                        if ((at == ChangeAt::SelectionSent && selection) ||
                            (at == ChangeAt::CompletionRead && selectionSeen)) {
                            madeChange = true;
                            Pedal().SetValueOnPedal(row.Command, row.A, row.B, row.Flag, 0,
                                                    changed);
                        }
                        selectionSeen = selectionSeen || selection;
                    };
                    Pedal().ResetCounts();
                    const uint32_t chosen = Choose(step);
                    PollFor(Process, 5 * 40);
                    endpoint->BeforeOutput = nullptr;
                    ASSERT_TRUE(madeChange);
                    EXPECT_EQ(Pedal().CurrentPreset(), static_cast<int>(chosen));
                    EXPECT_FLOAT_EQ(Model(index), changed);
                    if (CControl* control = Control(index)) {
                        EXPECT_EQ(control->Value, changed);
                    }
                    ExpectPageEqualsPedal();
                    EXPECT_EQ(Pedal().Counts().RepeatedReads, 0u);
                    EXPECT_EQ(BoxTexts().size(), edited ? 1u : 0u);
                    platform::headless::ResetModalScript();
                }
}

// With nothing announced the selection costs what reading every value after it costs: the
// selection, its completion, every setting once; no status read before it, no current preset
// read (the pedal has just said it holds the one chosen).
TEST_F(SelectionTest, APresetChosenInTheEditorReadsEveryValueOnce) {
    Connect();
    Pedal().ResetCounts();
    Menu(Param::CurrentPreset)->SetValue(5, {.Notify = true, .Redraw = true});
    const std::vector<Transaction> log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log[0].IsWrite(wire::CategoryPreset, wire::DeviceCommand::CurrentPreset));
    EXPECT_TRUE(log[1].IsRead(wire::CategoryDevice, wire::DeviceCommand::GetStatus));
    EXPECT_EQ(log.size(), 2u + SettingCount);
    EXPECT_EQ(Pedal().Counts().RepeatedReads, 0u);
    ExpectPageEqualsPedal();
}

// A pedal that never finishes a selection holds the window for the protocol's second, not
// more; the page then shows what the pedal holds.
TEST_F(SelectionTest, ASelectionThePedalNeverFinishesEndsAfterASecond) {
    Connect();
    Pedal().SetCompletion(simulator::Completion::Never);
    for (bool step : {false, true}) {
        SCOPED_TRACE(step ? "stepped" : "chosen");
        const uint32_t began = GetDeviceClock().NowMs();
        const uint32_t chosen = Choose(step);
        const uint32_t took = GetDeviceClock().NowMs() - began;
        EXPECT_GE(took, 1000u);
        EXPECT_LT(took, 1050u);
        EXPECT_EQ(Pedal().CurrentPreset(), static_cast<int>(chosen));
        ExpectPageEqualsPedal();
    }
    EXPECT_TRUE(BoxTexts().empty());
}

// A change the pedal announced just before a selection that does not reach it (its write
// fails in all its attempts) is shown by the polls that follow.
TEST_F(SelectionTest, AChangeAnnouncedBeforeASelectionWhoseWriteFailsIsShown) {
    std::shared_ptr<HookedEndpoint> endpoint = Hook();
    for (uint32_t index : {uint32_t{Param::OutputLevel}, uint32_t{Param::SendMidiWhenBypassed}})
        for (bool step : {false, true})
            for (bool edited : {false, true}) {
            SCOPED_TRACE(testing::Message() << index << (step ? ", stepped" : ", chosen")
                                            << (edited ? ", edited" : ""));
            Process.OnDeviceConnected(true);
            if (edited) {
                EditOnPedal();
                ScriptMessageBox(BoxAnswer::Yes);
            }
            const uint32_t before = Process.Pedal().CurrentPresetNumber();
            const DeviceAddressRow& row = *FindDeviceAddressRow(index);
            const int16_t changed = OtherValue(row);
            ASSERT_TRUE(Pedal().SetValueOnPedal(row.Command, row.A, row.B, row.Flag, 0, changed));
            ChooseNotTaken(*endpoint, step);
            EXPECT_EQ(Pedal().CurrentPreset(), static_cast<int>(before));
            EXPECT_FLOAT_EQ(Model(index), changed);
            ExpectPageEqualsPedal();
            platform::headless::ResetModalScript();
        }
}

// A preset chosen with edits, Yes to discarding them, and the selection's write failing in all
// its attempts: the page shows what the discard left, whether the pedal told the discard's end
// or never did.
TEST_F(SelectionTest, ASelectionNotTakenAfterADiscardShowsWhatTheDiscardLeft) {
    std::shared_ptr<HookedEndpoint> endpoint = Hook();
    const DeviceAddressRow& row = *FindDeviceAddressRow(Param::GateThreshold);
    for (bool endTold : {true, false})
        for (bool step : {false, true}) {
            SCOPED_TRACE(testing::Message() << (endTold ? "the discard's end told"
                                                        : "the discard's end never told")
                                            << (step ? ", stepped" : ", chosen"));
            Process.OnDeviceConnected(true);
            const uint32_t before = Process.Pedal().CurrentPresetNumber();
            // A knob turned in the editor.
            Change(Param::GateThreshold, OtherValue(row));
            Process.PollDevice();
            ASSERT_TRUE(Process.Pedal().IsEdited());
            ScriptMessageBox(BoxAnswer::Yes);
            if (!endTold)
                Pedal().FaultCompletions(simulator::Completion::Never, 1);
            ChooseNotTaken(*endpoint, step);
            EXPECT_EQ(Pedal().CurrentPreset(), static_cast<int>(before));
            EXPECT_FALSE(Pedal().Edited());
            EXPECT_FALSE(Process.Pedal().IsEdited());
            ExpectPageEqualsPedal();
            // The question, and the selection not taken.
            EXPECT_EQ(BoxTexts().size(), 2u);
            platform::headless::ResetModalScript();
        }
}

// A selection the pedal did not finish: one it refused (its completion says failed), and one
// whose done was lost on the way while a preset chosen on the pedal took its place. The pedal is
// asked which preset it holds, and the page shows that one, not the one chosen.
TEST_F(SelectionTest, ASelectionThePedalDidNotFinishShowsThePresetThePedalHolds) {
    std::shared_ptr<HookedEndpoint> endpoint = Hook();
    const struct {
        const char* What;
        bool Refused;
        bool Step;
    } cases[] = {
        {"a factory preset the pedal does not have, as a setlist slot may name one", true, false},
        {"its done lost, chosen", false, false},
        {"its done lost, stepped", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Pedal().SelectPresetOnPedal(3);
        Process.OnDeviceConnected(true);
        int holds = 3;
        if (c.Refused) {
            Process.SelectPreset(static_cast<uint32_t>(Config().FactoryPresetCount));
        } else {
            holds = 5;
            bool selected = false;
            bool struck = false;
            endpoint->BeforeOutput = [&](const std::uint8_t* packet) {
                selected = selected || IsWriteCommand(packet, wire::CategoryPreset,
                                                      wire::DeviceCommand::CurrentPreset);
                if (!selected || struck || !IsCommandPacket(packet) ||
                    packet[wire::CommandOffset] != wire::DeviceCommand::GetStatus)
                    return;
                // The completion's first status read: its done, and the done of the preset
                // chosen on the pedal, are lost with its reply.
                struck = true;
                Pedal().SelectPresetOnPedal(holds);
                Pedal().LoseReplies(1);
            };
            Choose(c.Step);
            endpoint->BeforeOutput = nullptr;
            ASSERT_TRUE(struck);
        }
        PollFor(Process, 5 * 40);
        EXPECT_EQ(Pedal().CurrentPreset(), holds);
        ExpectPageEqualsPedal();
        // The pedal logs the selection it refused.
        Pedal().ClearProtocolErrors();
        platform::headless::ResetModalScript();
    }
}

// One fault at each report of a preset chosen in the editor, with a change made on the pedal at
// the same report: once the polls have settled, the page shows what the pedal holds, and nothing
// was said of a fault that the retries mended. A selection the pedal never took (its write
// failing every attempt) is told, once, naming the preset chosen.
TEST_F(SelectionTest, OneFaultAtAnyReportOfASelectionLeavesThePageShowingThePedal) {
    std::shared_ptr<HookedEndpoint> endpoint = Hook();
    const struct {
        const char* Name;
        std::function<void(simulator::VirtualPedal&)> Put;
    } faults[] = {
        {"a lost reply", [](simulator::VirtualPedal& pedal) { pedal.LoseReplies(1); }},
        {"a garbled reply", [](simulator::VirtualPedal& pedal) { pedal.GarbleReplies(1); }},
        {"a short reply", [](simulator::VirtualPedal& pedal) { pedal.ShortReplies(1); }},
        {"a write failing all attempts",
         [](simulator::VirtualPedal& pedal) { pedal.FailOutputReports(DeviceCommandAttempts); }},
        {"a change of the output level",
         [](simulator::VirtualPedal& pedal) {
             std::int16_t level = 0;
             pedal.GetValue(wire::DeviceCommand::GlobalParameter, 0, 0, 0, 0, level);
             pedal.SetValueOnPedal(wire::DeviceCommand::GlobalParameter, 0, 0, 0, 0,
                                   static_cast<std::int16_t>(level == 40 ? 39 : 40));
         }},
        {"a change of SendMidiWhenBypassed",
         [](simulator::VirtualPedal& pedal) {
             const DeviceAddressRow& row = *FindDeviceAddressRow(Param::SendMidiWhenBypassed);
             std::int16_t value = 0;
             pedal.GetValue(row.Command, row.A, row.B, row.Flag, 0, value);
             pedal.SetValueOnPedal(row.Command, row.A, row.B, row.Flag, 0,
                                   static_cast<std::int16_t>(1 - value));
         }},
    };
    // A selection and every value read after it: two reports a transaction.
    const int reports = 2 * (2 + static_cast<int>(SettingCount)) + 2;
    for (std::size_t row = 0; row < std::size(faults); ++row)
        for (int k = 0; k < reports; ++k) {
            if (!faulttable::Strikes(row, static_cast<std::size_t>(k)))
                continue;
            const auto& fault = faults[row];
            SCOPED_TRACE(testing::Message() << fault.Name << " at report " << k);
            // The page showed the pedal at the end of the case before.
            const int chosen = Process.Pedal().CurrentPresetNumber() == 3 ? 4 : 3;
            platform::headless::ResetModalScript();
            ChooseWithFaultAt(*endpoint, k, [&] { fault.Put(Pedal()); });
            PollFor(Process, 2000);
            ExpectPageEqualsPedal();
            if (Pedal().CurrentPreset() != chosen)
                EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                                          "The Brisko did not take the selection of preset F0" +
                                          std::to_string(chosen) +
                                          ": it stays on the preset it had."});
            else
                EXPECT_TRUE(BoxTexts().empty()) << BoxTexts().front();
            if (HasFailure())
                return;
        }
}

// A preset chosen in the editor, with the selector or a step, whose write the pedal refuses
// while the machine stalls inside its report past the silence bound: the pedal answers every
// read before and after, so the selection is told as not taken, and nothing says the pedal
// stopped answering.
TEST_F(SelectionTest, ASelectionRefusedAsTheMachineStallsInItIsToldAsNotTaken) {
    std::shared_ptr<HookedEndpoint> endpoint = Hook();
    for (bool step : {false, true}) {
        SCOPED_TRACE(step ? "stepped" : "chosen");
        const int before = Pedal().CurrentPreset();
        bool struck = false;
        endpoint->BeforeOutput = [&](const std::uint8_t* packet) {
            if (struck ||
                !IsWriteCommand(packet, wire::CategoryPreset, wire::DeviceCommand::CurrentPreset))
                return;
            struck = true;
            platform::headless::AdvanceMs(CHidDevice::SilenceLimitMs + 500);
            Pedal().FailOutputReports(1);
        };
        platform::headless::ResetModalScript();
        const uint32_t chosen = Choose(step);
        endpoint->BeforeOutput = nullptr;
        ASSERT_TRUE(struck);
        PollFor(Process, 2000);
        char number[16];
        FormatPresetNumber(chosen, number);
        const std::string told = "The Brisko did not take the selection of preset " +
                                 std::string(number) + ": it stays on the preset it had.";
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{told});
        EXPECT_EQ(Pedal().CurrentPreset(), before);
        ExpectPageEqualsPedal();
    }
}

// A change of the preset lists (a store no wait of the editor's saw) told in the status reply
// that the selection's completion wait lost: the lists are read again.
TEST_F(SelectionTest, AChangeOfThePresetListsToldInALostCompletionReplyIsRead) {
    std::shared_ptr<HookedEndpoint> endpoint = Hook();
    ASSERT_FALSE(Pedal().UserPreset(60).Used);
    ASSERT_TRUE(Process.StorePreset(60, "NEW", "Stored meanwhile"));
    // The selection's command and data, then the completion's status read: its reply is lost.
    ChooseWithFaultAt(*endpoint, 2, [&] { Pedal().LoseReplies(1); });
    PollFor(Process, 5 * 40);
    const MenuItem* item = Menu(Param::CurrentPreset)->FindItem(FirstUserPreset + 60);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->AlternateText, "NEW | Stored meanwhile");
    ExpectPageEqualsPedal();
}

// The pedal unplugged at any report of a preset chosen in the editor, and plugged in again: the
// page shows the pedal once it is back.
TEST_F(SelectionTest, UnpluggedAtAnyReportOfASelection) {
    const int reports = 2 * (2 + static_cast<int>(SettingCount)) + 2;
    // Every report of the selection and its completion, then a stride through the value reads.
    for (int k = 0; k < reports; k += k < 8 ? 1 : 5) {
        SCOPED_TRACE(testing::Message() << "unplugged at report " << k);
        ChooseWithFaultAt(*Hook(), k, [&] { Plugged->Unplug(); });
        // The system's notices of the device change, as the main window takes them.
        auto deviceChanged = [&] {
            if (Process.ScanForDevices()) {
                Process.OnDeviceConnected(true);
                Process.PollDevice();
            }
        };
        deviceChanged();
        PollFor(Process, 400);
        Plugged->Plug();
        deviceChanged();
        PollFor(Process, 2000);
        ExpectPageEqualsPedal();
        for (const std::string& text : BoxTexts())
            ADD_FAILURE() << text;
        platform::headless::ResetModalScript();
        if (HasFailure())
            return;
    }
}

} // namespace
} // namespace devicetest
