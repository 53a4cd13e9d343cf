/*
 * Checks a built editor page against a layout written out by hand: where each container and
 * control lies, its class, its group bits and its parent. PageControls() lists the expected
 * controls relative to their containers, and ContainerOf() finds the live container that turns
 * such a place into window coordinates. Two tests gather the real controls by id through FindIf
 * and CollectControls, then compare in both directions, so a missing, a doubled and an extra
 * control all show. The fixture has the page ready before a test body runs, except in
 * PageLayoutCachedTest, which must prepare the bitmap cache before it calls Build() itself.
 */
#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "editor/CLFOWaveform.h"
#include "editor/CompressorCurve.h"
#include "editor/PageLayout.h"
#include "framework/CCImageStrip.h"
#include "framework/controls/CCIndicator.h"
#include "framework/controls/CCMenuSelector.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "framework/controls/CCMeter.h"
#include "framework/controls/CCOnOffButton.h"
#include "framework/controls/CCPanel.h"
#include "framework/controls/CCRadioButton.h"
#include "framework/controls/CCTextCtrl.h"
#include "model/EditorIds.h"
#include "model/ParameterIndex.h"
#include "tests/editor/PageFixture.h"

namespace {

// The containers the layout is given in, with their window origins.
enum class In {
    Page,
    Tabs,
    Preset,
    Setlist,
    Midi,
    Device,
    Gate,
    Compressor,
    Lfo,
    Section0,
    Section1,
    Volume,
    Limiter,
    ModuleTab0,
    ModuleTab1,
    ModuleTab2,
    ModuleTab3,
    ModuleTab4,
    Grid,
};

struct Origin {
    In Container;
    CCPoint At;
};

// A nested container's origin is its parent's origin plus its own offset. The module panels lie at
// (10, 310) in the preset panel, so 24 + 10 = 34 and 51 + 310 = 361. The module tabs follow each
// other 114 pixels apart, from 36 to 492.
constexpr Origin Origins[] = {
    {In::Page, {0, 0}},           {In::Tabs, {6, 6}},           {In::Preset, {24, 51}},
    {In::Setlist, {26, 51}},      {In::Midi, {26, 51}},         {In::Device, {26, 51}},
    {In::Gate, {34, 361}},        {In::Compressor, {34, 361}},  {In::Lfo, {34, 361}},
    {In::Section0, {189, 361}},   {In::Section1, {189, 477}},   {In::Volume, {34, 361}},
    {In::Limiter, {34, 361}},     {In::ModuleTab0, {36, 311}},  {In::ModuleTab1, {150, 311}},
    {In::ModuleTab2, {264, 311}}, {In::ModuleTab3, {378, 311}}, {In::ModuleTab4, {492, 311}},
    {In::Grid, {43, 183}},
};

// One expected control. The id is the key by which the live control is found, so it must occur
// once in the table and once on the page; the other fields are then compared with that control for
// exact equality.
struct Row {
    uint32_t Id;
    std::string Class;
    In Container;
    CCRect Rect; // relative to the container
    uint16_t Groups;
};

// Gives the dynamic class of the object, not its declared one, since typeid looks through a
// reference to a polymorphic type. The demangled name is allocated with malloc, so it is copied
// into the string before std::free takes it back. When demangling fails the raw name is returned,
// and free accepts the null pointer.
std::string ClassOf(const CCPageObject* object) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(*object).name(), nullptr, nullptr, &status);
    std::string result = status == 0 && name ? name : typeid(*object).name();
    std::free(name);
    return result;
}

// The expected controls, written from the layout tables; the repeated shapes through helpers.
// The places are written out here on purpose, not taken from the editor's panel table, so that
// a fault of that table shows.
class Expected {
public:
    // Takes a width and height but stores edges, because frames are compared as left, top, right,
    // bottom. CmdClose at 607, 6 with size 30 by 30 becomes {607, 6, 637, 36}.
    void Add(uint32_t id, const char* cls, In in, int32_t x, int32_t y, int32_t w, int32_t h,
             uint16_t groups = 0) {
        Rows.push_back({id, cls, in, {x, y, x + w, y + h}, groups});
    }
    void Knob(uint32_t id, In in, int32_t x, int32_t y, uint16_t groups = 0) {
        Add(id, "CCPotControl", in, x, y, 32, 34, groups);
    }
    // Adds three knobs for one parameter: the plain one with bit 1, the Hi copy with bit 4 and the
    // Lo copy with bit 2. The plain and Hi knobs share one place, with Lo loDy pixels below, so
    // only id and group bits tell the first two apart. Bits in extra are added to all three: 40
    // gives 41, 44 and 42.
    void Set(uint32_t id, In in, int32_t x, int32_t y, uint16_t extra = 0, int32_t loDy = 48) {
        Knob(Param::Hi(id), in, x, y, static_cast<uint16_t>(extra | 4));
        Knob(Param::Lo(id), in, x, y + loDy, static_cast<uint16_t>(extra | 2));
        Knob(id, in, x, y, static_cast<uint16_t>(extra | 1));
    }
    void Menu(uint32_t id, In in, int32_t x, int32_t y, int32_t w, uint16_t groups = 0) {
        Add(id, "CCMenuSelector", in, x, y, w, 16, groups);
    }
    void MenuEx(uint32_t id, In in, int32_t x, int32_t y, int32_t w, uint16_t groups = 0) {
        Add(id, "CCMenuSelectorEx", in, x, y, w, 16, groups);
    }
    void Toggle(uint32_t id, In in, int32_t x, int32_t y, uint16_t groups = 0) {
        Add(id, "CCOnOffButton", in, x, y, 17, 22, groups);
    }
    // Filled in layout order for easier reading; the order has no effect, as each row is looked up
    // by its id.
    std::vector<Row> Rows;
};

