#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "framework/CCFontDesc.h"
#include "framework/CCPage.h"
#include "model/ParameterIndex.h"
#include "resources/SkinIds.h"

class PedalState;
class CCFont;
class CCIndicator;
class CCMenuSelector;
class CCMenuSelectorEx;
class CCMeter;
class CCOnOffButton;
class CCPageManager;
class CCPanel;
class CCStaticTextCtrl;
class CControl;
class CLFOWaveform;
class CSimpleButton;
class CompressorCurve;

// The main tabs in the order of the tab radio. The tab shown is the page's export mode: on the
// preset tab the export button exports the current preset, on the other three it saves the
// whole pedal.
enum MainTab : int32_t {
    MainTabPreset = 0,
    MainTabSetlist = 1,
    MainTabMidi = 2,
    MainTabDevice = 3,
};

// The editor's one page: everything the user sees inside the main window. It owns the page
// fonts, builds the title bar, the four main tabs and the bottom bar when it joins the editor,
// keeps the controls whose state depends on other values in step as value changes pass it on
// their way to the editor, and offers the device model its state setters.
class CBackPage : public CCPage {
public:
    static constexpr uint32_t PageIdMain = 101;
    static constexpr uint32_t BackgroundBitmapId =
        resources::ToId(resources::BitmapId::MainBackground);

    // The owner is the page-manager side of the editor that made the page: the listener of the
    // controls that report straight to the editor. Null leaves them without a listener.
    CBackPage(const CCRect& rect, uint32_t backgroundId, CCPageManager* owner);
    ~CBackPage() override;

    bool OnMessage(CCMsg* message) override;
    void CreateControls() override;

    // State setters of the device model and the editor; window thread, under the manager's lock.
    void SetStatusIndicators(bool modeBit, bool indicator1, bool indicator2, bool edited);
    void SetMeterValues(uint8_t level, uint8_t reduction1, uint8_t reduction2, int16_t inputLevel,
                        int16_t secondLevel, uint8_t morph);
    void SetOffline(bool offline);
    // The device tab's texts of a connected pedal: its firmware versions and id, and the
    // program's version.
    void ShowDeviceInfo(const PedalState& pedal);
    void SetConnected(bool connected);
    void SetExportMode(int32_t mode);
    void EnablePedalOnOffKnob(bool enable);

    // What the reactions use.
    void ShowSourceGroups(CCPageObject* panel, int32_t source);
    void UpdateLfoControls();
    void UpdateVolumeMidiPanel();
    void UpdateBypassPresetMenu();

    // The first control of the page with the id, at any depth, or null.
    CControl* FindControl(uint32_t id);
    // The integer value of that control; 0 when there is none.
    int32_t ValueOf(uint32_t id);

    // The pedal's report, from a full read, of whether a module field (one with Lo and Hi
    // copies) follows its control source: the fixed knob gains or loses its fixed-value group
    // bit, the Lo and Hi knobs show only while the field is controlled and the page's own rules
    // allow them. Any other index changes nothing and gives false.
    bool SetFieldControlled(uint32_t field, bool controlled);
    bool IsFieldControlled(uint32_t field) const;

    // The font files of the display face: the regular weight (menus, number fields, knob
    // values) and the bold one (the page fonts, the pedal menu).
    static std::span<const uint8_t> MenuFace();
    static std::span<const uint8_t> BoldFace();

    // The visitors, for CCPageObject::FindIf; each returns false so that every object is seen.
    static bool ApplyControlStyleVisitor(void* context, CCPageObject* object);
    static bool EnableDeviceControlVisitor(void* context, CCPageObject* object);
    static bool EnableControlByIdVisitor(void* context, CCPageObject* object);
    static bool ShowControlByIdVisitor(void* context, CCPageObject* object);

    CCPageManager* Owner = nullptr;
    CCFont* FieldFont = nullptr;
    CCFont* BarFont = nullptr;
    CCFont* InfoFont = nullptr;
    CCFont* LabelFont = nullptr;
    CCFont* HoverFont = nullptr;
    CCFont* OnFont = nullptr;
    CCFont* TitleFont = nullptr;
    CCFont* SectionFont = nullptr;
    CCFontDesc FieldFontDesc;
    CCFontDesc DeviceMenuFontDesc;
    CCFontDesc MenuFontDesc;
    int32_t ExportMode = MainTabPreset;
    int32_t ModuleTab = 0;
    bool Offline = false;

