#include <string>
#include <vector>

#include "editor/CompressorCurve.h"
#include "editor/PageLayout.h"
#include "editor/PageOptions.h"
#include "framework/controls/CCMenuSelector.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "framework/controls/CCOnOffButton.h"
#include "framework/controls/CCPanel.h"
#include "framework/controls/CCTextCtrl.h"
#include "tests/editor/PageFixture.h"

namespace {

class PageGroupTest : public PageTest {
protected:
    // Visible by the panel's group state and the page's rules, whatever its ancestors do.
    bool Own(uint32_t id) {
        CControl* control = Control(id);
        return control && control->Visible && control->GroupVisible;
    }
    void Ranged(uint32_t id, int32_t max) {
        if (CControl* control = Control(id))
            control->SetRange(0, max);
    }
};

} // namespace

TEST_F(PageGroupTest, MainTabsShowOneTabPanelAndTheBarOnEvery) {
    CControl* tabs = Control(301);
    const uint32_t onTab[] = {10, 115, 97, 89}; // one control of each tab
    for (int32_t v = 0; v < 4; ++v) {
        tabs->SetValue(v, {.Notify = true, .Redraw = true});
        for (int32_t t = 0; t < 4; ++t)
            EXPECT_EQ(ShownId(onTab[t]), t == v) << "tab " << v << " control " << onTab[t];
        for (uint32_t always : {2u, 6u, 311u, 323u, 301u, 308u, 298u, 310u, 305u})
            EXPECT_TRUE(ShownId(always)) << always;
    }
}

TEST_F(PageGroupTest, ModuleTabsShowTheirPanelOnly) {
    CCPanel* panels[] = {Page->GatePanel, Page->CompressorPanel, Page->LfoPanel, Page->VolumePanel,
                         Page->LimiterPanel};
    CControl* radio = Control(302);
    for (int32_t v = 0; v < 5; ++v) {
        radio->SetValue(v, {.Notify = true, .Redraw = true});
        for (int32_t k = 0; k < 5; ++k)
            EXPECT_EQ(Shown(panels[k]), k == v) << v << " " << k;
        EXPECT_TRUE(ShownId(10));
        EXPECT_TRUE(ShownId(8));
        EXPECT_TRUE(Shown(Page->CompressorCurveDisplay));
    }
}

// Source value against what each module shows: fixed, Lo, Hi, the MIDI items, the envelope
// items and, for the volume, the knob set shown for Pedal and MIDI only.
TEST_F(PageGroupTest, ControlSourcesShowTheirControls) {
    struct Module {
        uint32_t Source;
        uint32_t Fixed;
        uint32_t Midi;
        uint32_t Envelope; // 0: none
    };
    const Module modules[] = {
        {19, 38, 21, 0}, {23, 59, 25, 24}, {27, 74, 29, 221}, {31, 86, 33, 32}};
    struct Case {
        int32_t Source;
        bool Fixed, Layers, Midi, Envelope;
    };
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
            EXPECT_EQ(Own(module.Fixed + 88), c.Layers);
            EXPECT_EQ(Own(module.Fixed + 142), c.Layers);
            EXPECT_EQ(Own(module.Midi), c.Midi);
            if (module.Envelope) {
                EXPECT_EQ(Own(module.Envelope), c.Envelope);
            }
        }
    }
    // The volume's knob set 78 carries the Pedal and MIDI bits besides its own.
    Change(77, 1);
    const struct {
        int32_t Source;
        bool Fixed, Lo, Hi;
    } volume[] = {{0, true, false, false},
                  {1, true, true, true},
                  {2, false, true, true},
                  {3, true, true, true}};
    for (const auto& c : volume) {
        Control(27)->SetValue(c.Source, {.Notify = true, .Redraw = true});
        EXPECT_EQ(Own(78), c.Fixed) << c.Source;
        EXPECT_EQ(Own(166), c.Lo) << c.Source;
        EXPECT_EQ(Own(220), c.Hi) << c.Source;
    }
}

TEST_F(PageGroupTest, CompressorSourceMidiStoresThree) {
    auto* source = dynamic_cast<CCMenuSelectorEx*>(Control(19));
    ASSERT_NE(source, nullptr);
    std::vector<uint32_t> ids;
    for (const MenuItem& item : source->Items)
        ids.push_back(item.Id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{0, 1, 3}));
}