// Builds the whole table anew on each call. A control that is added to the page, moved or given
// other group bits needs its row changed here, or the comparison by id fails.
Expected PageControls() {
    Expected e;
    // Frame.
    e.Add(CmdClose, "CCOnOffButton", In::Page, 607, 6, 30, 30);
    e.Add(298, "CCOnOffButton", In::Page, 583, 6, 30, 30);
    e.Add(CmdMinimise, "CCOnOffButton", In::Page, 559, 6, 30, 30);
    e.Add(CmdWebSite, "CCOnOffButton", In::Page, 514, 600, 110, 38);
    e.Add(CmdMainTab, "CCSimpleRadioButton", In::Tabs, 15, 19, 180, 29);
    e.Add(Param::SelectedDevice, "CCMenuSelectorEx", In::Tabs, 16, 603, 128, 20);
    e.Add(CmdExportOrSaveAll, "CCOnOffButton", In::Tabs, 380, 604, 23, 22);
    e.Add(CmdLoad, "CCOnOffButton", In::Tabs, 460, 604, 23, 22);
    e.Add(Param::ModeFlag, "CSimpleButton", In::Tabs, 169, 604, 18, 18);

    // Preset tab.
    e.Add(CmdPresetUp, "CCOnOffButton", In::Preset, 12, 20, 20, 24);
    e.Add(CmdPresetDown, "CCOnOffButton", In::Preset, 12, 50, 20, 24);
    e.MenuEx(Param::CurrentPreset, In::Preset, 154, 30, 180);
    e.Add(CmdStore, "CCOnOffButton", In::Preset, 154, 49, 24, 24);
    e.Add(CmdDelete, "CCOnOffButton", In::Preset, 204, 49, 24, 24);
    e.Add(CmdDiscard, "CCOnOffButton", In::Preset, 343, 49, 24, 24);
    e.Menu(Param::PresetMidiOutChannel, In::Preset, 515, 15, 66);
    e.MenuEx(Param::PresetExpressionController, In::Preset, 515, 35, 66);
    e.Add(Param::PresetRangeLow, "CCTextCtrl", In::Preset, 515, 55, 28, 14);
    e.Add(Param::PresetRangeHigh, "CCTextCtrl", In::Preset, 553, 55, 28, 14);
    e.Add(CmdModuleTab, "CCSimpleRadioButton", In::Preset, 12, 260, 570, 40);
    // Indexed by module number, so that the loop below can pair each module's ids with the tab
    // they sit on. Its order must match the order of the radio button's choices.
    const In tabs[] = {In::ModuleTab0, In::ModuleTab1, In::ModuleTab2, In::ModuleTab3,
                       In::ModuleTab4};
    // The modules' enable and source ids are four apart, so k = 2 gives GateEnable + 8 on the
    // third tab. The first tab has a toggle but no source menu, which is why ParameterCoverage
    // lists GateSource among the ids without a control.
    for (uint32_t k = 0; k < 5; ++k) {
        e.Toggle(Param::GateEnable + 4 * k, tabs[k], 90, 12);
        if (k > 0)
            e.MenuEx(Param::GateSource + 4 * k, tabs[k], 10, 19, 70);
    }

    // Module panels.
    for (uint32_t k = 0; k < 4; ++k)
        e.Knob(Param::GateAmount + k, In::Gate, 181 + 60 * static_cast<int32_t>(k), 82);
    e.MenuEx(Param::CompressorMidiController, In::Compressor, 0, 42, 99, 8);
    // The five sets start at x = 152, 212, 272, 332 and 392. Each has its plain and Hi knobs at y
    // = 82 and its Lo knob at 82 + 48 = 130.
    for (uint32_t k = 0; k < 5; ++k)
        e.Set(Param::CompressorAmount + k, In::Compressor, 152 + 60 * static_cast<int32_t>(k), 82);
    e.MenuEx(Param::LfoMidiController, In::Lfo, 0, 42, 99, 8);
    e.Knob(Param::LfoEnvelopeParam, In::Lfo, 23, 70, 16);
    e.MenuEx(Param::LfoTempoClock, In::Lfo, 72, 136, 70);
    e.Toggle(Param::LfoFast, In::Lfo, 128, 25);
    e.Toggle(Param::LfoDuo, In::Lfo, 128, 49);
    e.Toggle(Param::LfoRetrigger, In::Lfo, 128, 73);
    e.Toggle(Param::LfoOptical, In::Lfo, 128, 97);
    e.Set(Param::LfoTempo, In::Lfo, 23, 136);
    e.Knob(Param::LfoLevel, In::Lfo, 92, 184);
    // Both sections have the same inner layout and differ in container and ids. The second
    // section's ids are 12 higher, except for the offset knob, whose id is chosen by name because
    // it does not follow that step.
    for (uint32_t s = 0; s < 2; ++s) {
        const In in = s == 0 ? In::Section0 : In::Section1;
        const uint32_t b = 12 * s;
        // The rate menus follow the same scheme as Set(), with bits 1, 2 and 4 and the Hi menu on
        // top of the plain one. They are written singly because they are 36 by 16 menus rather
        // than knobs, with Lo only 20 pixels lower.
        e.Menu(Param::Lfo1RateMultiplier + b, in, 265, 76, 36, 1);
        e.Menu(Param::Lo(Param::Lfo1RateMultiplier) + b, in, 265, 96, 36, 2);
        e.Menu(Param::Hi(Param::Lfo1RateMultiplier) + b, in, 265, 76, 36, 4);
        e.Menu(Param::Lfo1Waveform + b, in, 265, 56, 70);
        // The last argument puts the Lo knob 44 pixels down instead of the default 48, so here it
        // lies at 26 + 44 = 70. The 0 before it is needed only to reach that argument.
        e.Set(Param::Lfo1Rate + b, in, 40, 26, 0, 44);
        e.Set(Param::Lfo1Depth + b, in, 88, 26, 0, 44);
        e.Knob(Param::Lfo1Phase + b, in, 136, 26);
        e.Knob(s == 0 ? Param::Lfo1Offset : Param::Lfo2Offset, in, 184, 26);
        e.Set(Param::Lfo1Symmetry + b, in, 350, 26, 0, 44);
        // The two trapezoid knobs take exactly the places of the symmetry knobs, y = 26 and y =
        // 70. Overlapping frames are therefore expected here and must not be read as a duplicate
        // row.
        e.Knob(Param::Lfo1TrapezoidRise + b, in, 350, 26);
        e.Knob(Param::Lfo1TrapezoidFall + b, in, 350, 70);
        e.MenuEx(Param::Lfo1MidiController + b, in, 177, 96, 36);
        e.Toggle(Param::Lfo1MidiRange + b, in, 185, 72);
    }
    e.MenuEx(Param::VolumeMidiController, In::Volume, 0, 42, 99, 8);
    e.Menu(Param::VolumeCurve, In::Volume, 25, 199, 50);
    e.Set(Param::VolumeLevel, In::Volume, 192, 52);
    // Only the Hi and Lo attack knobs exist, and both carry bit 16 instead of the 4 and 2 that
    // Set() would give. The plain VolumeEnvelopeAttack id has no control, in agreement with the
    // exceptions in ParameterCoverage.
    e.Knob(Param::Hi(Param::VolumeEnvelopeAttack), In::Volume, 252, 52, 16);
    e.Knob(Param::Lo(Param::VolumeEnvelopeAttack), In::Volume, 252, 100, 16);
    for (const auto& [id, x, y] : {std::tuple{Param::VolumeEnvelopeDecay, 312, 52},
                                   std::tuple{Param::VolumeEnvelopeSustain, 372, 52},
                                   std::tuple{Param::VolumeEnvelopeRelease, 432, 52},
                                   std::tuple{Param::VolumeEnvelopeDepth, 492, 52},
                                   std::tuple{Param::VolumeMidiSustain, 492, 132}})
        e.Knob(id, In::Volume, x, y, 16);
    // Here 40 is the extra group mask, not the Lo distance, which stays at 48. The knobs thus
    // carry 41, 44 and 42, and the Lo one lies at y = 148.
    e.Set(Param::VolumeMidiLevel, In::Volume, 132, 100, 40);
    e.Toggle(Param::VolumeMidiSwitch, In::Volume, 140, 40, 40);
    e.MenuEx(Param::VolumeMidiCc, In::Volume, 125, 199, 36);
    e.Toggle(Param::VolumeHeelDownMute, In::Volume, 280, 199, 40);
    e.MenuEx(Param::LimiterMidiController, In::Limiter, 0, 42, 99, 8);
    e.Knob(Param::LimiterEnvelopeParam, In::Limiter, 23, 70, 16);
    e.Set(Param::LimiterThreshold, In::Limiter, 241, 82);
    e.Set(Param::LimiterRelease, In::Limiter, 301, 82);

    // Setlist tab.
    e.Menu(Param::ActiveSetlist, In::Setlist, 120, 49, 90);
    // The mask has every bit set but the lowest two, and is compared as a whole like the other
    // group values.
    e.Add(Param::SetlistDescription, "CCTextCtrl", In::Setlist, 311, 49, 260, 16, 0xFFFC);
    e.Toggle(Param::DisplaySlot, In::Setlist, 120, 79);
    // Twenty slots in two columns of ten. Slot 12 gives x = 150 + 276 = 426 and y = 30 + 32 = 62,
    // so its button starts at 262, its program menu at 326 and its preset menu at 366. In the left
    // column the button starts at 150 - 164 = -14, which is left of the grid's own edge; with the
    // grid at 43 that is 29 in the window.
    for (uint32_t k = 1; k <= 20; ++k) {
        const int32_t x = 150 + 276 * static_cast<int32_t>((k - 1) / 10);
        const int32_t y = 30 + 32 * static_cast<int32_t>((k - 1) % 10);
        e.MenuEx(Param::SetlistSlot1Program + (k - 1), In::Grid, x - 100, y, 30);
        e.MenuEx(Param::SetlistSlot1Preset + (k - 1), In::Grid, x - 60, y, 176);
        e.Add(Param::SetlistSlot1Button + (k - 1), "CCTextButton", In::Grid, x - 164, y, 60, 14);
    }

    // MIDI and global tab.
    e.Menu(Param::MidiChannelIn, In::Midi, 152, 43, 45);
    e.MenuEx(Param::FootswitchController, In::Midi, 152, 69, 99);
    e.Toggle(Param::MidiClockFreerun, In::Midi, 152, 95);
    // Six menus 26 pixels apart, from y = 173 down to 303, on consecutive ids starting at
    // GateEnableController.
    for (uint32_t i = 0; i < 6; ++i)
        e.MenuEx(Param::GateEnableController + i, In::Midi, 152, 173 + 26 * static_cast<int32_t>(i),
                 99);
    e.Menu(Param::MidiChannelOut, In::Midi, 452, 43, 45);
    e.Toggle(Param::SendProgramChanges, In::Midi, 452, 69);
    e.Toggle(Param::MidiThru, In::Midi, 452, 95);
    e.Toggle(Param::SendLfoMidiClock, In::Midi, 452, 121);
    e.Toggle(Param::SendMidiWhenBypassed, In::Midi, 452, 147);
    e.MenuEx(Param::ExpressionController, In::Midi, 452, 225, 99);
    e.Toggle(Param::SendOnly7BitController, In::Midi, 452, 251);
    e.Menu(Param::ExpressionCurve, In::Midi, 452, 277, 50);
    e.MenuEx(Param::FootswitchAController, In::Midi, 452, 355, 99);
    e.MenuEx(Param::FootswitchBController, In::Midi, 452, 381, 99);

    // Device tab.
    e.Add(Param::DeviceName, "CCTextCtrl", In::Device, 172, 33, 100, 15);
    e.Add(CmdFactoryReset, "CCOnOffButton", In::Device, 172, 58, 23, 22);
    e.Add(CmdFirmwareFile, "CCOnOffButton", In::Device, 172, 84, 23, 22);
    e.Add(297, "CSimpleButton", In::Device, 169, 108, 28, 22);
    e.Menu(Param::FootswitchAFunction, In::Device, 172, 204, 100);
    e.Menu(Param::FootswitchBFunction, In::Device, 172, 230, 100);
    e.Menu(Param::InstrumentType, In::Device, 489, 33, 90);
    e.Menu(Param::PedalOnOffMode, In::Device, 489, 59, 90);
    e.MenuEx(Param::BypassPreset, In::Device, 309, 85, 120);
    e.Menu(Param::BypassMode, In::Device, 489, 85, 90);
    e.Menu(Param::HoldTime, In::Device, 489, 111, 40);
    e.Toggle(Param::Trails, In::Device, 489, 137);
    e.Add(Param::TunerReference, "CCTextCtrl", In::Device, 489, 163, 28, 14);
    e.Knob(Param::InputLevel, In::Device, 355, 227);
    e.Knob(Param::PedalOnOffParam, In::Device, 496, 227);
    e.Knob(Param::OutputLevel, In::Device, 355, 309);
    e.Knob(Param::PedalTravel, In::Device, 496, 309);
    return e;
}

