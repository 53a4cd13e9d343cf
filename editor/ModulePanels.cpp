#include "device/SettingTable.h"
#include "editor/CBackPage.h"
#include "editor/CLFOWaveform.h"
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

namespace {

constexpr uint32_t HiMarkerBitmap = 578;
constexpr uint32_t LoMarkerBitmap = 577;
constexpr uint32_t MidiCaptionBitmap = 582;
constexpr uint32_t EnvelopeCaptionBitmap = 586;

CCPanel* AddBitmap(CCPageObject* parent, int32_t x, int32_t y, uint32_t bitmap, uint16_t groups) {
    auto* panel = new CCPanel(CCPoint{x, y}, bitmap, nullptr, groups);
    parent->AddChild(panel);
    return panel;
}

CCPanel* BeginModulePanel(CCPageObject* presetPanel, uint16_t groupBit, uint32_t background) {
    auto* panel = new CCPanel(ModulePanelRect, 0, nullptr, groupBit);
    presetPanel->AddChild(panel);
    AddBitmap(panel, 0, 0, background, 0);
    return panel;
}

// The caption and the controller menu shown for the MIDI source.
void AddMidiItems(CBackPage* page, CCPageObject* panel, uint32_t controllerId) {
    AddBitmap(panel, 10, 30, MidiCaptionBitmap, GroupMidi);
    CCMenuSelectorEx* menu = MakeMenuEx(page, controllerId, 99, GroupMidi, 0, 42);
    FillControllerMenu(menu, false, false, nullptr);
    panel->AddChild(menu);
}

CCOnOffButton* AddToggle(CCPageObject* parent, uint32_t id, int32_t x, int32_t y, uint16_t groups) {
    auto* toggle =
        new CCOnOffButton(id, CCPoint{x, y}, 241, 2, ButtonMode::Toggle, 0, false, nullptr, groups);
    parent->AddChild(toggle);
    return toggle;
}

void AddMarkers(CCPageObject* parent, int32_t x, int32_t hiY, int32_t loY, uint16_t loGroups) {
    AddBitmap(parent, x, hiY, HiMarkerBitmap, GroupHi);
    AddBitmap(parent, x, loY, LoMarkerBitmap, loGroups);
}

CLFOWaveform* AddWaveform(CCPageObject* parent, const CCRect& rect, int32_t mode, uint16_t groups) {
    auto* display = new CLFOWaveform(rect, groups);
    display->Mode = mode;
    parent->AddChild(display);
    return display;
}

CCMenuSelectorEx* AddSectionControllerMenu(CBackPage* page, CCPageObject* parent, uint32_t id,
                                           int32_t x, int32_t y) {
    CCMenuSelectorEx* menu = MakeMenuEx(page, id, 36, 0, x, y);
    FillControllerMenu(menu, true, true, "Off");
    parent->AddChild(menu);
    return menu;
}

// The knobs the setting table places on a module's panel, in the table's order.
void PlaceSettings(CBackPage* page, CCPanel* panel, SettingModule module) {
    for (const SettingRow& setting : SettingTable) {
        if (setting.Module != module)
            continue;
        const PanelPlace& place = setting.Place;
        switch (place.Kind) {
        case PanelKind::Knob:
            MakeKnob(page, setting.Id, {place.X, place.Y}, panel, place.Groups,
                     NumberFieldBitmapId);
            break;
        case PanelKind::KnobSet:
            MakeKnobSet(page, setting.Id, panel, NumberFieldBitmapId, place.Groups, place.X,
                        place.Y);
            break;
        case PanelKind::Elsewhere:
            break;
        }
    }
}

void BuildLfoSection(CBackPage* page, CCPanel* lfoPanel, int s) {
    // The second section's fields lie 12 above the first's.
    const uint32_t b = s == 0 ? 0 : Param::Lfo2Phase - Param::Lfo1Phase;
    CCRect rect = LfoSectionRect;
    if (s == 1) {
        const int32_t dy = LfoSectionRect.bottom - LfoSectionRect.top + 3;
        rect.top += dy;
        rect.bottom += dy;
    }
    auto* section = new CCPanel(rect, 0, nullptr, 0);
    page->LfoSectionPanel[s] = section;
    page->FastListShown = false;

    AddBitmap(section, 0, 0, 593, 0);
    AddBitmap(section, 0, 0, s == 0 ? 588 : 589, 0);
    AddMarkers(section, 25, 36, 80, GroupHi);

    auto addRate = [&](uint32_t id, int32_t y, uint16_t groups, int slot) {
        CCMenuSelector* menu = MakeMenu(page, id, 36, RateMultiplierItems,
                                        CountOf(RateMultiplierItems), groups, 265, y);
        section->AddChild(menu);
        page->RateMenu[3 * s + slot] = menu;
    };
    addRate(Param::Lfo1RateMultiplier + b, 76, GroupFixed, 0);
    addRate(Param::Lo(Param::Lfo1RateMultiplier) + b, 96, GroupLo, 2);
    addRate(Param::Hi(Param::Lfo1RateMultiplier) + b, 76, GroupHi, 1);
    AddMarkers(section, 305, 80, 100, GroupLo);
    section->AddChild(MakeMenu(page, Param::Lfo1Waveform + b, 70, WaveformItems,
                               CountOf(WaveformItems), 0, 265, 56));

    MakeKnobSetNarrow(page, Param::Lfo1Rate + b, section, 40, 26);
    MakeKnobSetNarrow(page, Param::Lfo1Depth + b, section, 88, 26);
    MakeKnobNarrow(page, Param::Lfo1Phase + b, {136, 26}, section, 0, NumberFieldBitmapId);
    page->Param5Caption[s] = AddBitmap(section, 134, 14, 575, 0);
    // The first section shows its field 6 here, the second its field 7.
    MakeKnobNarrow(page, s == 0 ? Param::Lfo1Offset : Param::Lfo2Offset, {184, 26}, section, 0,
                   NumberFieldBitmapId);
    CCPanel* fieldCaption = AddBitmap(section, 182, 14, 568, 0);
    if (s == 0)
        page->Lfo1Param6Caption = fieldCaption;

    page->SymmetryHiMarker[s] = AddBitmap(section, 385, 36, HiMarkerBitmap, GroupHi);
    page->SymmetryLoMarker[s] = AddBitmap(section, 385, 80, LoMarkerBitmap, GroupLo);
    MakeKnobSetNarrow(page, Param::Lfo1Symmetry + b, section, 350, 26);
    page->SymmetryCaption[s] = AddBitmap(section, 337, 1, 587, 0);
    MakeKnobNarrow(page, Param::Lfo1TrapezoidRise + b, {350, 26}, section, 0, NumberFieldBitmapId);
    MakeKnobNarrow(page, Param::Lfo1TrapezoidFall + b, {350, 70}, section, 0, NumberFieldBitmapId);
    page->TrapezoidCaption[s] = AddBitmap(section, 351, 16, 569, 0);

    page->LfoWaveDisplay[s] = AddWaveform(section, {221, 1, 335, 52}, LfoModeWaveform, 0);
    AddRowLabel(page, section, "midi", false, 174, 98, 0);
    AddSectionControllerMenu(page, section, Param::Lfo1MidiController + b, 177, 96);
    AddRowLabel(page, section, "midi range", false, 182, 74, 0);
    AddToggle(section, Param::Lfo1MidiRange + b, 185, 72, 0);

    lfoPanel->AddChild(section);
}

} // namespace

