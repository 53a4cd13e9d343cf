/*
 * Keeps the main page in step with its settings and with what the pedal reports. A value change,
 * from a control message or from the device side, is split into field and layer and offered to
 * four handlers in turn until one takes it. The handlers update curve and waveform displays,
 * choose which control groups show, and rerun visibility rules that read current control values
 * back from the tree. State setters fill in meters, indicators, version texts and the offline
 * state. Three facts decide together what can be seen or used: the chosen source, the pedal's
 * report that a field is controlled, and whether the page is offline.
 */
#include "editor/CBackPage.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "device/BriskoProcess.h"
#include "device/SettingTable.h"
#include "editor/CLFOWaveform.h"
#include "editor/CompressorCurve.h"
#include "editor/PageLayout.h"
#include "editor/PageOptions.h"
#include "framework/CCFont.h"
#include "framework/CCPageManager.h"
#include "framework/CCPlatform.h"
#include "framework/controls/CCIndicator.h"
#include "framework/controls/CCMenuSelector.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "framework/controls/CCMeter.h"
#include "framework/controls/CCOnOffButton.h"
#include "framework/controls/CCPanel.h"
#include "framework/controls/CCTextCtrl.h"
#include "model/EditorIds.h"
#include "model/ParameterIndex.h"
#include "resources/ResourceIds.h"
#include "resources/Resources.h"

namespace {

// The program's own version as the device tab shows it, bytes 1, 3 and 2: 1.3.02.
constexpr uint8_t ProgramVersionBytes[4] = {0, 1, 2, 3};

constexpr CCColour HoverTintColour{0xE6, 0xE2, 0xAF, 0xFF};
constexpr uint8_t ControlDisabledAlpha = 190;

CCFontDesc MakeDesc(uint32_t weight, uint8_t size, bool unhinted, CCColour colour,
                    int16_t extraAdvance) {
    CCFontDesc desc;
    desc.FaceId = 1;
    desc.Weight = weight;
    desc.Size = size;
    desc.Italic = false;
    desc.Unhinted = unhinted;
    desc.Colour = colour;
    desc.WidthPercent = 100;
    desc.ExtraAdvancePercent = extraAdvance;
    return desc;
}

std::span<const uint8_t> DisplayBoldFace() {
    return resources::FindResource(resources::ResourceType::Font,
                                   resources::ToId(resources::FontId::DisplayBold));
}

// Context for the two by-id visitors at the end: Flag is the enabled state for one and the visible
// state for the other.
struct IdFlag {
    uint32_t Id;
    bool Flag;
};

// Search context: Id goes in, and Control stays null unless a match is found.
struct FoundControl {
    uint32_t Id;
    CControl* Control;
};

// Returning true ends the search, so the first control with the id wins. An object that has the id
// but is no CControl is passed over and the search goes on.
bool FindControlVisitor(void* context, CCPageObject* object) {
    auto* found = static_cast<FoundControl*>(context);
    if (object->Id != found->Id)
        return false;
    if (auto* control = dynamic_cast<CControl*>(object)) {
        found->Control = control;
        return true;
    }
    return false;
}

// The first range includes both ends; the second starts just after CmdStoreCancel, so that command
// itself is not a device control and keeps its state when the page goes offline.
bool IsDeviceControlId(uint32_t id) {
    return (id >= Param::FirstOfflineId && id <= Param::LastOfflineId) ||
           (id > CmdStoreCancel && id <= LastEditorCommand);
}

// The module field that a Lo or Hi copy copies, 0 for any other id.
uint32_t FieldOfLayer(uint32_t id) {
    // 0 doubles as "not a layer copy", which lets callers skip the controlled check for plain ids.
    const Param::LayeredId layered = Param::SplitLayer(id);
    return layered.Copy == Param::Layer::Plain ? 0 : layered.Field;
}

} // namespace