// Callback for FindIf; context must point to the multimap declared in the calling test. A multimap
// keeps two controls with the same id side by side, where a map would hide the second and the
// counts in the tests could not find it. It returns false for each object, so no control is
// reported as the one sought and the walk covers the whole page.
bool CollectControls(void* context, CCPageObject* object) {
    auto* found = static_cast<std::multimap<uint32_t, CControl*>*>(context);
    // Objects that are not controls are passed over, as are controls with ids of 4096 and above,
    // so no test that uses this map can say anything about those.
    if (auto* control = dynamic_cast<CControl*>(object); control && control->Id < 4096)
        found->emplace(control->Id, control);
    return false;
}

class PageLayoutTest : public PageTest {
protected:
    // Maps a layout container to the live object on the page. It returns null when a tab panel or
    // module tab cannot be found, so callers assert on the result before they read its frame.
    CCPageObject* ContainerOf(In in) {
        CCPageObject* tabs = Page->TabContainer;
        // Looks only at direct children of the tab container and wants the group bits to equal the
        // given bit, not merely contain it. The class test is needed because other children may
        // carry the same bits.
        auto tabPanel = [&](uint16_t bit) -> CCPageObject* {
            for (CCPageObject* child = tabs->FirstChild; child; child = child->NextSibling)
                if (child->GroupBits == bit && dynamic_cast<CCPanel*>(child))
                    return child;
            return nullptr;
        };
        // A module tab is one of the radio button's choices, not a control with its own id, so it
        // is reached through CmdModuleTab. A missing button or too few choices give null instead
        // of an access past the end.
        auto moduleTab = [&](int k) -> CCPageObject* {
            auto* radio = dynamic_cast<CCRadioButton*>(Control(CmdModuleTab));
            return radio && k < static_cast<int>(radio->Choices.size()) ? radio->Choices[k]
                                                                        : nullptr;
        };
        switch (in) {
        case In::Page:
            return Page;
        case In::Tabs:
            return tabs;
        case In::Preset:
            return tabPanel(1);
        case In::Setlist:
            return tabPanel(2);
        case In::Midi:
            return tabPanel(4);
        case In::Device:
            return tabPanel(8);
        case In::Gate:
            return Page->GatePanel;
        case In::Compressor:
            return Page->CompressorPanel;
        case In::Lfo:
            return Page->LfoPanel;
        case In::Section0:
            return Page->LfoSectionPanel[0];
        case In::Section1:
            return Page->LfoSectionPanel[1];
        case In::Volume:
            return Page->VolumePanel;
        case In::Limiter:
            return Page->LimiterPanel;
        case In::ModuleTab0:
            return moduleTab(0);
        case In::ModuleTab1:
            return moduleTab(1);
        case In::ModuleTab2:
            return moduleTab(2);
        case In::ModuleTab3:
            return moduleTab(3);
        case In::ModuleTab4:
            return moduleTab(4);
        case In::Grid:
            return Page->SlotGrid;
        }
        // Each enumerator returns above; this line serves only a value outside the enumeration.
        return nullptr;
    }
};

} // namespace

