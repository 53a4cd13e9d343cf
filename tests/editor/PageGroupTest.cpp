/*
 * Checks which of the main page's controls show, or are enabled, as tabs, sources and switches
 * change. Two independent states decide it: GroupVisible, which follows a panel's selected value,
 * and Visible, which the page's own rules set. A control is on screen only if both hold for it and
 * for its ancestors, so the tests look at the full chain, at the control alone or at Visible
 * alone, depending on the rule in question. Values are set with notification, because the page
 * reacts to the notification.
 */
#include <string>
#include <vector>

#include "editor/CompressorCurve.h"
#include "editor/CPrefs.h"
#include "editor/PageLayout.h"
#include "editor/PageOptions.h"
#include "framework/controls/CCMenuSelector.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "framework/controls/CCOnOffButton.h"
#include "framework/controls/CCPanel.h"
#include "framework/controls/CCTextCtrl.h"
#include "model/EditorIds.h"
#include "model/ParameterIndex.h"
#include "tests/editor/PageFixture.h"

namespace {

class PageGroupTest : public PageTest {
protected:
    // Visible by the panel's group state and the page's rules, whatever its ancestors do.
    bool Own(uint32_t id) {
        // Ancestors are left out so that a module's controls can be checked while another module's
        // tab is in front. A missing control counts as not shown.
        CControl* control = Control(id);
        return control && control->Visible && control->GroupVisible;
    }
    // Opens the range to 0..max so that a test can set values beyond those the control is set up
    // for, such as 7 for a source.
    void Ranged(uint32_t id, int32_t max) {
        if (CControl* control = Control(id))
            control->SetRange(0, max);
    }
};

} // namespace

TEST_F(PageGroupTest, MainTabsShowOneTabPanelAndTheBarOnEvery) {
    // The tab's value selects the panel. Each entry of onTab sits at the index of its tab, so
    // exactly one of the four must show for any value.
    CControl* tabs = Control(CmdMainTab);
    // One control of each tab.
    const uint32_t onTab[] = {Param::PresetMidiOutChannel, Param::ActiveSetlist,
                              Param::MidiChannelIn, Param::InstrumentType};
    const uint32_t alwaysShown[] = {Param::SelectedDevice,
                                    Param::ModeFlag,
                                    CmdExportOrSaveAll,
                                    CmdLoad,
                                    CmdMainTab,
                                    CmdClose,
                                    TopmostId,
                                    CmdMinimise,
                                    CmdWebSite};
    for (int32_t v = 0; v < 4; ++v) {
        tabs->SetValue(v, {.Notify = true, .Redraw = true});
        for (int32_t t = 0; t < 4; ++t)
            EXPECT_EQ(ShownId(onTab[t]), t == v) << "tab " << v << " control " << onTab[t];
        for (uint32_t always : alwaysShown)
            EXPECT_TRUE(ShownId(always)) << always;
    }
}

TEST_F(PageGroupTest, ModuleTabsShowTheirPanelOnly) {
    // The order is that of the module tab's values: index 2 is the LFO panel, shown when the radio
    // is at 2.
    CCPanel* panels[] = {Page->GatePanel, Page->CompressorPanel, Page->LfoPanel, Page->VolumePanel,
                         Page->LimiterPanel};
    CControl* radio = Control(CmdModuleTab);
    for (int32_t v = 0; v < 5; ++v) {
        radio->SetValue(v, {.Notify = true, .Redraw = true});
        for (int32_t k = 0; k < 5; ++k)
            EXPECT_EQ(Shown(panels[k]), k == v) << v << " " << k;
        // These lie outside the switched panels: changing the module must not hide the preset
        // controls or the compressor's curve.
        EXPECT_TRUE(ShownId(Param::PresetMidiOutChannel));
        EXPECT_TRUE(ShownId(Param::CurrentPreset));
        EXPECT_TRUE(Shown(Page->CompressorCurveDisplay));
    }
}