// Prepares only the fonts and font descriptions; no control is made here. Three descriptions stay
// in members, and MenuFontDesc gets no font from this constructor.
CBackPage::CBackPage(const CCRect& rect, uint32_t backgroundId, CCPageManager* owner)
    : CCPage(PageIdMain, rect.left, rect.top, rect.right, rect.bottom, backgroundId), Owner(owner) {
    const std::span<const uint8_t> bold = DisplayBoldFace();
    // Fonts owns each font through a unique_ptr, so the raw pointers handed out stay valid when
    // the vector grows.
    auto make = [&](const CCFontDesc& desc) {
        Fonts.push_back(std::make_unique<CCFont>(desc, bold.data(), bold.size()));
        return Fonts.back().get();
    };
    FieldFontDesc = MakeDesc(1, 14, false, {0x3C, 0x50, 0x3C, 0xFF}, -10);
    DeviceMenuFontDesc = MakeDesc(1, 14, true, {0xE0, 0xE0, 0xE0, 0xFF}, 0);
    MenuFontDesc = MakeDesc(0, 12, false, {0x1E, 0x32, 0x1E, 0xFF}, 0);
    FieldFont = make(FieldFontDesc);
    BarFont = make(DeviceMenuFontDesc);
    InfoFont = make(MakeDesc(0, 11, false, {0xE0, 0xE0, 0xE0, 0xFF}, 0));
    PresetNumberFont = make(MakeDesc(1, 66, false, {0xFF, 0xAD, 0x00, 0xFF}, -6));
    TitleFont = make(MakeDesc(1, 17, true, {0xF2, 0xF2, 0xF2, 0xFF}, -8));
    SectionFont = make(MakeDesc(1, 13, true, {0xF2, 0xF2, 0xF2, 0xFF}, -8));
    LabelFont = make(MakeDesc(1, 11, false, {0xFF, 0xFF, 0xFF, 0xB5}, -5));
    HoverFont = make(MakeDesc(1, 11, false, {0xFE, 0xF7, 0xCD, 0xF0}, -5));
    OnFont = make(MakeDesc(1, 13, false, {0x00, 0xFF, 0x00, 0xFF}, -5));
}

CBackPage::~CBackPage() {
    // The controls that draw with the page fonts go with the tree, before the fonts.
    while (FirstChild)
        delete FirstChild;
}

std::span<const uint8_t> CBackPage::MenuFace() {
    return resources::FindResource(resources::ResourceType::Font,
                                   resources::ToId(resources::FontId::DisplayRegular));
}

std::span<const uint8_t> CBackPage::BoldFace() {
    return DisplayBoldFace();
}

// ---- Lookups ----

CControl* CBackPage::FindControl(uint32_t id) {
    FoundControl found{id, nullptr};
    FindIf(FindControlVisitor, &found);
    return found.Control;
}

// A control that is not on the page reads as 0, so rules that test for a value above 0 treat it as
// switched off.
int32_t CBackPage::ValueOf(uint32_t id) {
    CControl* control = FindControl(id);
    return control ? control->Value : 0;
}

// ---- Reactions ----

bool CBackPage::OnMessage(CCMsg* message) {
    // Only the closing of a modal is reported as handled. A value change still returns false after
    // the page has reacted to it.
    if (message->Code == CCMSG_MODAL_CLOSED)
        return true;
    if (message->Code == CCMSG_VALUE_CHANGED)
        OnValueChanged(message->Param1, static_cast<int32_t>(message->Param2));
    return false;
}

// Each reaction below is for one setting and names the layer it follows: a setting whose Lo
// and Hi copies change the page too has one entry for all three.
void CBackPage::OnValueChanged(uint32_t id, int32_t value) {
    // The handlers look after separate settings, and the first to return true ends the chain. A
    // handler returns true for its setting even when the display it would update is absent.
    const Param::LayeredId setting = Param::SplitLayer(id);
    if (!OnCurveParameter(setting, value) && !OnLfoParameter(setting, value) &&
        !OnVolumeParameter(setting, value))
        OnPageParameter(setting, value);
}

bool CBackPage::OnCurveParameter(Param::LayeredId setting, int32_t value) {
    // May be null; each case checks it before calling RedrawCurve, which does not check.
    CompressorCurve* curve = CompressorCurveDisplay;
    // The compressor's amount and threshold draw a section of their own for every layer.
    const int layer = static_cast<int>(setting.Copy);
    // The layer's enumerator value is passed as the section number, so CompressorCurve has to
    // number its sections as Param::Layer does.
    switch (setting.Field) {
    case Param::CompressorAmount:
        if (curve) {
            curve->SetCompressorAmount(layer, value);
            // Passing false leaves Dirty as the setter left it; the cases further down change
            // fields directly and pass true.
            RedrawCurve(false);
        }
        return true;
    case Param::CompressorThreshold:
        if (curve) {
            curve->SetCompressorThreshold(layer, value);
            RedrawCurve(false);
        }
        return true;
    default:
        break;
    }
    // From here only the plain copy matters. A Lo or Hi copy of the gate amount, for example,
    // returns false here and no later handler reacts to it.
    if (setting.Copy != Param::Layer::Plain)
        return false;
    switch (setting.Field) {
    case Param::GateEnable:
        if (curve) {
            curve->GateEnabled = value != 0;
            RedrawCurve(true);
        }
        return true;
    case Param::CompressorEnable:
        if (curve) {
            curve->CompressorEnabled = value != 0;
            RedrawCurve(true);
        }
        return true;
    case Param::CompressorSource:
        // The panel's groups follow the source even if there is no curve display to update.
        ShowSourceGroups(CompressorPanel, value);
        if (curve) {
            curve->Controlled = value != 0;
            RedrawCurve(true);
        }
        return true;
    case Param::GateAmount:
        if (curve) {
            // The section is set as a pair, so the half that did not change is read back from the
            // curve and passed along with the new one.
            curve->SetExpanderSection(0, value, curve->GateSection.Threshold);
            RedrawCurve(true);
        }
        return true;
    case Param::GateThreshold:
        if (curve) {
            curve->SetExpanderSection(0, curve->GateSection.Amount, value);
            RedrawCurve(true);
        }
        return true;
    default:
        return false;
    }
}

