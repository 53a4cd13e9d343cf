/*
 * Drives the page with value changes and direct calls, then reads its public controls and displays
 * to see how it reacted. Changes go either through a control or, with Report, straight to the
 * page's message handler. The fixture hooks the manager and appends every value change that
 * arrives there to ToEditor, in order of arrival. That list keeps growing during a test, so a test
 * that compares it exactly must clear it just before the change it examines.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "device/PedalState.h"
#include "editor/CLFOWaveform.h"
#include "editor/CompressorCurve.h"
#include "editor/CPrefs.h"
#include "editor/PageOptions.h"
#include "framework/controls/CCIndicator.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "framework/controls/CCMeter.h"
#include "framework/controls/CCOnOffButton.h"
#include "framework/controls/CCPanel.h"
#include "framework/controls/CCTextCtrl.h"
#include "model/EditorIds.h"
#include "model/ParameterIndex.h"
#include "tests/editor/PageFixture.h"

namespace {

class PageStateTest : public PageTest {
protected:
    // The hook captures this and writes to ToEditor, so it must not be called once the fixture's
    // members are gone.
    PageStateTest() {
        // What reaches the editor: every 514 that the page lets through.
        Manager.OnHandle = [this](CCMsg* message) {
            // The message carries the value unsigned; the cast brings back negative ones such as
            // -45.
            if (message->Code == CCMSG_VALUE_CHANGED)
                ToEditor.emplace_back(message->Param1, static_cast<int32_t>(message->Param2));
            return false;
        };
    }
    // Sets a control's limits by hand, so that the values a test sends next lie within them.
    void Ranged(uint32_t id, int32_t min, int32_t max) { Control(id)->SetRange(min, max); }
    // A 514 as a control sends it, straight to the page.
    void Report(uint32_t id, int32_t value) {
        // Skipping the control lets values outside its range, such as -5 or 250, reach the page.
        // The message lives on the stack and is valid for this one call.
        CCMsg message(CCMSG_VALUE_CHANGED, id, static_cast<uint32_t>(value), 0.0f, nullptr);
        EXPECT_FALSE(Page->OnMessage(&message)) << "a change goes on to the editor";
    }
    std::vector<std::pair<uint32_t, int32_t>> ToEditor;
};

} // namespace

TEST_F(PageStateTest, PresetNumberAndDeleteButton) {
    // Presets 0 to 99 show as F and cannot be deleted; from 100 on they show as P and can. The
    // number is the last two digits, so 199 gives P99 and the out-of-range 250 gives P50, while -5
    // falls back to F00.
    const struct {
        int32_t Preset;
        const char* Text;
        bool Delete;
    } cases[] = {{0, "F00", false},  {99, "F99", false}, {100, "P00", true},
                 {199, "P99", true}, {-5, "F00", false}, {250, "P50", true}};
    for (const auto& c : cases) {
        Report(Param::CurrentPreset, c.Preset);
        EXPECT_EQ(Page->PresetNumberText->Text, c.Text) << c.Preset;
        EXPECT_EQ(Page->DeleteButton->Enabled != 0, c.Delete) << c.Preset;
    }
    // Preset 150 could be deleted by its number, so a disabled button here can come only from the
    // offline state. The number text keeps following.
    Page->SetOffline(true);
    Report(Param::CurrentPreset, 150);
    EXPECT_EQ(Page->PresetNumberText->Text, "P50");
    EXPECT_FALSE(Page->DeleteButton->Enabled) << "never while offline";
}

TEST_F(PageStateTest, RiseAndFallNeverSumAboveHundred) {
    for (uint32_t id : {Param::Lfo1TrapezoidRise, Param::Lfo1TrapezoidFall,
                        Param::Lfo2TrapezoidRise, Param::Lfo2TrapezoidFall})
        Ranged(id, 0, 100);
    // 40 and 60 add up to exactly 100, so the rise of 60 below must leave the fall alone.
    Change(Param::Lfo1TrapezoidFall, 40);
    ToEditor.clear();
    Change(Param::Lfo1TrapezoidRise, 60);
    EXPECT_EQ(Control(Param::Lfo1TrapezoidFall)->Value, 40);
    EXPECT_EQ(Page->LfoWaveDisplay[0]->TrapezoidRise, 60);
    EXPECT_EQ(Page->LfoWaveDisplay[0]->TrapezoidFall, 40);
    // Drops the uncorrected change, so that the exact comparison below sees just the two messages
    // of the next step. A rise of 70 with a fall of 40 would make 110, so the fall has to give way
    // to 30.
    ToEditor.clear();
    Change(Param::Lfo1TrapezoidRise, 70);
    EXPECT_EQ(Control(Param::Lfo1TrapezoidFall)->Value, 30);
    EXPECT_EQ(Page->LfoWaveDisplay[0]->TrapezoidRise, 70);
    EXPECT_EQ(Page->LfoWaveDisplay[0]->TrapezoidFall, 30);
    // The correction goes to the pedal too, before the change that caused it.
    EXPECT_EQ(ToEditor, (std::vector<std::pair<uint32_t, int32_t>>{
                            {Param::Lfo1TrapezoidFall, 30}, {Param::Lfo1TrapezoidRise, 70}}));
    // The second section's pair, the fall moved.
    Change(Param::Lfo2TrapezoidRise, 80);
    // 80 and 50 would make 130. The value just moved is kept and the other one yields, so here the
    // rise drops to 50.
    Change(Param::Lfo2TrapezoidFall, 50);
    EXPECT_EQ(Control(Param::Lfo2TrapezoidRise)->Value, 50);
    EXPECT_EQ(Page->LfoWaveDisplay[1]->TrapezoidRise, 50);
    EXPECT_EQ(Page->LfoWaveDisplay[1]->TrapezoidFall, 50);
}

TEST_F(PageStateTest, DisplaysFollowTheirSettings) {
    // One range wide enough for every value sent to these controls below, from -45 to 700.
    for (uint32_t id :
         {Param::Lfo1Symmetry, Param::Lo(Param::Lfo1Symmetry), Param::Hi(Param::Lfo1Symmetry),
          Param::VolumeEnvelopeDecay, Param::VolumeEnvelopeSustain, Param::VolumeEnvelopeRelease,
          Param::Lo(Param::VolumeEnvelopeAttack), Param::Hi(Param::VolumeEnvelopeAttack),
          Param::GateAmount, Param::GateThreshold, Param::CompressorAmount,
          Param::Lo(Param::CompressorThreshold)})
        Ranged(id, -100, 1000);
    Ranged(Param::Lfo2Waveform, 0, 7);
    Change(Param::Lfo2Waveform, 6);
    EXPECT_EQ(Page->LfoWaveDisplay[1]->ShapeCode, LfoShapeRandom) << "Random";
    Change(Param::Lfo2Waveform, 0);
    EXPECT_EQ(Page->LfoWaveDisplay[1]->ShapeCode, LfoShapeSine) << "Sine";
    // Both layers' symmetry settings feed the same display, so the later change replaces the
    // earlier one.
    Change(Param::Hi(Param::Lfo1Symmetry), 70);
    EXPECT_EQ(Page->LfoWaveDisplay[0]->Symmetry, 70);
    Change(Param::Lo(Param::Lfo1Symmetry), 20);
    EXPECT_EQ(Page->LfoWaveDisplay[0]->Symmetry, 20) << "the layer changed last";

    Change(Param::VolumeEnvelopeDecay, 300);
    Change(Param::VolumeEnvelopeSustain, -30);
    Change(Param::VolumeEnvelopeRelease, 700);
    // Decay, sustain and release reach both envelope displays, but attack is kept per layer. Hi is
    // changed last, so Lo still reading 111 shows that a change to Hi leaves Lo alone.
    Change(Param::Lo(Param::VolumeEnvelopeAttack), 111);
    Change(Param::Hi(Param::VolumeEnvelopeAttack), 222);
    for (CLFOWaveform* envelope : {Page->PedalHiEnvelopeDisplay, Page->PedalLoEnvelopeDisplay}) {
        EXPECT_EQ(envelope->Decay, 300);
        EXPECT_EQ(envelope->Sustain, -30);
        EXPECT_EQ(envelope->Release, 700);
    }
    EXPECT_EQ(Page->PedalLoEnvelopeDisplay->Attack, 111);
    EXPECT_EQ(Page->PedalHiEnvelopeDisplay->Attack, 222);

    Ranged(Param::VolumeCurve, 0, 36);
    Ranged(Param::ExpressionCurve, 0, 36);
    // Both expectations equal the menu index less 9: index 9 is Linear and gives 0, and the last
    // index, 36, gives 27.
    Change(Param::VolumeCurve, 9);
    EXPECT_EQ(Page->VolumeCurveDisplay->TaperShape, 0);
    Change(Param::ExpressionCurve, 36);
    EXPECT_EQ(Page->ExpressionCurveDisplay->TaperShape, 27);

    CompressorCurve* curve = Page->CompressorCurveDisplay;
    Change(Param::GateAmount, 70);
    Change(Param::GateThreshold, -45);
    EXPECT_EQ(curve->GateSection.Amount, 70);
    EXPECT_EQ(curve->GateSection.Threshold, -45);
    // The plain compressor id lands in section 0 and its Lo variant in section 1.
    Change(Param::CompressorAmount, 80);
    Change(Param::Lo(Param::CompressorThreshold), -30);
    EXPECT_EQ(curve->Sections[0].Amount, 80);
    EXPECT_EQ(curve->Sections[1].Threshold, -30);
    Change(Param::GateEnable, 1);
    Change(Param::CompressorEnable, 1);
    // The source menu's ids go up to 3, which is MIDI, so the range has to reach that far.
    Ranged(Param::CompressorSource, 0, 3);
    Change(Param::CompressorSource, SourceMidi);
    EXPECT_TRUE(curve->GateEnabled);
    EXPECT_TRUE(curve->CompressorEnabled);
    EXPECT_TRUE(curve->Controlled);
}

TEST_F(PageStateTest, MeterLevelsAndTheCurvesLivePoint) {
    CompressorCurve* curve = Page->CompressorCurveDisplay;
    EXPECT_EQ(Page->MeterA->Value, -8960) << "below its range it starts at the bottom";
    Change(Param::CompressorEnable, 1);
    Ranged(Param::CompressorSource, 0, 3);
    Change(Param::CompressorSource, SourcePedal);
    // The two reductions add up for the curve's marker, although each has a meter of its own.
    Page->SetMeterValues(200, 16, 8, -640, 1234, 0x80);
    EXPECT_EQ(Page->MeterD->Value, 200);
    EXPECT_EQ(Page->MeterC->Value, 16);
    EXPECT_EQ(Page->MeterB->Value, 8);
    EXPECT_EQ(Page->MeterA->Value, -640);
    // -640 is -5 dB in; 24 quarter decibels of reduction give -11 dB out. On the 360 x 164
    // background the plot maps -84..24 dB to x 24..355 and y 146..4.
    EXPECT_EQ(curve->MarkerX, 266);
    // Worked out, x is 24 + 79 / 108 * 331 = 266.1 and y is 146 - 73 / 108 * 142 = 50.02.
    EXPECT_EQ(curve->MarkerY, 50);
    EXPECT_EQ(curve->ControlPosition, 0x8000);
    Page->SetMeterValues(0, 0, 0, -8960, 0, 0xFF);
    // The 8-bit control value widens to 16 bits. 0x80 gives 0x8000, but the top value must give
    // the full 0xFFFF and not the 0xFF00 of a plain shift.
    EXPECT_EQ(curve->ControlPosition, 0xFFFF);
    // Left of the plot the point still rounds to the nearest pixel: -92 dB lies at x -0.5 and
    // a bit, which is -1, not 0.
    Page->SetMeterValues(0, 0, 0, -92 * 128, 0, 0);
    // These two assertions make sure the example still tests rounding: 24 - 8 / 108 * 331 is about
    // -0.52, which truncation would turn into 0. The level, -11776, also lies below the input
    // meter's bottom of -8960, so the marker has to follow the level given and not the meter's
    // value.
    ASSERT_LT(curve->LevelToX(-92.0f), -0.5f);
    ASSERT_GT(curve->LevelToX(-92.0f), -1.0f);
    EXPECT_EQ(curve->MarkerX, -1);
}

TEST_F(PageStateTest, AMovingMarkerIsDrawnAgainWhereItWasAndIsAsAWholeDrawWouldShowIt) {
    CompressorCurve* curve = Page->CompressorCurveDisplay;
    Change(Param::CompressorEnable, 1);
    Page->SetMeterValues(200, 16, 8, -640, 0, 0);
    // Starts from a fully drawn buffer, then empties the record of copies, so that what is
    // recorded later belongs to the marker's move alone.
    Manager.DrawAll();
    Manager.TakeCopies();
    // The rectangle follows the marker's current position, so it must be read before the levels
    // change.
    const CCRect before = curve->MarkerRect();
    Page->SetMeterValues(200, 4, 0, -1920, 0, 0);
    const CCRect after = curve->MarkerRect();
    ASSERT_FALSE(before.IsEmpty());
    ASSERT_NE(before.left, after.left);
    // The meters beside it are copied on their own; of the display only the marker's area.
    CCRect both = before;
    // The old place has to be repainted to erase the marker and the new one to show it, so one
    // copy must span both.
    RectUnion(both, after);
    const auto copies = Manager.TakeCopies();
    EXPECT_NE(std::find(copies.begin(), copies.end(), both), copies.end());
    // A copy may miss the display entirely, but if it touches it, the part inside must be exactly
    // the joined marker area.
    for (const CCRect& copy : copies)
        EXPECT_FALSE(RectIntersect(copy, curve->Frame) != both &&
                     !RectIntersect(copy, curve->Frame).IsEmpty());
    auto snapshot = [this] { return AllRgb(*Manager.Buffer.GetBitmap()); };
    // Taken before the full draw, which overwrites the buffer that the partial update left behind.
    const std::vector<uint32_t> partial = snapshot();
    Manager.DrawAll();
    EXPECT_TRUE(partial == snapshot());
}

TEST_F(PageStateTest, TheDiscardCaptionPressesTheDiscardButton) {
    // The edited flag enables the discard button, without which the press below would have no
    // effect to observe.
    Page->SetStatusIndicators(false, false, false, true);
    const CCRect button = Page->DiscardButton->Frame;
    const int32_t y = button.top + 5;
    // The hit area reaches about 100 pixels to the left of the button's own frame: 99 is inside
    // and 101 outside.
    EXPECT_TRUE(Page->DiscardButton->HitTest({button.left - 99, y}));
    EXPECT_FALSE(Page->DiscardButton->HitTest({button.left - 101, y}));
    // Removes what setting the indicators may have sent, leaving the results of the click.
    ToEditor.clear();
    CCMouseMsg press(CCMSG_LBUTTONDOWN, button.left - 60, y);
    Manager.DispatchMessage(&press);
    CCMouseMsg release(CCMSG_LBUTTONUP, button.left - 60, y);
    Manager.DispatchMessage(&release);
    bool pressed = false;
    for (const auto& [id, value] : ToEditor)
        pressed |= id == CmdDiscard && value == 1;
    EXPECT_TRUE(pressed);
}

TEST_F(PageStateTest, StatusIndicatorsEditedFlagAndModeButton) {
    // In order, the arguments drive the mode button, the first and second status indicators, and
    // the edited state, which also governs the discard button.
    Page->SetStatusIndicators(true, false, true, true);
    EXPECT_EQ(Page->ModeButton->Value, 1);
    EXPECT_EQ(Page->StatusIndicator[0]->Value, 0);
    EXPECT_EQ(Page->StatusIndicator[1]->Value, 1);
    EXPECT_EQ(Page->EditedIndicator->Value, 1);
    EXPECT_TRUE(Page->DiscardButton->Enabled);
    // The mode button's change reaches the editor as the mode flag.
    bool modeSent = false;
    for (const auto& [id, value] : ToEditor)
        modeSent |= id == Param::ModeFlag && value == 1;
    EXPECT_TRUE(modeSent);
    Page->SetStatusIndicators(false, false, false, false);
    EXPECT_FALSE(Page->DiscardButton->Enabled);
    EXPECT_EQ(Page->ModeButton->Value, 0);
}

TEST_F(PageStateTest, OfflineDisablesTheDeviceControlsAndShowsTheOverlay) {
    EXPECT_FALSE(Page->OfflineOverlay->Visible);
    Page->SetOffline(true);
    EXPECT_TRUE(Page->OfflineOverlay->Visible);
    EXPECT_EQ(Page->OfflineIndicator->Value, 1);
    const uint32_t offline[] = {Param::CurrentPreset,
                                Param::PresetMidiOutChannel,
                                Param::CompressorAmount,
                                Param::ActiveSetlist,
                                Param::SetlistSlot1Preset,
                                Param::SetlistSlot1Button,
                                Param::SetlistSlot20Button,
                                CmdLoad,
                                CmdStore,
                                CmdDiscard,
                                CmdDelete,
                                CmdFactoryReset};
    for (uint32_t id : offline)
        EXPECT_FALSE(Control(id)->Enabled) << id;
    // Controls that must stay usable without a pedal, such as the tabs, the window buttons and the
    // device selection.
    const uint32_t online[] = {Param::SelectedDevice,
                               Param::ModeFlag,
                               PotControlId,
                               TopmostId,
                               CmdMainTab,
                               CmdModuleTab,
                               CmdClose,
                               CmdExportOrSaveAll,
                               CmdFirmwareFile,
                               CmdPresetUp};
    for (uint32_t id : online)
        EXPECT_TRUE(Control(id)->Enabled) << id;
    // The edited flag while offline leaves the discard button off.
    Page->SetStatusIndicators(false, false, false, true);
    EXPECT_FALSE(Page->DiscardButton->Enabled);

    // Twice changes nothing.
    Control(Param::PresetMidiOutChannel)->SetEnabled(true, 0);
    // The control was enabled by hand just before, so a repeated call that went through the
    // controls again would disable it and fail here.
    Page->SetOffline(true);
    EXPECT_TRUE(Control(Param::PresetMidiOutChannel)->Enabled);

    // Online: everything back, the controls with rules of their own by their rules.
    Report(Param::CurrentPreset, 12);
    Ranged(Param::PedalOnOffMode, 0, 3);
    // Going online must not simply enable everything. Discard follows the edited flag that was set
    // while offline, delete follows preset 12, which is below 100, and the on/off parameter
    // follows its mode, still 0.
    Page->SetOffline(false);
    EXPECT_FALSE(Page->OfflineOverlay->Visible);
    EXPECT_EQ(Page->OfflineIndicator->Value, 0);
    EXPECT_TRUE(Control(Param::PresetMidiOutChannel)->Enabled);
    EXPECT_TRUE(Control(Param::CompressorAmount)->Enabled);
    EXPECT_TRUE(Page->DiscardButton->Enabled) << "edited";
    EXPECT_FALSE(Page->DeleteButton->Enabled) << "a factory preset";
    EXPECT_FALSE(Control(Param::PedalOnOffParam)->Enabled) << "pedal on/off mode Disabled";
    Page->SetOffline(true);
    // Mode 2 would enable the parameter, but offline takes precedence; the new mode shows its
    // effect only after going online again.
    Change(Param::PedalOnOffMode, 2);
    EXPECT_FALSE(Control(Param::PedalOnOffParam)->Enabled) << "not while offline";
    Page->SetOffline(false);
    EXPECT_TRUE(Control(Param::PedalOnOffParam)->Enabled);
}

TEST_F(PageStateTest, DeviceInformationAndConnection) {
    PedalState pedal;
    pedal.SetFirmwareVersion(std::array<std::uint8_t, 6>{1, 2, 3, 4, 0, 17});
    pedal.SetDeviceId(std::array<std::uint8_t, 12>{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                                   0x01, 0x23, 0x45, 0x67});
    // The version and id are already filled in, so the empty text can come only from the pedal not
    // being connected.
    Page->ShowDeviceInfo(pedal);
    EXPECT_EQ(Page->FirmwareVersionText->Text, "") << "nothing without a pedal";
    pedal.SetConnected(true);
    Page->ShowDeviceInfo(pedal);
    // The six version bytes form two versions of three parts, the last part padded to two digits:
    // 1, 2, 3 becomes 1.2.03 and 4, 0, 17 becomes 4.0.17.
    EXPECT_EQ(Page->FirmwareVersionText->Text, "1.2.03");
    EXPECT_EQ(Page->SecondVersionText->Text, "4.0.17");
    EXPECT_EQ(Page->DeviceIdText->Text, "0123456789ABCDEF01234567");
    EXPECT_EQ(Page->ProgramVersionText->Text, "1.3.02");

    // Disconnecting clears the program version along with the pedal's own texts, and disables the
    // tabs as a whole.
    Page->SetConnected(false);
    for (CCStaticTextCtrl* text : {Page->FirmwareVersionText, Page->SecondVersionText,
                                   Page->DeviceIdText, Page->ProgramVersionText})
        EXPECT_EQ(text->Text, "");
    EXPECT_FALSE(Page->TabContainer->Enabled);
    Page->SetConnected(true);
    EXPECT_TRUE(Page->TabContainer->Enabled);
}

TEST_F(PageStateTest, ExportModeSetsTheCaption) {
    EXPECT_EQ(Page->ExportCaption->Text, "Export Preset");
    // Only the preset tab exports a single preset. Values that match no tab, 7 and -1, are still
    // stored as given and get the general caption; the last row shows that the caption changes
    // back.
    const struct {
        int32_t Mode;
        const char* Caption;
    } cases[] = {{MainTabSetlist, "Save All"},
                 {MainTabPreset, "Export Preset"},
                 {MainTabDevice, "Save All"},
                 {7, "Save All"},
                 {-1, "Save All"},
                 {MainTabPreset, "Export Preset"}};
    for (const auto& c : cases) {
        Page->SetExportMode(c.Mode);
        EXPECT_EQ(Page->ExportCaption->Text, c.Caption) << c.Mode;
        EXPECT_EQ(Page->ExportMode, c.Mode);
    }
    EXPECT_EQ(Page->LoadCaption->Text, "Load");
}

TEST_F(PageStateTest, ClaimsOnlyTheModalClosedMessage) {
    CCMsg closed(CCMSG_MODAL_CLOSED);
    EXPECT_TRUE(Page->OnMessage(&closed));
    CCMsg other(CCMSG_INVALIDATE);
    EXPECT_FALSE(Page->OnMessage(&other));
    // Report itself expects the page to return false, so this also covers a parameter the page has
    // no rule for.
    Report(Param::Hi(Param::Lfo1Depth), 5); // not a reaction: nothing happens
}

TEST_F(PageStateTest, ControlsCarryTheHoverTintAndDisabledAlpha) {
    const uint32_t faded[] = {Param::SelectedDevice,
                              Param::CurrentPreset,
                              Param::CompressorAmount,
                              CmdMainTab,
                              CmdClose,
                              Param::SetlistSlot1Button};
    for (uint32_t id : faded) {
        EXPECT_EQ(Control(id)->HoverTint, (CCColour{0xE6, 0xE2, 0xAF, 0xFF})) << id;
        // Checked as a stored setting: the test does not disable the controls first.
        EXPECT_EQ(Control(id)->DisabledAlpha, 190) << id;
    }
}

// The title-bar buttons' strips overlap by 6 pixels; a press always reaches the button whose
// face is under the pointer.
TEST_F(PageStateTest, TitleBarButtonsDoNotShareHitAreas) {
    CControl* buttons[] = {Control(CmdMinimise), Control(TopmostId), Control(CmdClose)};
    // Sweeps one row of pixels across all three buttons. No hit at all is allowed, since gaps are
    // harmless, but two hits would make the receiver of a press depend on search order.
    for (int32_t x = 559; x < 637; ++x) {
        int hits = 0;
        for (CControl* button : buttons)
            hits += button->HitTest({x, 20}) ? 1 : 0;
        EXPECT_LE(hits, 1) << x;
    }
    // Two pixels apart, these points lie on either side of the border between neighbouring
    // buttons.
    EXPECT_TRUE(Control(TopmostId)->HitTest({609, 20}));
    EXPECT_TRUE(Control(CmdClose)->HitTest({611, 20}));
}