TEST_F(PageLayoutTest, ContainersLieWhereTheLayoutPutsThem) {
    for (const Origin& origin : Origins) {
        CCPageObject* container = ContainerOf(origin.Container);
        ASSERT_NE(container, nullptr) << static_cast<int>(origin.Container);
        // The outer parentheses around the braced point are required: the preprocessor does not
        // treat braces as grouping, so the comma inside would split the macro's arguments.
        EXPECT_EQ((CCPoint{container->Frame.left, container->Frame.top}), origin.At)
            << "container " << static_cast<int>(origin.Container);
    }
    EXPECT_EQ(Page->TabContainer->Frame, (CCRect{6, 6, 634, 644}));
    EXPECT_EQ(Page->GatePanel->Frame, (CCRect{34, 361, 605, 589}));
    EXPECT_EQ(Page->LfoSectionPanel[0]->Frame, (CCRect{189, 361, 605, 474}));
    EXPECT_EQ(Page->LfoSectionPanel[1]->Frame, (CCRect{189, 477, 605, 590}));
    // These rectangles are relative to the parent, the frames above to the window. The preset
    // panel's origin (24, 51) plus {10, 310, 581, 538} gives {34, 361, 605, 589}, and the module
    // panel's (34, 361) plus {155, 0, 571, 113} gives {189, 361, 605, 474}. Being static_asserts,
    // they stop the build rather than fail the test.
    static_assert(ModulePanelRect == CCRect{10, 310, 581, 538});
    static_assert(LfoSectionRect == CCRect{155, 0, 571, 113});
}