bool CBackPage::OnLfoParameter(Param::LayeredId setting, int32_t value) {
    // The symmetry of either section is drawn from every layer.
    switch (setting.Field) {
    // All three copies write the same Symmetry field, so the display shows whichever copy changed
    // last.
    case Param::Lfo1Symmetry:
        SetDisplayField(LfoWaveDisplay[0], &CLFOWaveform::Symmetry, value);
        return true;
    case Param::Lfo2Symmetry:
        SetDisplayField(LfoWaveDisplay[1], &CLFOWaveform::Symmetry, value);
        return true;
    default:
        break;
    }
    if (setting.Copy != Param::Layer::Plain)
        return false;
    switch (setting.Field) {
    // The LFO panel and its two section panels each get their own group selection, and then the
    // LFO rules run over the result.
    case Param::LfoSource:
        ShowSourceGroups(LfoPanel, value);
        ShowSourceGroups(LfoSectionPanel[0], value);
        ShowSourceGroups(LfoSectionPanel[1], value);
        UpdateLfoControls();
        return true;
    case Param::LfoTempoClock:
    case Param::LfoDuo:
    case Param::LfoFast:
    case Param::LfoRetrigger:
        UpdateLfoControls();
        return true;
    case Param::Lfo1Waveform:
    case Param::Lfo2Waveform:
        if (CLFOWaveform* display = LfoWaveDisplay[setting.Field == Param::Lfo1Waveform ? 0 : 1]) {
            // The shape comes from the passed value, but UpdateLfoControls reads the waveform
            // control, so the two agree only when the control already holds the new value.
            display->ShapeCode = WaveformShape(value);
            display->Invalidate(false);
        }
        UpdateLfoControls();
        return true;
    case Param::Lfo1TrapezoidRise:
    case Param::Lfo1TrapezoidFall:
    case Param::Lfo2TrapezoidRise:
    case Param::Lfo2TrapezoidFall:
        ApplyTrapezoid(setting.Field, value);
        return true;
    default:
        return false;
    }
}

bool CBackPage::OnVolumeParameter(Param::LayeredId setting, int32_t value) {
    // The envelope's attack has a Lo and a Hi copy only, each drawn in its own display.
    if (setting.Field == Param::VolumeEnvelopeAttack) {
        if (setting.Copy == Param::Layer::Lo)
            SetDisplayField(PedalLoEnvelopeDisplay, &CLFOWaveform::Attack, value);
        else if (setting.Copy == Param::Layer::Hi)
            SetDisplayField(PedalHiEnvelopeDisplay, &CLFOWaveform::Attack, value);
        // The plain copy is turned down here and ends unhandled, as the page handler does not know
        // it either.
        return setting.Copy != Param::Layer::Plain;
    }
    if (setting.Copy != Param::Layer::Plain)
        return false;
    // Each case either sets this or returns, so it is never null when the two displays are written
    // below.
    int32_t CLFOWaveform::*field = nullptr;
    switch (setting.Field) {
    case Param::VolumeSource:
        ShowSourceGroups(VolumePanel, value);
        UpdateVolumeMidiPanel();
        return true;
    case Param::VolumeCurve:
        ShowTaper(VolumeCurveDisplay, value);
        return true;
    case Param::VolumeMidiSwitch:
        UpdateVolumeMidiPanel();
        return true;
    case Param::VolumeEnvelopeDecay:
        field = &CLFOWaveform::Decay;
        break;
    case Param::VolumeEnvelopeSustain:
        field = &CLFOWaveform::Sustain;
        break;
    case Param::VolumeEnvelopeRelease:
        field = &CLFOWaveform::Release;
        break;
    default:
        return false;
    }
    // Decay, sustain and release are one setting for both envelopes.
    SetDisplayField(PedalHiEnvelopeDisplay, field, value);
    SetDisplayField(PedalLoEnvelopeDisplay, field, value);
    return true;
}