// Source value against what each module shows: fixed, Lo, Hi, the MIDI items, the envelope
// items and, for the volume, the knob set shown for Pedal and MIDI only.
TEST_F(PageGroupTest, ControlSourcesShowTheirControls) {
    // One control stands for each kind. The Lo and Hi knobs need no fields, since their ids derive
    // from the fixed knob's.
    struct Module {
        uint32_t Source;
        uint32_t Fixed;
        uint32_t Midi;
        uint32_t Envelope; // 0: none
    };
    const Module modules[] = {
        {Param::CompressorSource, Param::CompressorAmount, Param::CompressorMidiController, 0},
        {Param::LfoSource, Param::Lfo1Rate, Param::LfoMidiController, Param::LfoEnvelopeParam},
        {Param::VolumeSource, Param::VolumeLevel, Param::VolumeMidiController,
         Param::Hi(Param::VolumeEnvelopeAttack)},
        {Param::LimiterSource, Param::LimiterThreshold, Param::LimiterMidiController,
         Param::LimiterEnvelopeParam}};
    struct Case {
        int32_t Source;
        bool Fixed, Layers, Midi, Envelope;
    };
    // Source 0 shows the fixed knob alone and any other value the Lo and Hi pair. Source 2 adds
    // the envelope items and 3 the MIDI items; 7 belongs to neither and leaves just the pair.
    const Case cases[] = {{0, true, false, false, false},
                          {1, false, true, false, false},
                          {2, false, true, false, true},
                          {3, false, true, true, false},
                          {7, false, true, false, false}};
    for (const Module& module : modules) {
        Ranged(module.Source, 7);
        for (const Case& c : cases) {
            SCOPED_TRACE("source " + std::to_string(module.Source) + " = " +
                         std::to_string(c.Source));
            Control(module.Source)->SetValue(c.Source, {.Notify = true, .Redraw = true});
            EXPECT_EQ(Own(module.Fixed), c.Fixed);
            EXPECT_EQ(Own(Param::Lo(module.Fixed)), c.Layers);
            EXPECT_EQ(Own(Param::Hi(module.Fixed)), c.Layers);
            EXPECT_EQ(Own(module.Midi), c.Midi);
            // The compressor has no envelope control, and its 0 must not be looked up as an id.
            if (module.Envelope) {
                EXPECT_EQ(Own(module.Envelope), c.Envelope);
            }
        }
    }
    // The volume's MIDI level knobs carry the Pedal and MIDI bits besides their own.
    Change(Param::VolumeMidiSwitch, 1);
    // With the extra bits the fixed level knob also shows for sources 1 and 3, next to its Lo and
    // Hi knobs. Only source 2 hides it. The MIDI switch has to be on first, as the page hides the
    // knob while it is off.
    const struct {
        int32_t Source;
        bool Fixed, Lo, Hi;
    } volume[] = {{0, true, false, false},
                  {1, true, true, true},
                  {2, false, true, true},
                  {3, true, true, true}};
    for (const auto& c : volume) {
        Control(Param::VolumeSource)->SetValue(c.Source, {.Notify = true, .Redraw = true});
        EXPECT_EQ(Own(Param::VolumeMidiLevel), c.Fixed) << c.Source;
        EXPECT_EQ(Own(Param::Lo(Param::VolumeMidiLevel)), c.Lo) << c.Source;
        EXPECT_EQ(Own(Param::Hi(Param::VolumeMidiLevel)), c.Hi) << c.Source;
    }
}

TEST_F(PageGroupTest, CompressorSourceMidiStoresThree) {
    auto* source = dynamic_cast<CCMenuSelectorEx*>(Control(Param::CompressorSource));
    ASSERT_NE(source, nullptr);
    std::vector<uint32_t> ids;
    for (const MenuItem& item : source->Items)
        ids.push_back(item.Id);
    // The menu stores an item's id, not its position. The compressor offers no envelope, so its
    // third item, at index 2, stores 3 and keeps the number MIDI has in the other modules.
    EXPECT_EQ(ids, (std::vector<uint32_t>{0, 1, 3}));
}

