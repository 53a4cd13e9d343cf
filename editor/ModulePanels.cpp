/*
 * Builds the five effect-module panels inside the preset panel. Each public builder makes an empty
 * panel with its background, keeps the pointer on the page, then steps through the rows of the
 * table ModulePanelPlaces with a PanelPlacer. Captions, markers and waveform displays are added
 * between those steps, so the order of children in a panel comes from the table and the builder
 * together. A builder must therefore ask for ids in table order. The LFO builder also makes two
 * nested sections, each with its own rows in the same table.
 */
#include "editor/CBackPage.h"
#include "editor/CLFOWaveform.h"
#include "editor/ModulePanelPlaces.h"
#include "editor/PageBuilders.h"
#include "editor/PageFactories.h"
#include "editor/PageLayout.h"
#include "editor/PageOptions.h"
#include "framework/controls/CCMenuSelector.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "framework/controls/CCOnOffButton.h"
#include "framework/controls/CCPanel.h"
#include "framework/controls/CCTextCtrl.h"
#include "model/ParameterIndex.h"
#include "resources/SkinIds.h"

namespace {

using resources::BitmapId;
using resources::ToId;

// Hands the new panel to the parent; the returned pointer is only for callers that keep it on the
// page or add children to it.
CCPanel* AddBitmap(CCPageObject* parent, int32_t x, int32_t y, BitmapId bitmap, uint16_t groups) {
    auto* panel = new CCPanel(CCPoint{x, y}, ToId(bitmap), nullptr, groups);
    parent->AddChild(panel);
    return panel;
}

// The panel itself gets bitmap id 0 and the background goes in as its first child, ahead of
// everything the builder adds later. The callers pass 1, 2, 4, 8 and 16, one separate bit for each
// module.
CCPanel* BeginModulePanel(CCPageObject* presetPanel, uint16_t groupBit, BitmapId background) {
    auto* panel = new CCPanel(ModulePanelRect, 0, nullptr, groupBit);
    presetPanel->AddChild(panel);
    AddBitmap(panel, 0, 0, background, 0);
    return panel;
}

// The caption of the MIDI source's controller menu.
void AddMidiCaption(CCPageObject* panel) {
    AddBitmap(panel, 10, 30, BitmapId::MidiControllerCaption, GroupMidi);
}

// The distance between hiY and loY follows the knob set beside the markers: 48 for MakeKnobSet (92
// and 140), 44 for MakeKnobSetNarrow (36 and 80). The Hi marker is tied to GroupHi, while the
// caller picks the groups of the Lo marker.
void AddMarkers(CCPageObject* parent, int32_t x, int32_t hiY, int32_t loY, uint16_t loGroups) {
    AddBitmap(parent, x, hiY, BitmapId::HiMarker, GroupHi);
    AddBitmap(parent, x, loY, BitmapId::LoMarker, loGroups);
}

CLFOWaveform* AddWaveform(CCPageObject* parent, const CCRect& rect, int32_t mode, uint16_t groups) {
    auto* display = new CLFOWaveform(rect, groups);
    display->Mode = mode;
    parent->AddChild(display);
    return display;
}

// The control of one row of the panel table; null for a knob set, which is three.
CControl* MakePlaced(CBackPage* page, CCPageObject* parent, const PanelPlace& place) {
    // Only the knob cases use the field bitmap, and only Menu and ItemMenu use the item count.
    const uint32_t field = ToId(place.Field);
    const auto count = static_cast<uint32_t>(place.Items.size());
    switch (place.Control) {
    // The knob factories add the knob and its value display to the parent themselves, so there is
    // no AddChild here and the caller gets null.
    case PanelControl::Knob:
        MakeKnob(page, place.Id, {place.X, place.Y}, parent, place.Groups, field);
        return nullptr;
    case PanelControl::NarrowKnob:
        MakeKnobNarrow(page, place.Id, {place.X, place.Y}, parent, place.Groups, field);
        return nullptr;
    case PanelControl::KnobSet:
        MakeKnobSet(page, place.Id, parent, field, place.Groups, place.X, place.Y);
        return nullptr;
    // A narrow set ignores the row's Groups and Field: its factory fixes the groups to Hi, Lo and
    // Fixed and uses the number field bitmap.
    case PanelControl::NarrowKnobSet:
        MakeKnobSetNarrow(page, place.Id, parent, place.X, place.Y);
        return nullptr;
    case PanelControl::Toggle: {
        auto* toggle =
            new CCOnOffButton(place.Id, CCPoint{place.X, place.Y}, ToId(BitmapId::Switch), 2,
                              ButtonMode::Toggle, 0, false, nullptr, place.Groups);
        parent->AddChild(toggle);
        return toggle;
    }
    // Unlike the knob factories, MakeMenu and MakeMenuEx return a menu without a parent, so the
    // menu cases have to add it.
    case PanelControl::Menu: {
        CCMenuSelector* menu = MakeMenu(page, place.Id, place.Width, place.Items.data(), count,
                                        place.Groups, place.X, place.Y);
        parent->AddChild(menu);
        return menu;
    }
    case PanelControl::ItemMenu: {
        CCMenuSelectorEx* menu =
            MakeMenuEx(page, place.Id, place.Width, place.Groups, place.X, place.Y);
        // An item's value is its position in the row, so three items get the values 0, 1 and 2.
        // Reordering the row's items changes what each value selects.
        for (uint32_t i = 0; i < count; ++i)
            menu->AddItem(place.Items[i], i, MenuItemNormal, nullptr);
        parent->AddChild(menu);
        return menu;
    }
    case PanelControl::SourceMenu:
    case PanelControl::ControllerMenu: {
        // A source menu has no "Off" entry and its values are the controller numbers. A controller
        // menu starts with "Off" as 0, which moves the rest up by one: controller 7 has value 7 in
        // the first kind and 8 in the second.
        const bool source = place.Control == PanelControl::SourceMenu;
        CCMenuSelectorEx* menu =
            MakeMenuEx(page, place.Id, place.Width, place.Groups, place.X, place.Y);
        FillControllerMenu(menu, !source, !source, source ? nullptr : "Off");
        parent->AddChild(menu);
        return menu;
    }
    }
    // Reached only by a Control value that has no case above; the row then makes nothing.
    return nullptr;
}

// Makes a panel's rows of the table in the table's order, a run at a time, so that the
// panel's captions and markers can lie between them.
class PanelPlacer {
public:
    PanelPlacer(CBackPage* page, CCPageObject* parent, ModulePanel panel)
        : Page(page), Parent(parent), Panel(panel) {}