// Every control with an id of its own: id, class, window frame, group bits and parent.
TEST_F(PageLayoutTest, EveryControlAtItsPlaceWithItsClassGroupsAndParent) {
    std::multimap<uint32_t, CControl*> found;
    Page->FindIf(CollectControls, &found);
    const Expected expected = PageControls();
    std::set<uint32_t> expectedIds;
    for (const Row& row : expected.Rows) {
        expectedIds.insert(row.Id);
        SCOPED_TRACE("id " + std::to_string(row.Id));
        // Guards the lookup in the next line, which would dereference the end iterator for a
        // missing id and pick one of several for a doubled id. As an ASSERT it ends the test at
        // the first such row.
        ASSERT_EQ(found.count(row.Id), 1u);
        CControl* control = found.find(row.Id)->second;
        CCPageObject* container = ContainerOf(row.Container);
        ASSERT_NE(container, nullptr);
        // Uses the container's live frame rather than Origins. A container that moves together
        // with its children is thus reported by ContainersLieWhereTheLayoutPutsThem and not a
        // second time for each control in it.
        const CCPoint o{container->Frame.left, container->Frame.top};
        const CCRect want{o.x + row.Rect.left, o.y + row.Rect.top, o.x + row.Rect.right,
                          o.y + row.Rect.bottom};
        EXPECT_EQ(ClassOf(control), row.Class);
        EXPECT_EQ(control->Frame, want);
        EXPECT_EQ(control->GroupBits, row.Groups);
        EXPECT_EQ(control->Parent, container);
    }
    // Nothing more: every id below the display-only one is in the table.
    for (const auto& [id, control] : found) {
        if (id < DisplayOnlyId) {
            EXPECT_TRUE(expectedIds.count(id))
                << "unexpected control " << id << " " << ClassOf(control);
        }
    }
}