void BuildGateModulePanel(CBackPage* page, CCPageObject* presetPanel) {
    CCPanel* panel = BeginModulePanel(presetPanel, 1, 590);
    page->GatePanel = panel;
    PlaceSettings(page, panel, SettingModule::Gate);
}

void BuildCompressorModulePanel(CBackPage* page, CCPageObject* presetPanel) {
    CCPanel* panel = BeginModulePanel(presetPanel, 2, 591);
    page->CompressorPanel = panel;
    AddMidiItems(page, panel, Param::CompressorMidiController);
    AddMarkers(panel, 137, 92, 140, GroupHi);
    PlaceSettings(page, panel, SettingModule::Compressor);
}

void BuildLfoModulePanel(CBackPage* page, CCPageObject* presetPanel) {
    CCPanel* panel = BeginModulePanel(presetPanel, 4, 592);
    page->LfoPanel = panel;
    AddMidiItems(page, panel, Param::LfoMidiController);
    AddBitmap(panel, 10, 30, EnvelopeCaptionBitmap, GroupEnvelope);

    MakeKnobNarrow(page, Param::LfoEnvelopeParam, {23, 70}, panel, GroupEnvelope,
                   WideNumberFieldBitmapId);
    CCMenuSelectorEx* clock = MakeMenuEx(page, Param::LfoTempoClock, 70, 0, 72, 136);
    for (uint32_t i = 0; i < CountOf(TempoClockItems); ++i)
        clock->AddItem(TempoClockItems[i], i, MenuItemNormal, nullptr);
    panel->AddChild(clock);
    AddText(panel, "tempo clock", page->LabelFont, {73, 123, 140, 135}, 0, 0);

    struct Toggle {
        uint32_t Id;
        int32_t Y;
        const char* Caption;
    };
    for (const Toggle& entry :
         {Toggle{Param::LfoFast, 25, "fast"}, Toggle{Param::LfoDuo, 49, "duo"},
          Toggle{Param::LfoRetrigger, 73, "retrigger"}, Toggle{Param::LfoOptical, 97, "optical"}}) {
        CCOnOffButton* toggle = AddToggle(panel, entry.Id, 128, entry.Y, 0);
        CCStaticTextCtrl* caption = AddToggleCaption(page, panel, entry.Caption, 128, entry.Y);
        if (entry.Id == Param::LfoRetrigger) {
            page->RetriggerToggle = toggle;
            page->RetriggerCaption = caption;
        }
    }

    MakeKnobSet(page, Param::LfoTempo, panel, WideNumberFieldBitmapId, 0, 23, 136);
    page->TempoCaption = AddBitmap(panel, 27, 124, 566, 0);
    page->TempoHiMarker = AddBitmap(panel, 9, 146, HiMarkerBitmap, GroupHi);
    page->TempoLoMarker = AddBitmap(panel, 9, 194, LoMarkerBitmap, GroupLo);
    MakeKnob(page, Param::LfoLevel, {92, 184}, panel, 0, NumberFieldBitmapId);
    AddKnobCaption(page, panel, " ", "level (dB)", 0, 92, 184);
    AddBitmap(panel, 149, 7, 571, 0);

    BuildLfoSection(page, panel, 0);
    BuildLfoSection(page, panel, 1);
    AddBitmap(panel, 155, LfoSectionRect.bottom - LfoSectionRect.top, 581, 0);
}