TEST_F(PageGroupTest, ActiveSetlistShowsSlotsAndDescription) {
    Control(301)->SetValue(1, {.Notify = true, .Redraw = true});
    const struct {
        int32_t Value;
        bool Slots, Description;
    } cases[] = {{1, true, false}, {0, false, false}, {2, true, true}, {13, true, true}};
    for (const auto& c : cases) {
        Change(115, c.Value);
        EXPECT_EQ(Shown(Page->SlotGrid), c.Slots) << c.Value;
        EXPECT_EQ(ShownId(230), c.Description) << c.Value;
        EXPECT_TRUE(ShownId(115));
        EXPECT_TRUE(ShownId(116));
    }
}

TEST_F(PageGroupTest, LfoTempoClockRetriggerAndDuo) {
    Ranged(43, 2);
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
        Change(48, c.Retrigger);
        Change(43, c.Clock);
        EXPECT_EQ(Control(45)->Visible != 0, c.Tempo);
        EXPECT_EQ(Control(133)->Visible != 0, c.Tempo);
        EXPECT_EQ(Control(187)->Visible != 0, c.Tempo);
        EXPECT_EQ(Page->TempoCaption->Visible != 0, c.Tempo);
        EXPECT_EQ(Page->RetriggerToggle->Visible != 0, c.RetriggerShown);
        EXPECT_EQ(Page->RetriggerCaption->Visible != 0, c.RetriggerShown);
        EXPECT_EQ(Control(50)->Visible != 0, c.Field5);
        EXPECT_EQ(Control(62)->Visible != 0, c.Field5);
        EXPECT_EQ(Page->Param5Caption[1]->Visible != 0, c.Field5);
        EXPECT_EQ(Control(51)->Visible != 0, c.Field6);
        EXPECT_EQ(Page->Lfo1Param6Caption->Visible != 0, c.Field6);
    }
    Change(46, 1);
    EXPECT_TRUE(Page->LfoSectionPanel[1]->Visible);
    Change(46, 0);
    EXPECT_FALSE(Page->LfoSectionPanel[1]->Visible);
}

TEST_F(PageGroupTest, WaveformShowsSymmetryOrTrapezoidNeverBoth) {
    Ranged(54, 7);
    const struct {
        int32_t Waveform;
        bool Symmetry, Trapezoid;
    } cases[] = {{0, false, false}, {2, true, false},  {5, false, true},
                 {7, true, false},  {6, false, false}, {1, false, false}};
    for (const auto& c : cases) {
        Change(54, c.Waveform);
        for (uint32_t id : {57u, 145u, 199u})
            EXPECT_EQ(Control(id)->Visible != 0, c.Symmetry) << c.Waveform << " " << id;
        EXPECT_EQ(Page->SymmetryCaption[0]->Visible != 0, c.Symmetry);
        EXPECT_EQ(Page->SymmetryHiMarker[0]->Visible != 0, c.Symmetry);
        EXPECT_EQ(Page->SymmetryLoMarker[0]->Visible != 0, c.Symmetry);
        for (uint32_t id : {55u, 56u})
            EXPECT_EQ(Control(id)->Visible != 0, c.Trapezoid) << c.Waveform << " " << id;
        EXPECT_EQ(Page->TrapezoidCaption[0]->Visible != 0, c.Trapezoid);
        // The second section follows its own waveform, still Sine.
        EXPECT_FALSE(Control(69)->Visible);
        EXPECT_FALSE(Control(67)->Visible);
    }
}

TEST_F(PageGroupTest, FastSwapsAllSixRateListsOnceAndBack) {
    for (CCMenuSelector* menu : Page->RateMenu) {
        ASSERT_NE(menu, nullptr);
        menu->SetValue(4, {});
    }
    Change(47, 1);
    for (CCMenuSelector* menu : Page->RateMenu) {
        ASSERT_EQ(menu->Items.size(), 11u);
        EXPECT_EQ(menu->Items.front(), "x256");
        EXPECT_EQ(menu->Items.back(), "x1");
        EXPECT_EQ(menu->Value, 4) << "the menus keep their index";
    }
    // Once the fast list is in, another rule pass leaves the lists alone.
    Page->RateMenu[0]->SetItems(nullptr, 0);
    Page->UpdateLfoControls();
    EXPECT_TRUE(Page->RateMenu[0]->Items.empty());
    Change(47, 0);
    for (CCMenuSelector* menu : Page->RateMenu) {
        ASSERT_EQ(menu->Items.size(), 11u);
        EXPECT_EQ(menu->Items.front(), "x16");
        EXPECT_EQ(menu->Items.back(), "1/16");
    }
}