TEST_F(PageLayoutTest, ParameterCoverage) {
    std::multimap<uint32_t, CControl*> found;
    Page->FindIf(CollectControls, &found);
    // No parameter's id twice: the later one would take the parameter's binding.
    for (uint32_t id = 0; id < FirstNonParameterId; ++id)
        EXPECT_LE(found.count(id), 1u) << id;
    // Every device parameter has its control but the eight that the page leaves without one.
    const std::set<uint32_t> without{Param::GateSource,          Param::GateEnvelopeParam,
                                     Param::GateMidiController,  Param::CompressorEnvelopeParam,
                                     Param::VolumeEnvelopeParam, Param::Lfo1OtherOffset,
                                     Param::Lfo2OtherOffset,     Param::VolumeEnvelopeAttack};
    // Both ends of the range are included. An id in the exception set must have no control at all,
    // so giving one of them a control also fails until the set is changed.
    for (uint32_t id = Param::PresetMidiOutChannel; id <= Param::FootswitchBController; ++id)
        EXPECT_EQ(found.count(id), without.count(id) ? 0u : 1u) << id;
    // The Lo and Hi copies that have knobs or menus, each with both ends.
    const std::set<uint32_t> bases{Param::CompressorAmount,
                                   Param::CompressorThreshold,
                                   Param::CompressorAttack,
                                   Param::CompressorRelease,
                                   Param::CompressorGain,
                                   Param::LfoTempo,
                                   Param::Lfo1RateMultiplier,
                                   Param::Lfo1Symmetry,
                                   Param::Lfo1Depth,
                                   Param::Lfo1Rate,
                                   Param::Lfo2RateMultiplier,
                                   Param::Lfo2Symmetry,
                                   Param::Lfo2Depth,
                                   Param::Lfo2Rate,
                                   Param::VolumeLevel,
                                   Param::VolumeMidiLevel,
                                   Param::VolumeEnvelopeAttack,
                                   Param::LimiterThreshold,
                                   Param::LimiterRelease};
    for (uint32_t id = Param::Lo(Param::GateAmount); id <= Param::Hi(Param::LimiterRelease); ++id) {
        // Ids below the first Hi id belong to the Lo layer, the rest to the Hi layer, and taking
        // off the layer's offset leads back to the plain id. The set's count is 0 or 1, so it
        // serves directly as the expected number of controls.
        const uint32_t base =
            id < Param::Hi(Param::GateAmount) ? id - LoLayerOffset : id - HiLayerOffset;
        EXPECT_EQ(found.count(id), bases.count(base)) << id;
    }
}