void BuildVolumeModulePanel(CBackPage* page, CCPageObject* presetPanel) {
    CCPanel* panel = BeginModulePanel(presetPanel, 8, 594);
    page->VolumePanel = panel;
    AddMidiItems(page, panel, Param::VolumeMidiController);
    panel->AddChild(
        MakeMenu(page, Param::VolumeCurve, 50, CurveItems, CountOf(CurveItems), 0, 25, 199));
    page->VolumeCurveDisplay = AddWaveform(panel, {0, 71, 120, 175}, LfoModeTaper, 0);
    AddMarkers(panel, 180, 61, 109, GroupHi);
    MakeKnobSet(page, Param::VolumeLevel, panel, NumberFieldBitmapId, 0, 192, 52);

    AddBitmap(panel, 247, 8, 583, GroupEnvelope);
    struct Knob {
        uint32_t Id;
        int32_t X;
        int32_t Y;
    };
    for (const Knob& knob :
         {Knob{Param::Hi(Param::VolumeEnvelopeAttack), 252, 52},
          Knob{Param::Lo(Param::VolumeEnvelopeAttack), 252, 100},
          Knob{Param::VolumeEnvelopeDecay, 312, 52}, Knob{Param::VolumeEnvelopeSustain, 372, 52},
          Knob{Param::VolumeEnvelopeRelease, 432, 52}, Knob{Param::VolumeEnvelopeDepth, 492, 52},
          Knob{Param::VolumeMidiSustain, 492, 132}})
        MakeKnob(page, knob.Id, {knob.X, knob.Y}, panel, GroupEnvelope, NumberFieldBitmapId);
    AddKnobCaption(page, panel, "midi", "sustain", GroupEnvelope, 492, 132);
    page->PedalHiEnvelopeDisplay =
        AddWaveform(panel, {246, 148, 465, 182}, LfoModeEnvelope, GroupEnvelope);
    AddCaption(panel, "Pedal Hi", page->LabelFont, GroupEnvelope, 247, 149);
    page->PedalLoEnvelopeDisplay =
        AddWaveform(panel, {246, 186, 465, 220}, LfoModeEnvelope, GroupEnvelope);
    AddCaption(panel, "Pedal Lo", page->LabelFont, GroupEnvelope, 247, 187);

    // Shown for the Pedal and the MIDI source only.
    constexpr uint16_t pedalOrMidi = GroupMidi | GroupPedal;
    MakeKnobSet(page, Param::VolumeMidiLevel, panel, NumberFieldBitmapId, pedalOrMidi, 132, 100);
    page->VolumeMidiPanel = AddBitmap(panel, 121, 73, 585, pedalOrMidi);
    AddToggle(panel, Param::VolumeMidiSwitch, 140, 40, pedalOrMidi);
    AddBitmap(panel, 136, 27, 584, pedalOrMidi);
    AddRowLabel(page, panel, "midi", true, 115, 201, 0);
    AddSectionControllerMenu(page, panel, Param::VolumeMidiCc, 125, 199);
    AddToggle(panel, Param::VolumeHeelDownMute, 280, 199, pedalOrMidi);
    AddRowLabel(page, panel, "heel-down mute", true, 270, 201, pedalOrMidi);
}

void BuildLimiterModulePanel(CBackPage* page, CCPageObject* presetPanel) {
    CCPanel* panel = BeginModulePanel(presetPanel, 16, 595);
    page->LimiterPanel = panel;
    AddMidiItems(page, panel, Param::LimiterMidiController);
    AddBitmap(panel, 10, 30, EnvelopeCaptionBitmap, GroupEnvelope);
    MakeKnob(page, Param::LimiterEnvelopeParam, {23, 70}, panel, GroupEnvelope,
             WideNumberFieldBitmapId);
    AddMarkers(panel, 227, 92, 140, GroupHi);
    PlaceSettings(page, panel, SettingModule::Limiter);
}