bool CBackPage::OnPageParameter(Param::LayeredId setting, int32_t value) {
    if (setting.Copy != Param::Layer::Plain)
        return false;
    switch (setting.Field) {
    case Param::CurrentPreset:
        ShowPresetNumber(value);
        // The delete button depends on the kind of preset chosen, so it is checked with each
        // change of number.
        UpdateDeleteButton(value);
        return true;
    case Param::LimiterSource:
        ShowSourceGroups(LimiterPanel, value);
        return true;
    case Param::ExpressionCurve:
        ShowTaper(ExpressionCurveDisplay, value);
        return true;
    case Param::BypassMode:
        UpdateBypassPresetMenu();
        return true;
    case Param::PedalOnOffMode:
        EnablePedalOnOffKnob(SwitchesOnTravel(value));
        return true;
    default:
        return false;
    }
}

// Needs a curve display; the callers check for it. Setting Dirty also makes the next
// SetMeterValues redraw the whole curve rather than the marker alone, should the flag still be set
// then.
void CBackPage::RedrawCurve(bool dirty) {
    if (dirty)
        CompressorCurveDisplay->Dirty = 1;
    CompressorCurveDisplay->Invalidate(false);
}

// The member pointer picks which waveform field is written, so one null check and one redraw serve
// all the envelope and symmetry settings.
void CBackPage::SetDisplayField(CLFOWaveform* display, int32_t CLFOWaveform::*field,
                                int32_t value) {
    if (!display)
        return;
    display->*field = value;
    display->Invalidate(false);
}

void CBackPage::ShowTaper(CLFOWaveform* display, int32_t value) {
    if (!display)
        return;
    // The editor holds curve settings 9 above the pedal's value, so 9 gives a taper of 0, 12 gives
    // 3 and 4 gives -5. Both settings shown this way are marked Shifted in the setting table.
    display->SetTaper(static_cast<int16_t>(value - 9));
    display->Invalidate(false);
}

void CBackPage::ShowPresetNumber(int32_t value) {
    if (!PresetNumberText)
        return;
    // A negative number is shown as preset 0 rather than wrapping to a huge unsigned value.
    const uint32_t v = value < 0 ? 0u : static_cast<uint32_t>(value);
    char text[16];
    FormatPresetNumber(v, text);
    PresetNumberText->SetText(text);
}

// Keeps rise and fall of one section at a sum of at most 100 by lowering the partner of the one
// just changed. With fall at 50, a rise of 70 makes 120, so fall is set to 30. Without a partner
// control neither the limit nor the display is touched.
void CBackPage::ApplyTrapezoid(uint32_t id, int32_t value) {
    const bool first = id == Param::Lfo1TrapezoidRise || id == Param::Lfo1TrapezoidFall;
    const bool rise = id == Param::Lfo1TrapezoidRise || id == Param::Lfo2TrapezoidRise;
    // Relies on each fall id following directly after its rise id, as the setting table orders
    // them.
    const uint32_t partnerId = rise ? id + 1 : id - 1;
    CControl* partner = FindControl(partnerId);
    if (!partner)
        return;
    if (value + partner->Value > 100)
        partner->SetValue(100 - value, {.Notify = true, .Redraw = true});
    if (CLFOWaveform* display = LfoWaveDisplay[first ? 0 : 1]) {
        // Read after the limit was applied, so the display gets the partner's lowered value.
        display->TrapezoidRise = rise ? value : partner->Value;
        display->TrapezoidFall = rise ? partner->Value : value;
        display->Invalidate(false);
    }
}

void CBackPage::ShowSourceGroups(CCPageObject* panel, int32_t source) {
    if (!panel)
        return;
    // The starting values serve a source that matches no case: Lo and Hi without any source's own
    // group. In every case state and mask do not overlap and together name all six groups, so no
    // group keeps its setting from the previous source.
    uint16_t state = GroupLo | GroupHi;
    uint16_t mask = GroupFixed | GroupMidi | GroupEnvelope | GroupPedal;
    switch (source) {
    case SourceNone:
        state = GroupFixed;
        mask = GroupLo | GroupHi | GroupMidi | GroupEnvelope | GroupPedal;
        break;
    case SourcePedal:
        state = GroupLo | GroupHi | GroupPedal;
        mask = GroupFixed | GroupMidi | GroupEnvelope;
        break;
    case SourceEnvelope:
        state = GroupLo | GroupHi | GroupEnvelope;
        mask = GroupFixed | GroupMidi | GroupPedal;
        break;
    case SourceMidi:
        state = GroupLo | GroupHi | GroupMidi;
        mask = GroupFixed | GroupEnvelope | GroupPedal;
        break;
    default:
        break;
    }
    panel->SelectGroups(state, mask);
    InvalidatePanel(panel);
}