    // The rows not made yet up to and including id's; the control made for id.
    CControl* Through(uint32_t id) {
        CControl* made = nullptr;
        // The search only goes forward. If id belongs to a row already passed, or to no row of
        // this panel, the loop makes all the panel's remaining rows and returns null. The result
        // is also null for a knob row, since MakePlaced returns null there.
        while (Next < ModulePanelPlaces.size()) {
            const PanelPlace& place = ModulePanelPlaces[Next++];
            // Rows of other panels are stepped over for good, which does no harm because each
            // placer serves one panel and has its own position.
            if (place.Panel != Panel)
                continue;
            CControl* control = MakePlaced(Page, Parent, place);
            if (place.Id == id) {
                made = control;
                break;
            }
        }
        return made;
    }

    // Every row not made yet.
    void Rest() { Through(0); }

private:
    CBackPage* Page;
    CCPageObject* Parent;
    ModulePanel Panel;
    // Index into the whole table, not into this panel's rows; it never goes back, so no row is
    // made twice by one placer.
    std::size_t Next = 0;
};

// Builds section s, which is 0 for the first LFO and 1 for the second; s also indexes the arrays
// on the page that hold the section's controls.
void BuildLfoSection(CBackPage* page, CCPanel* lfoPanel, int s) {
    CCRect rect = LfoSectionRect;
    if (s == 1) {
        // The second section lies one section height plus 3 pixels lower. If the rectangle were
        // 110 high, it would move down by 113.
        const int32_t dy = LfoSectionRect.bottom - LfoSectionRect.top + 3;
        rect.top += dy;
        rect.bottom += dy;
    }
    auto* section = new CCPanel(rect, 0, nullptr, 0);
    page->LfoSectionPanel[s] = section;
    page->FastListShown = false;
    PanelPlacer place(page, section, s == 0 ? ModulePanel::LfoSection1 : ModulePanel::LfoSection2);
    const bool first = s == 0;
    // Picks this section's parameter from a pair, so one sequence of calls serves both LFOs. Both
    // sections' rows need the same order in the table.
    auto id = [first](uint32_t lfo1, uint32_t lfo2) { return first ? lfo1 : lfo2; };

    AddBitmap(section, 0, 0, BitmapId::LfoSection, 0);
    AddBitmap(section, 0, 0, first ? BitmapId::LfoSection1Title : BitmapId::LfoSection2Title, 0);
    AddMarkers(section, 25, 36, 80, GroupHi);

    const uint32_t rate = id(Param::Lfo1RateMultiplier, Param::Lfo2RateMultiplier);
    // Each section owns three slots: the plain rate menu at 3 * s, Hi at + 1 and Lo at + 2, so the
    // second section fills 3, 4 and 5. The calls go plain, Lo, Hi because that is the order
    // Through expects from the table. The casts are unchecked and rely on these rows being menus.
    page->RateMenu[3 * s] = static_cast<CCMenuSelector*>(place.Through(rate));
    page->RateMenu[3 * s + 2] = static_cast<CCMenuSelector*>(place.Through(Param::Lo(rate)));
    page->RateMenu[3 * s + 1] = static_cast<CCMenuSelector*>(place.Through(Param::Hi(rate)));
    // Here each marker has its own group, whereas both markers of the pair at x 25 are in GroupHi.
    AddMarkers(section, 305, 80, 100, GroupLo);

    place.Through(id(Param::Lfo1Phase, Param::Lfo2Phase));
    page->Param5Caption[s] = AddBitmap(section, 134, 14, BitmapId::LfoParam5Caption, 0);
    place.Through(id(Param::Lfo1Offset, Param::Lfo2Offset));
    CCPanel* fieldCaption = AddBitmap(section, 182, 14, BitmapId::LfoParam6Caption, 0);
    // The page has a field for this caption only for the first LFO; the second section's caption
    // is reachable just through its parent.
    if (first)
        page->Lfo1Param6Caption = fieldCaption;

    // Added one by one, not with AddMarkers, because that returns nothing and the page keeps both
    // pointers.
    page->SymmetryHiMarker[s] = AddBitmap(section, 385, 36, BitmapId::HiMarker, GroupHi);
    page->SymmetryLoMarker[s] = AddBitmap(section, 385, 80, BitmapId::LoMarker, GroupLo);
    place.Through(id(Param::Lfo1Symmetry, Param::Lfo2Symmetry));
    page->SymmetryCaption[s] = AddBitmap(section, 337, 1, BitmapId::SymmetryCaption, 0);
    place.Through(id(Param::Lfo1TrapezoidFall, Param::Lfo2TrapezoidFall));
    page->TrapezoidCaption[s] = AddBitmap(section, 351, 16, BitmapId::TrapezoidCaption, 0);

    page->LfoWaveDisplay[s] = AddWaveform(section, {221, 1, 335, 52}, LfoModeWaveform, 0);
    AddRowLabel(page, section, "midi", false, 174, 98, 0);
    place.Through(id(Param::Lfo1MidiController, Param::Lfo2MidiController));
    AddRowLabel(page, section, "midi range", false, 182, 74, 0);
    place.Rest();

    // The section joins the LFO panel only now, with all its children in place.
    lfoPanel->AddChild(section);
}

} // namespace