// The display-only objects the page keeps, where the layout puts them.
TEST_F(PageLayoutTest, KeptObjectsLieInPlace) {
    // The frames in this table are in window coordinates, unlike those in Row, because the objects
    // are reached through the page's members and not through a container. Name is there only to
    // identify the failing row.
    struct Kept {
        const char* Name;
        CCPageObject* Object;
        CCRect Frame;
        uint16_t Groups;
    };
    const Kept kept[] = {
        {"PresetNumberText", Page->PresetNumberText, {57, 66, 172, 131}, 0},
        {"EditedIndicator", Page->EditedIndicator, {368, 81, 386, 99}, 0},
        {"CompressorCurveDisplay", Page->CompressorCurveDisplay, {179, 139, 539, 303}, 0},
        {"MeterA", Page->MeterA, {56, 165, 77, 295}, 0},
        {"MeterB", Page->MeterB, {101, 165, 122, 295}, 0},
        {"MeterC", Page->MeterC, {143, 165, 164, 295}, 0},
        {"MeterD", Page->MeterD, {549, 140, 593, 304}, 0},
        {"OfflineOverlay", Page->OfflineOverlay, {171, 440, 468, 499}, 0},
        {"ExportCaption", Page->ExportCaption, {204, 612, 384, 628}, 0},
        {"LoadCaption", Page->LoadCaption, {284, 612, 464, 628}, 0},
        {"StatusIndicator1", Page->StatusIndicator[0], {210, 610, 228, 628}, 0},
        {"StatusIndicator2", Page->StatusIndicator[1], {228, 610, 246, 628}, 0},
        {"OfflineIndicator", Page->OfflineIndicator, {256, 600, 284, 628}, 0},
        {"FirmwareVersionText", Page->FirmwareVersionText, {198, 473, 297, 489}, 0},
        {"SecondVersionText", Page->SecondVersionText, {198, 499, 297, 515}, 0},
        {"ProgramVersionText", Page->ProgramVersionText, {198, 525, 297, 541}, 0},
        {"DeviceIdText", Page->DeviceIdText, {126, 555, 346, 571}, 0},
        {"ExpressionCurveDisplay", Page->ExpressionCurveDisplay, {532, 303, 602, 343}, 0},
        {"LfoWaveDisplay1", Page->LfoWaveDisplay[0], {410, 362, 524, 413}, 0},
        {"LfoWaveDisplay2", Page->LfoWaveDisplay[1], {410, 478, 524, 529}, 0},
        {"VolumeCurveDisplay", Page->VolumeCurveDisplay, {34, 432, 154, 536}, 0},
        {"PedalHiEnvelopeDisplay", Page->PedalHiEnvelopeDisplay, {280, 509, 499, 543}, 16},
        {"PedalLoEnvelopeDisplay", Page->PedalLoEnvelopeDisplay, {280, 547, 499, 581}, 16},
        {"VolumeMidiPanel", Page->VolumeMidiPanel, {155, 434, 206, 457}, 40},
        {"TempoCaption", Page->TempoCaption, {61, 485, 85, 496}, 0},
        {"TempoHiMarker", Page->TempoHiMarker, {43, 507, 53, 515}, 4},
        {"TempoLoMarker", Page->TempoLoMarker, {43, 555, 53, 563}, 2},
        {"RetriggerCaption", Page->RetriggerCaption, {109, 437, 162, 449}, 0},
        {"Lfo1Param6Caption", Page->Lfo1Param6Caption, {371, 375, 404, 385}, 0},
        {"Param5Caption2", Page->Param5Caption[1], {323, 491, 353, 501}, 0},
        {"SymmetryCaption1", Page->SymmetryCaption[0], {526, 362, 581, 385}, 0},
        {"SymmetryHiMarker2", Page->SymmetryHiMarker[1], {574, 513, 584, 521}, 4},
        {"SymmetryLoMarker2", Page->SymmetryLoMarker[1], {574, 557, 584, 565}, 2},
        {"TrapezoidCaption1", Page->TrapezoidCaption[0], {540, 377, 601, 449}, 0},
        {"SlotGrid", Page->SlotGrid, {43, 183, 599, 574}, 0},
    };
    for (const Kept& k : kept) {
        SCOPED_TRACE(k.Name);
        // Checked before the frame is read, since a member that was left unset would otherwise
        // crash the test.
        ASSERT_NE(k.Object, nullptr);
        EXPECT_EQ(k.Object->Frame, k.Frame);
        EXPECT_EQ(k.Object->GroupBits, k.Groups);
    }
    // The six rate menus: fixed, Hi and Lo of each section.
    const uint32_t rates[] = {Param::Lfo1RateMultiplier,
                              Param::Hi(Param::Lfo1RateMultiplier),
                              Param::Lo(Param::Lfo1RateMultiplier),
                              Param::Lfo2RateMultiplier,
                              Param::Hi(Param::Lfo2RateMultiplier),
                              Param::Lo(Param::Lfo2RateMultiplier)};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Page->RateMenu[i], Control(rates[i])) << i;
    // Slots count from 1 but the array from 0, hence the k - 1. The pointers are compared, so the
    // page must keep the very control that is found by id, not another with the same content.
    for (uint32_t k = 1; k <= 20; ++k)
        EXPECT_EQ(Page->SlotPresetMenu[k - 1], Control(Param::SetlistSlot1Preset + (k - 1))) << k;
    EXPECT_EQ(Page->TabPanel->GroupBits, 8) << "the device tab is built last";
    EXPECT_EQ(Page->BypassPresetMenu, Control(Param::BypassPreset));
    EXPECT_EQ(Page->PresetSelector, Control(Param::CurrentPreset));
    EXPECT_EQ(Page->RetriggerToggle, Control(Param::LfoRetrigger));
    EXPECT_EQ(Page->ModeButton, Control(Param::ModeFlag));
    EXPECT_EQ(Page->DeviceMenu, Control(Param::SelectedDevice));
    EXPECT_EQ(Page->DeleteButton, Control(CmdDelete));
    EXPECT_EQ(Page->DiscardButton, Control(CmdDiscard));
}