// Reaches each object with this id, not just the first. Plain ids are not subject to the
// controlled check, as FieldOfLayer gives 0 for them.
void CBackPage::ShowById(uint32_t id, bool visible) {
    // A layer knob of a field that the pedal reports as not controlled stays hidden.
    if (const uint32_t field = FieldOfLayer(id); field != 0 && !IsFieldControlled(field))
        visible = false;
    IdFlag context{id, visible};
    FindIf(ShowControlByIdVisitor, &context);
}

// Works out the visibility of the LFO controls afresh from the control values, so it can be called
// after any change and in any order with other updates. It needs the controls to hold their new
// values already.
void CBackPage::UpdateLfoControls() {
    const int32_t clock = ValueOf(Param::LfoTempoClock);
    const bool tempo = clock == static_cast<int32_t>(TempoClock::Tempo);
    const bool sync = clock == static_cast<int32_t>(TempoClock::MidiSync);

    // The plain, Hi and Lo tempo knobs are asked for alike; for the two layer knobs ShowById can
    // still refuse.
    ShowById(Param::LfoTempo, tempo);
    ShowById(Param::Hi(Param::LfoTempo), tempo);
    ShowById(Param::Lo(Param::LfoTempo), tempo);
    for (CCPageObject* object :
         {static_cast<CCPageObject*>(TempoCaption), static_cast<CCPageObject*>(TempoHiMarker),
          static_cast<CCPageObject*>(TempoLoMarker)})
        if (object)
            object->SetVisible(tempo);

    if (CCPanel* second = LfoSectionPanel[1]) {
        // This has to come before the per-control rules, because showing the panel would undo what
        // they had hidden inside it.
        second->SetVisible(ValueOf(Param::LfoDuo) > 0);
        // Showing the section shows every child; the pedal's hiding and the rules below
        // come back on top of it.
        ReapplyDeviceHiding(second);
    }

    if (RetriggerToggle)
        RetriggerToggle->SetVisible(!sync);
    if (RetriggerCaption)
        RetriggerCaption->SetVisible(!sync);

    // MIDI sync overrides the retrigger toggle: with the toggle on and the clock on sync, both
    // phase knobs are hidden while the first offset stays visible.
    const bool retrig = !sync && ValueOf(Param::LfoRetrigger) > 0;
    ShowById(Param::Lfo1Phase, retrig);
    ShowById(Param::Lfo2Phase, retrig);
    ShowById(Param::Lfo1Offset, retrig || sync);
    if (Lfo1Param6Caption)
        Lfo1Param6Caption->SetVisible(retrig || sync);
    for (CCPanel* caption : Param5Caption)
        if (caption)
            caption->SetVisible(retrig);

    for (int s = 0; s < 2; ++s) {
        // The second section's fields lie 12 above the first's.
        const uint32_t offset = s == 0 ? 0 : Param::Lfo2Phase - Param::Lfo1Phase;
        const uint32_t waveform = Param::Lfo1Waveform + offset;
        const LfoShape shape = WaveformShape(FindControl(waveform) ? ValueOf(waveform) : 0);
        // Symmetry has a meaning on the page for these two shapes only; its knobs, caption and
        // layer markers appear and vanish together.
        const bool symmetric = shape == LfoShapeSquare || shape == LfoShapeClassic;
        const uint32_t symmetry = Param::Lfo1Symmetry + offset;
        ShowById(symmetry, symmetric);
        ShowById(Param::Lo(symmetry), symmetric);
        ShowById(Param::Hi(symmetry), symmetric);
        for (CCPanel* object : {SymmetryCaption[s], SymmetryHiMarker[s], SymmetryLoMarker[s]})
            if (object)
                object->SetVisible(symmetric);
        const bool trapezoid = shape == LfoShapeTrapezoid;
        // Only the plain rise and fall knobs are switched here; the Lo and Hi copies are left
        // alone.
        ShowById(Param::Lfo1TrapezoidRise + offset, trapezoid);
        ShowById(Param::Lfo1TrapezoidFall + offset, trapezoid);
        if (TrapezoidCaption[s])
            TrapezoidCaption[s]->SetVisible(trapezoid);
    }

    const bool fast = ValueOf(Param::LfoFast) > 0;
    // The item lists are swapped only when the fast setting flips, as this method also runs for
    // many unrelated LFO changes.
    if (fast != FastListShown) {
        FastListShown = fast;
        for (CCMenuSelector* menu : RateMenu) {
            if (!menu)
                continue;
            // The position is saved before the list is replaced and set again afterwards, so index
            // 3 stays index 3 in the other list. No notification is asked for, since the setting's
            // value has not changed.
            const int32_t index = menu->Value;
            if (fast)
                menu->SetItems(FastRateMultiplierItems, CountOf(FastRateMultiplierItems));
            else
                menu->SetItems(RateMultiplierItems, CountOf(RateMultiplierItems));
            menu->SetValue(index, {.Redraw = true});
        }
    }
    InvalidatePanel(LfoPanel);
}