    CCMenuSelectorEx* DeviceMenu = nullptr;
    CCPanel* TabContainer = nullptr;
    CCPanel* TabPanel = nullptr;
    CCPanel* GatePanel = nullptr;
    CCPanel* CompressorPanel = nullptr;
    CCPanel* LfoPanel = nullptr;
    CCPanel* VolumePanel = nullptr;
    CCPanel* LimiterPanel = nullptr;
    CCPanel* LfoSectionPanel[2] = {};
    CCPanel* TempoCaption = nullptr;
    CCPanel* TempoHiMarker = nullptr;
    CCPanel* TempoLoMarker = nullptr;
    CCPanel* Lfo1Param6Caption = nullptr;
    CCPanel* Param5Caption[2] = {};
    CCPanel* TrapezoidCaption[2] = {};
    CCPanel* SymmetryCaption[2] = {};
    CCPanel* SymmetryHiMarker[2] = {};
    CCPanel* SymmetryLoMarker[2] = {};
    // Fixed, Hi and Lo of the first section, then of the second.
    CCMenuSelector* RateMenu[6] = {};
    bool FastListShown = false;
    CCPanel* VolumeMidiPanel = nullptr;
    CCPanel* OfflineOverlay = nullptr;
    CLFOWaveform* LfoWaveDisplay[2] = {};
    CLFOWaveform* PedalHiEnvelopeDisplay = nullptr;
    CLFOWaveform* PedalLoEnvelopeDisplay = nullptr;
    CLFOWaveform* VolumeCurveDisplay = nullptr;
    CLFOWaveform* ExpressionCurveDisplay = nullptr;
    CompressorCurve* CompressorCurveDisplay = nullptr;
    CCStaticTextCtrl* ExportCaption = nullptr;
    CCStaticTextCtrl* LoadCaption = nullptr;
    CCStaticTextCtrl* FirmwareVersionText = nullptr;
    CCStaticTextCtrl* SecondVersionText = nullptr;
    CCStaticTextCtrl* DeviceIdText = nullptr;
    CCStaticTextCtrl* ProgramVersionText = nullptr;
    CCStaticTextCtrl* RetriggerCaption = nullptr;
    CSimpleButton* ModeButton = nullptr;
    CCIndicator* StatusIndicator[2] = {};
    CCIndicator* EditedIndicator = nullptr;
    CCIndicator* OfflineIndicator = nullptr;
    CCMeter* MeterD = nullptr;
    CCMeter* MeterC = nullptr;
    CCMeter* MeterB = nullptr;
    CCMeter* MeterA = nullptr;
    CCMenuSelectorEx* PresetSelector = nullptr;
    CCStaticTextCtrl* PresetNumberText = nullptr;
    CCMenuSelectorEx* SlotPresetMenu[20] = {};
    CCPanel* SlotGrid = nullptr;
    CCMenuSelectorEx* BypassPresetMenu = nullptr;
    CCOnOffButton* DiscardButton = nullptr;
    CCOnOffButton* DeleteButton = nullptr;
    CCOnOffButton* RetriggerToggle = nullptr;
    CCFont* PresetNumberFont = nullptr;

    // The page's reactions to a setting's new value: a user's change of its control, or a
    // value of the pedal put on it.
    void OnValueChanged(uint32_t id, int32_t value);

private:
    // The reactions to one setting's change, by what they draw; true when the setting is theirs.
    bool OnCurveParameter(Param::LayeredId setting, int32_t value);
    bool OnLfoParameter(Param::LayeredId setting, int32_t value);
    bool OnVolumeParameter(Param::LayeredId setting, int32_t value);
    bool OnPageParameter(Param::LayeredId setting, int32_t value);
    void RedrawCurve(bool dirty);
    static void SetDisplayField(CLFOWaveform* display, int32_t CLFOWaveform::*field, int32_t value);
    static void ShowTaper(CLFOWaveform* display, int32_t value);
    void ShowPresetNumber(int32_t value);
    void ApplyTrapezoid(uint32_t id, int32_t value);
    void ShowById(uint32_t id, bool visible);
    // The rules that depend on the page being online as well as on a value of their own.
    void UpdateDeleteButton(int32_t preset);
    void UpdateDiscardButton(bool edited);
    // After its group bits changed: shown by its parent's group state as it is now.
    void RecomputeGroupVisible(CControl* control);
    // The device model's own hiding of layer knobs (an uncontrolled field) over the page's
    // rules: a knob the pedal hid stays hidden whatever a rule shows.
    void ReapplyDeviceHiding(CCPageObject* root);
    void InvalidatePanel(CCPageObject* panel);

    std::vector<std::unique_ptr<CCFont>> Fonts;
    std::bitset<LastLayeredParameter + 1> FieldUncontrolled;
};