TEST_F(PageGroupTest, VolumeMidiSwitchBypassPresetAndPedalOnOffKnob) {
    Change(77, 1);
    EXPECT_TRUE(Page->VolumeMidiPanel->Visible);
    EXPECT_TRUE(Control(78)->Visible);
    Change(77, 0);
    EXPECT_FALSE(Page->VolumeMidiPanel->Visible);
    EXPECT_FALSE(Control(78)->Visible);

    EXPECT_FALSE(Control(114)->Visible) << "True Bypass at start";
    Change(91, 2);
    EXPECT_TRUE(Control(114)->Visible);
    Change(91, 1);
    EXPECT_FALSE(Control(114)->Visible);

    EXPECT_FALSE(Control(93)->Enabled) << "Disabled at start";
    Change(92, 2);
    EXPECT_TRUE(Control(93)->Enabled);
    Change(92, 1);
    EXPECT_FALSE(Control(93)->Enabled);
    Change(92, 3);
    EXPECT_TRUE(Control(93)->Enabled);
}

// The pedal reports a field as not controlled: its layer knobs stay hidden whatever the page's
// rules show, and its fixed knob shows for every source at once.
TEST_F(PageGroupTest, FieldsThePedalReportsUncontrolledStayHidden) {
    Ranged(23, 3);
    Ranged(66, 7);
    Control(302)->SetValue(2, {.Notify = true, .Redraw = true}); // the LFO module tab
    Change(46, 1);                                // duo: the second section shows
    Change(66, 2);                                // Square: its symmetry set shows
    Change(23, SourcePedal); // Pedal: the layer knobs show, the fixed ones hide
    EXPECT_TRUE(Own(157));
    EXPECT_TRUE(Own(211));
    EXPECT_FALSE(Own(69));

    EXPECT_TRUE(Page->SetFieldControlled(69, false));
    EXPECT_FALSE(Own(157));
    EXPECT_FALSE(Own(211));
    EXPECT_TRUE(Own(69)) << "the fixed knob lost its group bit and shows at once";
    EXPECT_EQ(Control(69)->GroupBits, 0);

    Change(46, 0);
    Change(46, 1);
    Change(66, 7); // Classic: the rule shows the symmetry set again
    EXPECT_FALSE(Own(157));
    EXPECT_FALSE(Own(211));
    EXPECT_TRUE(Own(69));

    EXPECT_TRUE(Page->SetFieldControlled(69, true));
    EXPECT_TRUE(Own(157));
    EXPECT_TRUE(Own(211));
    EXPECT_FALSE(Own(69));

    // A module field outside the LFO: the compressor's amount under Pedal.
    Ranged(19, 3);
    Control(302)->SetValue(1, {.Notify = true, .Redraw = true});
    Change(19, SourcePedal);
    EXPECT_FALSE(Own(38));
    EXPECT_TRUE(Page->SetFieldControlled(38, false));
    EXPECT_TRUE(Own(38));
    EXPECT_FALSE(Own(126));
    EXPECT_FALSE(Own(180));

    // The volume set 78 keeps its Pedal and MIDI bits: shown for Pedal while switch 77 is on.
    Control(302)->SetValue(3, {.Notify = true, .Redraw = true});
    Change(77, 1);
    Ranged(27, 3);
    Change(27, SourcePedal);
    EXPECT_TRUE(Page->SetFieldControlled(78, false));
    EXPECT_EQ(Control(78)->GroupBits, 40);
    EXPECT_TRUE(Own(78));
    EXPECT_FALSE(Own(166));
    EXPECT_FALSE(Own(220));
    Change(27, SourceEnvelope);
    EXPECT_FALSE(Own(78));
}

TEST_F(PageGroupTest, OnlyModuleFieldsTakeThePedalsControlReport) {
    for (uint32_t id : {10u, 11u, 13u, 115u, 116u, 97u, 120u}) {
        const uint16_t bits = Control(id)->GroupBits;
        EXPECT_FALSE(Page->SetFieldControlled(id, true)) << id;
        EXPECT_FALSE(Page->SetFieldControlled(id, false)) << id;
        EXPECT_EQ(Control(id)->GroupBits, bits) << id;
    }
    // Menu 115 keeps working as the setlist panel's selector.
    Control(301)->SetValue(1, {.Notify = true, .Redraw = true});
    Change(115, 5);
    EXPECT_TRUE(ShownId(115));
    // The envelope attack keeps its bits: it has no fixed knob.
    EXPECT_TRUE(Page->SetFieldControlled(79, false));
    EXPECT_EQ(Control(167)->GroupBits, 16);
    EXPECT_EQ(Control(221)->GroupBits, 16);
}