void CBackPage::UpdateVolumeMidiPanel() {
    const bool on = ValueOf(Param::VolumeMidiSwitch) > 0;
    if (VolumeMidiPanel)
        VolumeMidiPanel->SetVisible(on);
    // The plain knob is switched by its id in addition to the panel, so it follows the switch
    // whether or not it lies inside that panel.
    ShowById(Param::VolumeMidiLevel, on);
    InvalidatePanel(VolumePanel);
}

void CBackPage::UpdateBypassPresetMenu() {
    // The preset choice shows only while the bypass mode is the one that uses it.
    ShowById(Param::BypassPreset,
             ValueOf(Param::BypassMode) == static_cast<int32_t>(Bypass::Preset));
    InvalidatePanel(TabPanel);
}

void CBackPage::EnablePedalOnOffKnob(bool enable) {
    // The offline state wins over the mode: the knob stays disabled until the page is online, when
    // EnableDeviceControlVisitor applies the mode again.
    IdFlag context{Param::PedalOnOffParam, enable && !Offline};
    FindIf(EnableControlByIdVisitor, &context);
}

void CBackPage::UpdateDeleteButton(int32_t preset) {
    // Only user presets can be deleted. The same rule stands in EnableDeviceControlVisitor, and
    // the two must stay alike.
    if (DeleteButton)
        DeleteButton->SetEnabled(IsUserPreset(preset) && !Offline, 0);
}

void CBackPage::UpdateDiscardButton(bool edited) {
    if (DiscardButton)
        DiscardButton->SetEnabled(edited && !Offline, 0);
}

void CBackPage::InvalidatePanel(CCPageObject* panel) {
    if (panel)
        panel->Invalidate(false);
}

// ---- What the pedal reports of its module fields ----

bool CBackPage::IsFieldControlled(uint32_t field) const {
    // The table stores the negated state, so a cleared entry means controlled; an id beyond its
    // end counts as controlled too.
    return field < FieldUncontrolled.size() ? !FieldUncontrolled[field] : true;
}

// Takes the plain id of a layered setting; for anything else, a Lo or Hi id included, it changes
// nothing and returns false. The table needs an entry for every layered setting, since the write
// below has no bounds check of its own.
bool CBackPage::SetFieldControlled(uint32_t field, bool controlled) {
    if (!IsLayeredSetting(field))
        return false;
    // Stored before any visibility is updated, because ShowById and ReapplyDeviceHiding ask for it
    // during the updates below.
    FieldUncontrolled[field] = !controlled;
    // The envelope attack keeps its bits: it has no fixed knob of its own.
    if (field != Param::VolumeEnvelopeAttack) {
        if (CControl* fixed = FindControl(field)) {
            // GroupFixed ties the plain knob to the source choice in ShowSourceGroups. A field
            // that is not controlled gives the bit up, so its plain knob no longer depends on
            // which source is selected.
            fixed->SetGroups(controlled ? GroupFixed : 0, controlled ? 0 : GroupFixed);
            RecomputeGroupVisible(fixed);
        }
    }
    for (uint32_t layer : {Param::Lo(field), Param::Hi(field)}) {
        IdFlag context{layer, controlled};
        FindIf(ShowControlByIdVisitor, &context);
    }
    // The LFO's own rules decide over the layer knobs they look after.
    if (field >= Param::LfoTempoClock && field <= Param::Lfo2MidiRange)
        UpdateLfoControls();
    else if (field == Param::VolumeMidiLevel)
        UpdateVolumeMidiPanel();
    // Knobs shown or hidden leave their place to be drawn again: the panel that holds them.
    if (CControl* layer = FindControl(Param::Lo(field)))
        InvalidatePanel(layer->Parent);
    return true;
}

// Gives the control the group visibility of its parent, or visible when it has none. The value
// display is a separate object and must be given the same state, or a knob and its number could
// differ.
void CBackPage::RecomputeGroupVisible(CControl* control) {
    CCPageObject* parent = control->Parent;
    const bool parentShown = !parent || parent->GroupVisible != 0;
    control->SetGroupVisible(parentShown);
    if (auto* display = dynamic_cast<CCPageObject*>(control->ValueDisplay))
        display->SetGroupVisible(parentShown);
    control->Invalidate(false);
}

