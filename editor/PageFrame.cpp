#include <initializer_list>

#include "editor/CBackPage.h"
#include "editor/CPrefs.h"
#include "editor/PageBuilders.h"
#include "editor/PageLayout.h"
#include "framework/CCPageManager.h"
#include "framework/controls/CCIndicator.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "framework/controls/CCOnOffButton.h"
#include "framework/controls/CCPanel.h"
#include "framework/controls/CCRadioButton.h"
#include "framework/controls/CCTextCtrl.h"
#include "model/EditorIds.h"
#include "model/ParameterIndex.h"
#include "resources/SkinIds.h"

namespace {

using resources::BitmapId;
using resources::ToId;

// The bottom bar's base line, in the tab container.
constexpr int32_t BarBase = 589;

struct TitleButton {
    uint32_t Id;
    CCPoint At;
    BitmapId Strip;
    ButtonMode Mode;
};

// Close, keep on top and minimise. Their strips are 30 wide at 24 apart; the art keeps within
// the middle 24 pixels of each frame, and the hit rectangles are cut to that too, so that no
// press on one button's visible face reaches its neighbour.
constexpr TitleButton TitleButtons[] = {
    {CmdClose, {607, 6}, BitmapId::CloseButton, ButtonMode::Trigger},
    {TopmostId, {583, 6}, BitmapId::TopmostButton, ButtonMode::Toggle},
    {CmdMinimise, {559, 6}, BitmapId::MinimiseButton, ButtonMode::Trigger},
};
constexpr int32_t TitleButtonMargin = 3;

struct TabChoice {
    BitmapId Strip;
    int32_t Selected;
};
constexpr TabChoice TabChoices[] = {{BitmapId::PresetTab, 1},
                                    {BitmapId::SetlistTab, 0},
                                    {BitmapId::MidiTab, 0},
                                    {BitmapId::DeviceTab, 0}};

} // namespace