// No captions have to go between the rows, so a temporary placer makes them all in one run.
void BuildGateModulePanel(CBackPage* page, CCPageObject* presetPanel) {
    CCPanel* panel = BeginModulePanel(presetPanel, 1, BitmapId::GatePanel);
    page->GatePanel = panel;
    PanelPlacer(page, panel, ModulePanel::Gate).Rest();
}

void BuildCompressorModulePanel(CBackPage* page, CCPageObject* presetPanel) {
    CCPanel* panel = BeginModulePanel(presetPanel, 2, BitmapId::CompressorPanel);
    page->CompressorPanel = panel;
    PanelPlacer place(page, panel, ModulePanel::Compressor);
    AddMidiCaption(panel);
    place.Through(Param::CompressorMidiController);
    AddMarkers(panel, 137, 92, 140, GroupHi);
    place.Rest();
}

// Fills the left part with the shared controls first and adds the two sections last.
void BuildLfoModulePanel(CBackPage* page, CCPageObject* presetPanel) {
    CCPanel* panel = BeginModulePanel(presetPanel, 4, BitmapId::LfoPanel);
    page->LfoPanel = panel;
    PanelPlacer place(page, panel, ModulePanel::Lfo);
    AddMidiCaption(panel);
    place.Through(Param::LfoMidiController);
    // Lies on the same spot as the MIDI caption; the two differ in their group bit.
    AddBitmap(panel, 10, 30, BitmapId::EnvelopeCaption, GroupEnvelope);

    place.Through(Param::LfoTempoClock);
    AddText(panel, "tempo clock", page->LabelFont, {73, 123, 140, 135}, 0, 0);

    struct Toggle {
        uint32_t Id;
        const char* Caption;
    };
    // The entries must stay in table order. If one were moved behind a later row, its Through call
    // would run to the end of the table and return null.
    for (const Toggle& entry :
         {Toggle{Param::LfoFast, "fast"}, Toggle{Param::LfoDuo, "duo"},
          Toggle{Param::LfoRetrigger, "retrigger"}, Toggle{Param::LfoOptical, "optical"}}) {
        auto* toggle = static_cast<CCOnOffButton*>(place.Through(entry.Id));
        // Looks the row up again for its position, so a caption follows its toggle when the table
        // changes. Each id in the list needs a row, as the result is used directly.
        const PanelPlace* at = FindPanelPlace(entry.Id);
        CCStaticTextCtrl* caption = AddToggleCaption(page, panel, entry.Caption, at->X, at->Y);
        if (entry.Id == Param::LfoRetrigger) {
            page->RetriggerToggle = toggle;
            page->RetriggerCaption = caption;
        }
    }

    place.Through(Param::LfoTempo);
    page->TempoCaption = AddBitmap(panel, 27, 124, BitmapId::TempoCaption, 0);
    page->TempoHiMarker = AddBitmap(panel, 9, 146, BitmapId::HiMarker, GroupHi);
    page->TempoLoMarker = AddBitmap(panel, 9, 194, BitmapId::LoMarker, GroupLo);
    place.Through(Param::LfoLevel);
    // The blank first line keeps "level (dB)" on the lower caption line, right above the knob.
    AddKnobCaption(page, panel, " ", "level (dB)", 0, 92, 184);
    AddBitmap(panel, 149, 7, BitmapId::LfoDivider, 0);
    place.Rest();

    // Each section starts a fresh placer at the top of the table, so it finds its rows wherever
    // they lie relative to the LFO panel's own.
    BuildLfoSection(page, panel, 0);
    BuildLfoSection(page, panel, 1);
    AddBitmap(panel, 155, LfoSectionRect.bottom - LfoSectionRect.top, BitmapId::Separator, 0);
}