// Only ever hides: layer knobs of fields that are not controlled go, and the rest keep their
// state. It is meant to run after a whole panel has been shown.
void CBackPage::ReapplyDeviceHiding(CCPageObject* root) {
    struct Context {
        CBackPage* Page;
    } context{this};
    root->FindIf(
        [](void* raw, CCPageObject* object) {
            auto* page = static_cast<Context*>(raw)->Page;
            const uint32_t field = FieldOfLayer(object->Id);
            if (field != 0 && !page->IsFieldControlled(field))
                object->SetVisible(false);
            return false;
        },
        &context);
}

// ---- State setters ----

void CBackPage::SetStatusIndicators(bool modeBit, bool indicator1, bool indicator2, bool edited) {
    if (ModeButton)
        ModeButton->SetValue(modeBit ? 1 : 0, {.Notify = true, .Redraw = true});
    if (StatusIndicator[0])
        StatusIndicator[0]->SetValue(indicator1 ? 1 : 0, {.Notify = true, .Redraw = true});
    if (StatusIndicator[1])
        StatusIndicator[1]->SetValue(indicator2 ? 1 : 0, {.Notify = true, .Redraw = true});
    if (EditedIndicator)
        EditedIndicator->SetValue(edited ? 1 : 0, {.Notify = true, .Redraw = true});
    // The button takes the state from the argument; on coming back online it is taken from
    // EditedIndicator instead, which is why the indicator is updated as well.
    UpdateDiscardButton(edited);
}

void CBackPage::SetMeterValues(uint8_t level, uint8_t reduction1, uint8_t reduction2,
                               int16_t inputLevel, int16_t secondLevel, uint8_t morph) {
    (void)secondLevel; // the page has no meter for it
    if (MeterD)
        MeterD->SetValue(level, {.Redraw = true});
    if (MeterC)
        MeterC->SetValue(reduction1, {.Redraw = true});
    if (MeterB)
        MeterB->SetValue(reduction2, {.Redraw = true});
    if (MeterA)
        MeterA->SetValue(inputLevel, {.Redraw = true});
    CompressorCurve* curve = CompressorCurveDisplay;
    if (!curve)
        return;
    // The input level counts in 1/128 dB and the reductions in quarter dB. An input of -2560 is
    // -20 dB; reductions of 8 and 4 add up to 3 dB, so the output is -23 dB. The two bytes are
    // added as int, so their sum cannot wrap at 255.
    const float inDb = static_cast<float>(inputLevel) / 128.0f;
    const float outDb = inDb - static_cast<float>(reduction1 + reduction2) * 0.25f;
    // Kept from before the update so that the end of the method can tell whether the marker moved.
    const int32_t oldX = curve->MarkerX, oldY = curve->MarkerY;
    // Rounded to the nearest pixel also left of and above the plot.
    curve->MarkerX = static_cast<int32_t>(std::floor(curve->XScale * inDb + curve->XOffset + 0.5f));
    curve->MarkerY =
        static_cast<int32_t>(std::floor(curve->YScale * outDb + curve->YOffset + 0.5f));
    // Widens the byte to 16 bits: 128 becomes 32768 and 254 becomes 65024, while 255 is given as
    // 65535 instead of 65280.
    const uint16_t position = morph == 0xFF ? 0xFFFF : static_cast<uint16_t>(morph * 256);
    curve->SetControlPosition(position, false);
    // Levels arrive every tick; the display is drawn again only when it shows something new.
    if (curve->Dirty)
        curve->Invalidate(false);
    else if (curve->MarkerX != oldX || curve->MarkerY != oldY)
        curve->InvalidateMarker();
}

void CBackPage::SetOffline(bool offline) {
    if (offline == Offline)
        return;
    // Must be set before the visitor runs below, as the visitor reads it from the page.
    Offline = offline;
    CCPageManager* manager = GetManager();
    if (OfflineOverlay) {
        OfflineOverlay->SetVisible(offline);
        // The overlay's area is redrawn: an object that has just been hidden draws nothing of
        // its own, but what lies under it must come back.
        if (manager) {
            const CCRect& f = OfflineOverlay->Frame;
            manager->RedrawRect(f.left, f.top, f.right, f.bottom, nullptr);
        }
    }
    // The many redraws that enabling the controls can cause are held back until the matching
    // EndDeferRedraw; both calls depend on the same manager check, so they stay paired.
    if (manager)
        manager->BeginDeferRedraw();
    if (OfflineIndicator)
        OfflineIndicator->SetValue(offline ? 1 : 0, {.Notify = true, .Redraw = true});
    FindIf(EnableDeviceControlVisitor, this);
    if (manager)
        manager->EndDeferRedraw();
}