void CBackPage::CreateControls() {
    const int32_t pageWidth = Frame.Width();
    const int32_t pageHeight = Frame.Height();

    // 1. Title-bar buttons.
    for (const TitleButton& entry : TitleButtons) {
        auto* button = new CCOnOffButton(entry.Id, entry.At, ToId(entry.Strip), 2, entry.Mode, 0,
                                         false, nullptr, 0);
        AddChild(button);
        button->SetHitInsets(TitleButtonMargin, 0, -TitleButtonMargin, 0);
        button->RefreshValue();
    }

    // 2. The maker's web button. It triggers on a release inside it only.
    auto* web =
        new CCOnOffButton(CmdWebSite, CCPoint{pageWidth - 126, 600}, ToId(BitmapId::WebButton), 1,
                          ButtonMode::Trigger, 0, true, Owner, 0);
    AddChild(web);

    // 3. The tab container, the page inset by 6.
    TabContainer = new CCPanel(CCRect{6, 6, pageWidth - 6, pageHeight - 6}, 0, nullptr, 0);
    AddChild(TabContainer);

    // 4. The tab radio, its choices as large as the tab strips' frames.
    int32_t tabWidth = 0;
    int32_t tabHeight = 0;
    {
        CCOnOffButton measure(TabProbeId, CCPoint{15, 19}, ToId(BitmapId::DeviceTab), 2,
                              ButtonMode::Momentary, 0, false, nullptr, 0);
        tabWidth = measure.Frame.Width();
        tabHeight = measure.Frame.Height();
    }
    auto* tabs = new CCSimpleRadioButton(
        CmdMainTab, CCRect{15, 19, 15 + 4 * tabWidth, 19 + tabHeight}, 4, 0, 0, Owner, 0);
    TabContainer->AddChild(tabs);
    for (int32_t v = 0; v < 4; ++v)
        tabs->AddButtonInRect({v * tabWidth, 0, (v + 1) * tabWidth, tabHeight},
                              ToId(TabChoices[v].Strip), TabChoices[v].Selected, true);
    tabs->RefreshValue();
    tabs->SetGroupSelector(true, 1);

    // 5. The tab pages.
    BuildPresetPanel(this, TabContainer);
    BuildSetlistPanel(this, TabContainer);
    BuildMidiPanel(this, TabContainer);
    BuildDevicePanel(this, TabContainer);

    // 6. The preset tab shows.
    TabContainer->SelectGroups(1, 0);

    // 7. The offline overlay, hidden until the pedal goes offline.
    OfflineOverlay = new CCPanel(CCPoint{(pageWidth - 297) / 2, 440},
                                 ToId(BitmapId::OfflineOverlay), nullptr, 0);
    AddChild(OfflineOverlay);
    OfflineOverlay->SetVisible(false);

    // 8. The pedal menu.
    DeviceMenu = new CCMenuSelectorEx(Param::SelectedDevice, CCPoint{16, BarBase + 14},
                                      ToId(BitmapId::DeviceMenu), 0, 0, Owner, 0);
    TabContainer->AddChild(DeviceMenu);
    DeviceMenu->RefreshValue();
    DeviceMenu->TextAlign = 3;
    const std::span<const uint8_t> bold = BoldFace();
    DeviceMenu->SetFontFromDescriptor(DeviceMenuFontDesc, bold.data(),
                                      static_cast<uint32_t>(bold.size()));
    DeviceMenu->SetCheckById(true);

    // 9 to 12. Export and load, each a caption and a button.
    ExportCaption = new CCStaticTextCtrl(DisplayOnlyId, {198, BarBase + 17, 378, BarBase + 33},
                                         BarFont, 0, nullptr, 0);
    TabContainer->AddChild(ExportCaption);
    ExportCaption->TextAlign = 1;
    ExportCaption->SetText("Export Preset");
    auto* exportButton = new CCOnOffButton(CmdExportOrSaveAll, CCPoint{380, BarBase + 15},
                                           ToId(BitmapId::SmallButton), 2, ButtonMode::Trigger, 0,
                                           false, nullptr, 0);
    TabContainer->AddChild(exportButton);
    exportButton->RefreshValue();
    LoadCaption = new CCStaticTextCtrl(DisplayOnlyId, {278, BarBase + 17, 458, BarBase + 33},
                                       BarFont, 0, nullptr, 0);
    TabContainer->AddChild(LoadCaption);
    LoadCaption->TextAlign = 1;
    LoadCaption->SetText("Load");
    auto* loadButton =
        new CCOnOffButton(CmdLoad, CCPoint{460, BarBase + 15}, ToId(BitmapId::SmallButton), 2,
                          ButtonMode::Trigger, 0, false, nullptr, 0);
    TabContainer->AddChild(loadButton);
    loadButton->RefreshValue();

    // 13. The mode button and the two status lamps beside it.
    ModeButton =
        new CSimpleButton(Param::ModeFlag, CCPoint{169, BarBase + 15}, ToId(BitmapId::ModeButton),
                          2, ButtonMode::Toggle, 0, true, nullptr, 0);
    const int32_t modeWidth = ModeButton->Frame.Width();
    StatusIndicator[0] = new CCIndicator(DisplayOnlyId, CCPoint{186 + modeWidth, BarBase + 15},
                                         ToId(BitmapId::StatusLamp), 2, 0, true, nullptr, 0);
    const int32_t lampWidth = StatusIndicator[0]->Frame.Width();
    StatusIndicator[1] =
        new CCIndicator(DisplayOnlyId, CCPoint{186 + modeWidth + lampWidth, BarBase + 15},
                        ToId(BitmapId::StatusLamp), 2, 0, true, nullptr, 0);
    TabContainer->AddChild(ModeButton);
    TabContainer->AddChild(StatusIndicator[0]);
    TabContainer->AddChild(StatusIndicator[1]);

    // 14. The offline lamp.
    OfflineIndicator = new CCIndicator(DisplayOnlyId, CCPoint{250, BarBase + 5},
                                       ToId(BitmapId::OfflineLamp), 2, 0, true, nullptr, 0);
    TabContainer->AddChild(OfflineIndicator);

    // 15. Hover tint and disabled alpha for every control.
    FindIf(ApplyControlStyleVisitor, nullptr);

    // 16. The module panels show their fixed-value controls until the pedal's sources arrive.
    // The LFO section panels, group containers of their own, start so as well, so that their
    // fixed and layer controls do not lie on top of each other.
    for (CCPanel* panel : {CompressorPanel, LfoPanel, VolumePanel, LimiterPanel, LfoSectionPanel[0],
                           LfoSectionPanel[1]}) {
        if (!panel)
            continue;
        panel->SelectGroups(GroupFixed, GroupLo | GroupHi | GroupMidi | GroupEnvelope | GroupPedal);
        panel->Invalidate(false);
    }

    // The rules that follow other values start from the values the controls hold, so that the
    // page never shows what no setting would (the bypass preset under "True Bypass", both
    // LFO sections with one of them off) before the pedal's values arrive.
    UpdateLfoControls();
    UpdateVolumeMidiPanel();
    UpdateBypassPresetMenu();
    EnablePedalOnOffKnob(SwitchesOnTravel(ValueOf(Param::PedalOnOffMode)));
    // The preset read first may be the one the page starts on, F00: no change of it would
    // bring the delete button to its rule.
    UpdateDeleteButton(ValueOf(Param::CurrentPreset));
}