TEST_F(PageLayoutTest, LabelsEndWhereTheirRowsSayAndKnobValuesSitUnderTheirKnobs) {
    // Row labels end 10 pixels left of their control; their text carries " :".
    struct Label {
        const char* Text;
        int32_t Right;
        int32_t Top;
    };
    // Each place is written as container origin plus offset, so it can be checked against
    // PageControls(). The menu for "MIDI out ch :" starts at x = 515, y = 15, so its label ends at
    // 505 with its top at 17. The last two labels, inside the LFO sections, have no colon and end
    // 3 pixels left of their control: 177 - 3 = 174 and 185 - 3 = 182.
    const Label labels[] = {
        {"MIDI out ch :", 24 + 505, 51 + 17},
        {"range :", 24 + 505, 51 + 57},
        {"midi channel in :", 26 + 142, 51 + 45},
        {"curve :", 26 + 442, 51 + 279},
        {"footswitch B (down) :", 26 + 162, 51 + 232},
        {"heel-down mute :", 34 + 270, 361 + 201},
        {"midi", 189 + 174, 361 + 98},
        {"midi range", 189 + 182, 477 + 74},
    };
    for (const Label& label : labels) {
        SCOPED_TRACE(label.Text);
        CCStaticTextCtrl* found = nullptr;
        // FindIf passes a single untyped pointer, and the lambda below may capture nothing if it
        // is to convert to a plain function pointer. Both the label sought and the place for the
        // result therefore travel in this struct.
        struct Context {
            const Label* Wanted;
            CCStaticTextCtrl** Found;
        } context{&label, &found};
        Page->FindIf(
            [](void* raw, CCPageObject* object) {
                auto* c = static_cast<Context*>(raw);
                auto* text = dynamic_cast<CCStaticTextCtrl*>(object);
                // Text and position must both match, so a label with the right words in the wrong
                // place counts as not found. The left edge is not compared; the width check after
                // the search covers it only roughly.
                if (text && text->Text == c->Wanted->Text &&
                    text->Frame.right == c->Wanted->Right && text->Frame.top == c->Wanted->Top)
                    *c->Found = text;
                return false;
            },
            &context);
        ASSERT_NE(found, nullptr);
        EXPECT_GT(found->Frame.Width(), 10);
        EXPECT_EQ(found->TextAlign, 1u);
    }
    // A value display on a 28-wide background starts at x + 1, on a 40-wide one at x - 5.
    auto displayOf = [&](uint32_t id) {
        return dynamic_cast<CCPageObject*>(Control(id)->ValueDisplay);
    };
    ASSERT_NE(displayOf(Param::GateAmount), nullptr);
    // The knob lies at 181, 82 in its panel, so the display starts at 182, is 28 wide and has its
    // top 30 pixels below the knob's.
    EXPECT_EQ(displayOf(Param::GateAmount)->Frame,
              (CCRect{34 + 182, 361 + 112, 34 + 210, 361 + 126}));
    ASSERT_NE(displayOf(Param::LfoEnvelopeParam), nullptr);
    // Here the knob lies at 23, 70: the display starts at 23 - 5 = 18, is 40 wide and has its top
    // only 28 pixels below the knob's. It must also carry the knob's group bit 16, as checked
    // next.
    EXPECT_EQ(displayOf(Param::LfoEnvelopeParam)->Frame,
              (CCRect{34 + 18, 361 + 98, 34 + 58, 361 + 112}));
    EXPECT_EQ(displayOf(Param::LfoEnvelopeParam)->GroupBits, 16);
}

// Passes false to the fixture so that the page is not yet built when the test body starts, which
// leaves room to fill the cache first.
class PageLayoutCachedTest : public PageTest {
protected:
    PageLayoutCachedTest() : PageTest(false) {}
};

// The module tabs take their size from their strip, whatever the cache holds of it already.
TEST_F(PageLayoutCachedTest, ModuleTabGeometryDoesNotDependOnTheCache) {
    // Must come before Build(), and the strip stays held until the end, so that the cache already
    // has it while the page is being laid out.
    CCImageStrip* held = GetBitmapCache()->GetImageStrip(170, 114);
    ASSERT_NE(held, nullptr);
    Build();
    CControl* radio = Control(CmdModuleTab);
    ASSERT_NE(radio, nullptr);
    // Five tabs of 114 pixels make 570, so the button spans 36 to 606, and the last tab starts at
    // 36 + 4 * 114 = 492.
    EXPECT_EQ(radio->Frame, (CCRect{36, 311, 606, 351}));
    auto* tabs = dynamic_cast<CCRadioButton*>(radio);
    ASSERT_EQ(tabs->Choices.size(), 5u);
    EXPECT_EQ(tabs->Choices[4]->Frame, (CCRect{492, 311, 606, 351}));
    // Gives back the reference taken at the start of the test, after the last check that depends
    // on it.
    GetBitmapCache()->Release(held);
}