// Does nothing while the pedal is not connected, so the texts keep what they had; SetConnected is
// what empties them.
void CBackPage::ShowDeviceInfo(const PedalState& pedal) {
    if (!pedal.IsConnected())
        return;
    // The last part is padded to two digits, so bytes 2, 1 and 5 give 2.1.05. The longest result,
    // 255.255.255, fits well within the 32 characters of the buffer.
    auto format = [](const uint8_t* bytes, uint32_t a, uint32_t b, uint32_t c, char* out,
                     size_t size) {
        std::snprintf(out, size, "%01d.%01d.%02d", bytes[a], bytes[b], bytes[c]);
    };
    char text[32];
    // Both versions come from one byte array, the first from bytes 0 to 2 and the second from
    // bytes 3 to 5, so it must hold at least six bytes.
    if (FirmwareVersionText) {
        format(pedal.FirmwareVersionBytes().data(), 0, 1, 2, text, sizeof text);
        FirmwareVersionText->SetText(text);
    }
    if (SecondVersionText) {
        format(pedal.FirmwareVersionBytes().data(), 3, 4, 5, text, sizeof text);
        SecondVersionText->SetText(text);
    }
    if (DeviceIdText) {
        // Room for 24 characters and a terminator that the zero fill supplies. A longer id is cut
        // at 24, and the letters a to f become capitals, so 3a0f is shown as 3A0F.
        char id[25] = {};
        const char* deviceId = pedal.DeviceIdString();
        for (size_t i = 0; i < 24 && deviceId[i] != '\0'; ++i) {
            const char c = deviceId[i];
            id[i] = (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
        }
        DeviceIdText->SetText(id);
    }
    if (ProgramVersionText) {
        format(ProgramVersionBytes, 1, 3, 2, text, sizeof text);
        ProgramVersionText->SetText(text);
    }
    EnablePedalOnOffKnob(SwitchesOnTravel(ValueOf(Param::PedalOnOffMode)));
}

void CBackPage::SetConnected(bool connected) {
    // Only losing the connection touches the texts; after connecting they stay empty until
    // ShowDeviceInfo fills them.
    if (!connected) {
        for (CCStaticTextCtrl* text :
             {FirmwareVersionText, SecondVersionText, DeviceIdText, ProgramVersionText})
            if (text)
                text->SetText("");
    }
    if (!IsCursorShown())
        ShowCursorAgain();
    CCPageManager* manager = GetManager();
    if (manager)
        manager->BeginDeferRedraw();
    if (TabContainer)
        TabContainer->SetEnabled(connected, 0);
    if (manager)
        manager->EndDeferRedraw();
}

// Any other mode leaves the caption's words as they were, but is still stored in ExportMode.
void CBackPage::SetExportMode(int32_t mode) {
    if (ExportCaption) {
        if (mode == MainTabPreset)
            ExportCaption->SetText("Export Preset");
        else if (mode >= MainTabSetlist && mode <= MainTabDevice)
            ExportCaption->SetText("Save All");
        ExportCaption->Invalidate(false);
    }
    ExportMode = mode;
}

// ---- Visitors ----

bool CBackPage::ApplyControlStyleVisitor(void*, CCPageObject* object) {
    if (auto* control = dynamic_cast<CControl*>(object)) {
        control->HoverTint = HoverTintColour;
        control->SetDisabledAlpha(ControlDisabledAlpha);
    }
    return false;
}

// Going offline disables every device control alike; objects outside the device id ranges keep
// their state.
bool CBackPage::EnableDeviceControlVisitor(void* context, CCPageObject* object) {
    auto* page = static_cast<CBackPage*>(context);
    auto* control = dynamic_cast<CControl*>(object);
    if (!control || !IsDeviceControlId(control->Id))
        return false;
    bool enable = !page->Offline;
    // Going online, the controls with a rule of their own follow it again at once.
    if (enable) {
        if (control == page->DeleteButton)
            enable = IsUserPreset(page->ValueOf(Param::CurrentPreset));
        else if (control == page->DiscardButton)
            enable = page->EditedIndicator && page->EditedIndicator->Value != 0;
        else if (control->Id == Param::PedalOnOffParam)
            enable = SwitchesOnTravel(page->ValueOf(Param::PedalOnOffMode));
    }
    control->SetEnabled(enable, 0);
    return false;
}

// Does not stop at a match, so several objects that share an id are all switched.
bool CBackPage::EnableControlByIdVisitor(void* context, CCPageObject* object) {
    const auto* wanted = static_cast<const IdFlag*>(context);
    if (object->Id == wanted->Id)
        object->SetEnabled(wanted->Flag, 0);
    return false;
}

// Sets the visibility as given, without the controlled check that ShowById makes first, so
// SetFieldControlled can use it to bring layer knobs back.
bool CBackPage::ShowControlByIdVisitor(void* context, CCPageObject* object) {
    const auto* wanted = static_cast<const IdFlag*>(context);
    if (object->Id == wanted->Id)
        object->SetVisible(wanted->Flag);
    return false;
}