void BuildVolumeModulePanel(CBackPage* page, CCPageObject* presetPanel) {
    CCPanel* panel = BeginModulePanel(presetPanel, 8, BitmapId::VolumePanel);
    page->VolumePanel = panel;
    PanelPlacer place(page, panel, ModulePanel::Volume);
    AddMidiCaption(panel);
    place.Through(Param::VolumeCurve);
    page->VolumeCurveDisplay = AddWaveform(panel, {0, 71, 120, 175}, LfoModeTaper, 0);
    AddMarkers(panel, 180, 61, 109, GroupHi);
    place.Through(Param::VolumeLevel);

    AddBitmap(panel, 247, 8, BitmapId::VolumeEnvelopeCaption, GroupEnvelope);
    place.Through(Param::VolumeMidiSustain);
    AddKnobCaption(page, panel, "midi", "sustain", GroupEnvelope, 492, 132);
    // The two envelope displays are 34 high with a gap of 4 (148 to 182, 186 to 220); each caption
    // starts one pixel inside its display's corner.
    page->PedalHiEnvelopeDisplay =
        AddWaveform(panel, {246, 148, 465, 182}, LfoModeEnvelope, GroupEnvelope);
    AddCaption(panel, "Pedal Hi", page->LabelFont, GroupEnvelope, 247, 149);
    page->PedalLoEnvelopeDisplay =
        AddWaveform(panel, {246, 186, 465, 220}, LfoModeEnvelope, GroupEnvelope);
    AddCaption(panel, "Pedal Lo", page->LabelFont, GroupEnvelope, 247, 187);

    // Carries both bits, so these parts belong to the MIDI group and to the pedal group at once.
    constexpr uint16_t pedalOrMidi = GroupMidi | GroupPedal;
    place.Through(Param::VolumeMidiLevel);
    page->VolumeMidiPanel = AddBitmap(panel, 121, 73, BitmapId::VolumeMidiPanel, pedalOrMidi);
    place.Through(Param::VolumeMidiSwitch);
    AddBitmap(panel, 136, 27, BitmapId::VolumeMidiSwitchCaption, pedalOrMidi);
    AddRowLabel(page, panel, "midi", true, 115, 201, 0);
    place.Through(Param::VolumeHeelDownMute);
    AddRowLabel(page, panel, "heel-down mute", true, 270, 201, pedalOrMidi);
    place.Rest();
}

// As in the LFO panel, the MIDI and envelope captions share one position and differ by group.
void BuildLimiterModulePanel(CBackPage* page, CCPageObject* presetPanel) {
    CCPanel* panel = BeginModulePanel(presetPanel, 16, BitmapId::LimiterPanel);
    page->LimiterPanel = panel;
    PanelPlacer place(page, panel, ModulePanel::Limiter);
    AddMidiCaption(panel);
    place.Through(Param::LimiterMidiController);
    AddBitmap(panel, 10, 30, BitmapId::EnvelopeCaption, GroupEnvelope);
    place.Through(Param::LimiterEnvelopeParam);
    AddMarkers(panel, 227, 92, 140, GroupHi);
    place.Rest();
}