TEST_F(PageGroupTest, ActiveSetlistShowsSlotsAndDescription) {
    // The setlist tab must be in front, because Shown also fails for a control whose tab panel is
    // hidden.
    Control(CmdMainTab)->SetValue(1, {.Notify = true, .Redraw = true});
    const struct {
        int32_t Value;
        bool Slots, Description;
    } cases[] = {{1, true, false}, {0, false, false}, {2, true, true}, {13, true, true}};
    // Value 0 shows neither part, 1 only the slots, and from 2 on the description joins them. The
    // selector itself must stay in every case, or there would be no way back from 0.
    for (const auto& c : cases) {
        Change(Param::ActiveSetlist, c.Value);
        EXPECT_EQ(Shown(Page->SlotGrid), c.Slots) << c.Value;
        EXPECT_EQ(ShownId(Param::SetlistDescription), c.Description) << c.Value;
        EXPECT_TRUE(ShownId(Param::ActiveSetlist));
        EXPECT_TRUE(ShownId(Param::DisplaySlot));
    }
}

TEST_F(PageGroupTest, LfoTempoClockRetriggerAndDuo) {
    Ranged(Param::LfoTempoClock, 2);
    // The tempo shows for clock 0 only, and the retrigger switch for every clock but 2. Field 5,
    // the phase, needs retrigger on and a clock other than 2. Field 6, the offset, needs retrigger
    // on or clock 2, which is why the last two rows agree.
    const struct {
        int32_t Clock, Retrigger;
        bool Tempo, RetriggerShown, Field5, Field6;
    } cases[] = {{0, 0, true, true, false, false},
                 {0, 1, true, true, true, true},
                 {1, 1, false, true, true, true},
                 {2, 1, false, false, false, true},
                 {2, 0, false, false, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("clock " + std::to_string(c.Clock) + " retrigger " +
                     std::to_string(c.Retrigger));
        Change(Param::LfoRetrigger, c.Retrigger);
        Change(Param::LfoTempoClock, c.Clock);
        // Visible is read by itself here because these are page rules; the group state, which
        // depends on the LFO source, would blur the result for the Lo and Hi knobs.
        EXPECT_EQ(Control(Param::LfoTempo)->Visible != 0, c.Tempo);
        EXPECT_EQ(Control(Param::Lo(Param::LfoTempo))->Visible != 0, c.Tempo);
        EXPECT_EQ(Control(Param::Hi(Param::LfoTempo))->Visible != 0, c.Tempo);
        EXPECT_EQ(Page->TempoCaption->Visible != 0, c.Tempo);
        EXPECT_EQ(Page->RetriggerToggle->Visible != 0, c.RetriggerShown);
        EXPECT_EQ(Page->RetriggerCaption->Visible != 0, c.RetriggerShown);
        EXPECT_EQ(Control(Param::Lfo1Phase)->Visible != 0, c.Field5);
        EXPECT_EQ(Control(Param::Lfo2Phase)->Visible != 0, c.Field5);
        EXPECT_EQ(Page->Param5Caption[1]->Visible != 0, c.Field5);
        EXPECT_EQ(Control(Param::Lfo1Offset)->Visible != 0, c.Field6);
        EXPECT_EQ(Page->Lfo1Param6Caption->Visible != 0, c.Field6);
    }
    Change(Param::LfoDuo, 1);
    EXPECT_TRUE(Page->LfoSectionPanel[1]->Visible);
    Change(Param::LfoDuo, 0);
    EXPECT_FALSE(Page->LfoSectionPanel[1]->Visible);
}

TEST_F(PageGroupTest, WaveformShowsSymmetryOrTrapezoidNeverBoth) {
    Ranged(Param::Lfo1Waveform, 7);
    // Waveforms 2 and 7 have a symmetry, 5 has the trapezoid's rise and fall, and the others have
    // neither. The order of the cases makes the page hide one set while it shows the other, as in
    // the step from 2 to 5.
    const struct {
        int32_t Waveform;
        bool Symmetry, Trapezoid;
    } cases[] = {{0, false, false}, {2, true, false},  {5, false, true},
                 {7, true, false},  {6, false, false}, {1, false, false}};
    for (const auto& c : cases) {
        Change(Param::Lfo1Waveform, c.Waveform);
        for (uint32_t id :
             {Param::Lfo1Symmetry, Param::Lo(Param::Lfo1Symmetry), Param::Hi(Param::Lfo1Symmetry)})
            EXPECT_EQ(Control(id)->Visible != 0, c.Symmetry) << c.Waveform << " " << id;
        EXPECT_EQ(Page->SymmetryCaption[0]->Visible != 0, c.Symmetry);
        EXPECT_EQ(Page->SymmetryHiMarker[0]->Visible != 0, c.Symmetry);
        EXPECT_EQ(Page->SymmetryLoMarker[0]->Visible != 0, c.Symmetry);
        for (uint32_t id : {Param::Lfo1TrapezoidRise, Param::Lfo1TrapezoidFall})
            EXPECT_EQ(Control(id)->Visible != 0, c.Trapezoid) << c.Waveform << " " << id;
        EXPECT_EQ(Page->TrapezoidCaption[0]->Visible != 0, c.Trapezoid);
        // The second section follows its own waveform, still Sine.
        EXPECT_FALSE(Control(Param::Lfo2Symmetry)->Visible);
        EXPECT_FALSE(Control(Param::Lfo2TrapezoidRise)->Visible);
    }
}

TEST_F(PageGroupTest, FastSwapsAllSixRateListsOnceAndBack) {
    // An index away from 0 is set first, so that a swap which reset the menus would be noticed.
    // Both lists have 11 items, so index 4 is valid in either.
    for (CCMenuSelector* menu : Page->RateMenu) {
        ASSERT_NE(menu, nullptr);
        menu->SetValue(4, {});
    }
    Change(Param::LfoFast, 1);
    for (CCMenuSelector* menu : Page->RateMenu) {
        ASSERT_EQ(menu->Items.size(), 11u);
        EXPECT_EQ(menu->Items.front(), "x256");
        EXPECT_EQ(menu->Items.back(), "x1");
        EXPECT_EQ(menu->Value, 4) << "the menus keep their index";
    }
    // Once the fast list is in, another rule pass leaves the lists alone.
    Page->RateMenu[0]->SetItems(nullptr, 0);
    // The emptied list is the witness: if this pass loaded the fast rates again, it would be
    // filled. The lists change only when the fast switch does.
    Page->UpdateLfoControls();
    EXPECT_TRUE(Page->RateMenu[0]->Items.empty());
    // Switching back refills every menu, including the one emptied above.
    Change(Param::LfoFast, 0);
    for (CCMenuSelector* menu : Page->RateMenu) {
        ASSERT_EQ(menu->Items.size(), 11u);
        EXPECT_EQ(menu->Items.front(), "x16");
        EXPECT_EQ(menu->Items.back(), "1/16");
    }
}

TEST_F(PageGroupTest, VolumeMidiSwitchBypassPresetAndPedalOnOffKnob) {
    Change(Param::VolumeMidiSwitch, 1);
    EXPECT_TRUE(Page->VolumeMidiPanel->Visible);
    EXPECT_TRUE(Control(Param::VolumeMidiLevel)->Visible);
    Change(Param::VolumeMidiSwitch, 0);
    EXPECT_FALSE(Page->VolumeMidiPanel->Visible);
    EXPECT_FALSE(Control(Param::VolumeMidiLevel)->Visible);

    EXPECT_FALSE(Control(Param::BypassPreset)->Visible) << "True Bypass at start";
    // Only mode 2 uses a bypass preset; modes 0 and 1 leave its selector hidden.
    Change(Param::BypassMode, 2);
    EXPECT_TRUE(Control(Param::BypassPreset)->Visible);
    Change(Param::BypassMode, 1);
    EXPECT_FALSE(Control(Param::BypassPreset)->Visible);

    EXPECT_FALSE(Control(Param::PedalOnOffParam)->Enabled) << "Disabled at start";
    // Unlike the controls above, this knob stays in place and is only disabled. Modes 2 and 3
    // enable it.
    Change(Param::PedalOnOffMode, 2);
    EXPECT_TRUE(Control(Param::PedalOnOffParam)->Enabled);
    Change(Param::PedalOnOffMode, 1);
    EXPECT_FALSE(Control(Param::PedalOnOffParam)->Enabled);
    Change(Param::PedalOnOffMode, 3);
    EXPECT_TRUE(Control(Param::PedalOnOffParam)->Enabled);
}

// The pedal reports a field as not controlled: its layer knobs stay hidden whatever the page's
// rules show, and its fixed knob shows for every source at once.
TEST_F(PageGroupTest, FieldsThePedalReportsUncontrolledStayHidden) {
    Ranged(Param::LfoSource, 3);
    Ranged(Param::Lfo2Waveform, 7);
    Control(CmdModuleTab)->SetValue(2, {.Notify = true, .Redraw = true}); // the LFO module tab
    Change(Param::LfoDuo, 1);                              // duo: the second section shows
    Change(Param::Lfo2Waveform, 2);                        // Square: its symmetry set shows
    Change(Param::LfoSource, SourcePedal); // Pedal: the layer knobs show, the fixed ones hide
    // The starting state, with the pair shown and the fixed knob hidden, is checked first, so that
    // the changes after the report can only come from the report.
    EXPECT_TRUE(Own(Param::Lo(Param::Lfo2Symmetry)));
    EXPECT_TRUE(Own(Param::Hi(Param::Lfo2Symmetry)));
    EXPECT_FALSE(Own(Param::Lfo2Symmetry));

    // The result tells whether the field accepts such a report at all, not whether something
    // changed on screen.
    EXPECT_TRUE(Page->SetFieldControlled(Param::Lfo2Symmetry, false));
    EXPECT_FALSE(Own(Param::Lo(Param::Lfo2Symmetry)));
    EXPECT_FALSE(Own(Param::Hi(Param::Lfo2Symmetry)));
    EXPECT_TRUE(Own(Param::Lfo2Symmetry)) << "the fixed knob lost its group bit and shows at once";
    // No group bits means no dependence on the source: the knob shows for any value.
    EXPECT_EQ(Control(Param::Lfo2Symmetry)->GroupBits, 0);

    // Each of these changes runs the page's rules again, and the last one asks for the symmetry
    // set to be shown. The Lo and Hi knobs must stay hidden all the same, so the report outranks
    // the rules.
    Change(Param::LfoDuo, 0);
    Change(Param::LfoDuo, 1);
    Change(Param::Lfo2Waveform, 7); // Classic: the rule shows the symmetry set again
    EXPECT_FALSE(Own(Param::Lo(Param::Lfo2Symmetry)));
    EXPECT_FALSE(Own(Param::Hi(Param::Lfo2Symmetry)));
    EXPECT_TRUE(Own(Param::Lfo2Symmetry));

    // The opposite report restores the group bit, and with it the state from before the first
    // report.
    EXPECT_TRUE(Page->SetFieldControlled(Param::Lfo2Symmetry, true));
    EXPECT_TRUE(Own(Param::Lo(Param::Lfo2Symmetry)));
    EXPECT_TRUE(Own(Param::Hi(Param::Lfo2Symmetry)));
    EXPECT_FALSE(Own(Param::Lfo2Symmetry));

    // A module field outside the LFO: the compressor's amount under Pedal.
    Ranged(Param::CompressorSource, 3);
    Control(CmdModuleTab)->SetValue(1, {.Notify = true, .Redraw = true});
    Change(Param::CompressorSource, SourcePedal);
    EXPECT_FALSE(Own(Param::CompressorAmount));
    // The same report works without the LFO's rules: the fixed knob replaces the pair under Pedal.
    EXPECT_TRUE(Page->SetFieldControlled(Param::CompressorAmount, false));
    EXPECT_TRUE(Own(Param::CompressorAmount));
    EXPECT_FALSE(Own(Param::Lo(Param::CompressorAmount)));
    EXPECT_FALSE(Own(Param::Hi(Param::CompressorAmount)));

    // The volume's MIDI level keeps its Pedal and MIDI bits: shown for Pedal while the MIDI
    // switch is on.
    Control(CmdModuleTab)->SetValue(3, {.Notify = true, .Redraw = true});
    Change(Param::VolumeMidiSwitch, 1);
    Ranged(Param::VolumeSource, 3);
    Change(Param::VolumeSource, SourcePedal);
    EXPECT_TRUE(Page->SetFieldControlled(Param::VolumeMidiLevel, false));
    // 40 is 32 + 8, the two bits that show the knob for Pedal and MIDI. Only its own bit for the
    // fixed source is gone, so unlike the symmetry knob it does not end at 0.
    EXPECT_EQ(Control(Param::VolumeMidiLevel)->GroupBits, 40);
    EXPECT_TRUE(Own(Param::VolumeMidiLevel));
    EXPECT_FALSE(Own(Param::Lo(Param::VolumeMidiLevel)));
    EXPECT_FALSE(Own(Param::Hi(Param::VolumeMidiLevel)));
    // With neither bit matching the envelope source the knob hides, although its field is reported
    // as uncontrolled.
    Change(Param::VolumeSource, SourceEnvelope);
    EXPECT_FALSE(Own(Param::VolumeMidiLevel));
}

TEST_F(PageGroupTest, OnlyModuleFieldsTakeThePedalsControlReport) {
    for (uint32_t id : {Param::PresetMidiOutChannel, Param::PresetExpressionController,
                        Param::PresetRangeHigh, Param::ActiveSetlist, Param::DisplaySlot,
                        Param::MidiChannelIn, Param::FootswitchAController}) {
        // Both reports are tried, since either could alter the bits: one by clearing them, the
        // other by setting them. A refused id must keep exactly what it had.
        const uint16_t bits = Control(id)->GroupBits;
        EXPECT_FALSE(Page->SetFieldControlled(id, true)) << id;
        EXPECT_FALSE(Page->SetFieldControlled(id, false)) << id;
        EXPECT_EQ(Control(id)->GroupBits, bits) << id;
    }
    // The active setlist's menu keeps working as the setlist panel's selector.
    Control(CmdMainTab)->SetValue(1, {.Notify = true, .Redraw = true});
    // If the report had hidden or regrouped the menu, picking another setlist would make it
    // disappear.
    Change(Param::ActiveSetlist, 5);
    EXPECT_TRUE(ShownId(Param::ActiveSetlist));
    // The envelope attack keeps its bits: it has no fixed knob.
    EXPECT_TRUE(Page->SetFieldControlled(Param::VolumeEnvelopeAttack, false));
    // The report is accepted, but there is no single knob to take over from the pair. Both
    // therefore keep 16, the bit that shows them for the envelope source.
    EXPECT_EQ(Control(Param::Lo(Param::VolumeEnvelopeAttack))->GroupBits, 16);
    EXPECT_EQ(Control(Param::Hi(Param::VolumeEnvelopeAttack))->GroupBits, 16);
}
