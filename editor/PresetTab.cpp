/*
 * Builds the preset tab from top to bottom: preset number, selector and buttons, the MIDI rows,
 * the meters, then the row of module tabs and the five module panels. Positions are relative to
 * the parent, and later children lie above earlier ones, so the order of the calls is also the
 * stacking order. Controls that the page has to reach afterwards are stored in fields of
 * CBackPage, while the others are reached only through the control tree. CreateControls runs this
 * once the tab container exists, then styles every control and applies its start-up rules to what
 * was built here.
 */
#include "editor/CBackPage.h"
#include "editor/CompressorCurve.h"
#include "editor/PageBuilders.h"
#include "editor/PageFactories.h"
#include "editor/PageLayout.h"
#include "editor/PageOptions.h"
#include "framework/CCBitmapCache.h"
#include "framework/CCFont.h"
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
#include "resources/SkinIds.h"

namespace {

using resources::BitmapId;
using resources::ToId;

// The module tabs' strips, in the tabs' order.
constexpr BitmapId ModuleTabStrips[] = {BitmapId::GateTab, BitmapId::CompressorTab,
                                        BitmapId::LfoTab, BitmapId::VolumeTab,
                                        BitmapId::LimiterTab};

// The meters' ranges: the input level, the two gain reductions and the output.
constexpr int32_t InputMeterMinimum = -8960;
constexpr int32_t InputMeterMaximum = 2560;
constexpr int32_t ReductionMeterMaximum = 192;
constexpr int32_t OutputMeterMaximum = 255;

// The three MIDI rows' labels end here; their controls start at 515.
constexpr int32_t RowLabelRight = 505;

// Makes a two-frame push button, adds it and then brings it to its value. The result is returned
// for callers that need its frame size or keep it in the page.
CCOnOffButton* AddTrigger(CCPageObject* panel, uint32_t id, CCPoint at, BitmapId strip) {
    auto* button =
        new CCOnOffButton(id, at, ToId(strip), 2, ButtonMode::Trigger, 0, false, nullptr, 0);
    panel->AddChild(button);
    button->RefreshValue();
    return button;
}

// What the source menu on a module's tab offers. The lists differ in length, so each is held as a
// pointer with its count beside it.
struct ModuleTab {
    // Null for a module without a source menu.
    const char* const* SourceLabels;
    const uint32_t* SourceValues;
    // Covers both lists. It is not read when SourceLabels is null.
    uint32_t SourceCount;
};

// In the order of ModuleTabStrips, since one index picks the strip, the row here and the parameter
// ids.
constexpr ModuleTab ModuleTabs[] = {
    {nullptr, nullptr, 1},
    {CompressorSourceItems, CompressorSourceValues, CountOf(CompressorSourceItems)},
    {SourceItems, SourceValues, CountOf(SourceItems)},
    {SourceItems, SourceValues, CountOf(SourceItems)},
    {SourceItems, SourceValues, CountOf(SourceItems)},
};

// Adds the separator and the five module tabs, each carrying its own enable switch and, except for
// the gate, a source menu.
void BuildModuleTabRow(CBackPage* page, CCPanel* panel) {
    // The tab size is the frame of the gate tab's two-frame strip, taken from the strip itself so
    // that it does not depend on what the cache holds already.
    int32_t tabWidth = 0;
    int32_t tabHeight = 0;
    {
        // Belongs to no parent and ends with this block; only its frame size is kept.
        CSimpleButton measure(CCRadioButton::ChoiceId, CCPoint{0, 0}, ToId(BitmapId::GateTab), 2,
                              ButtonMode::SetOnly, 0, true, nullptr, 0);
        tabWidth = measure.Frame.Width();
        tabHeight = measure.Frame.Height();
    }
    // The separator's top is 3 pixels above the tabs' bottom edge: with tabs 40 high it is at 297
    // and they end at 300. It is added before the radio, so the tabs cover the overlap.
    panel->AddChild(
        new CCPanel(CCPoint{0, 257 + tabHeight}, ToId(BitmapId::Separator), nullptr, 0));

    auto* radio = new CCSimpleRadioButton(
        CmdModuleTab, CCRect{12, 260, 12 + 5 * tabWidth, 260 + tabHeight}, 5, 0, 0, page->Owner, 0);
    panel->AddChild(radio);
    radio->SetCheckOverlap(true);
    for (int32_t k = 0; k < 5; ++k) {
        CSimpleButton* tab = radio->AddButtonAtPoint({k * tabWidth, 0}, ToId(ModuleTabStrips[k]), 2,
                                                     k == 0 ? 1 : 0, true);
        // A tab that was not made loses its switch and menu too; the others keep their places and
        // ids, as both come from k.
        if (!tab)
            continue;
        tab->SetCheckOverlap(true);
        // Each module has four settings: enable, source, envelope and controller.
        const uint32_t enableId = Param::GateEnable + 4 * static_cast<uint32_t>(k);
        // For the LFO tab, k = 2, the switch is GateEnable + 8 and the source menu GateEnable + 9.
        // The ids have to stay in blocks of four, in the order of the tabs.
        tab->AddChild(new CCOnOffButton(enableId, CCPoint{90, 12}, ToId(BitmapId::Switch), 2,
                                        ButtonMode::Toggle, 0, false, nullptr, 0));
        const ModuleTab& module = ModuleTabs[k];
        if (!module.SourceLabels)
            continue;
        // MakeMenuEx returns the menu empty and without a parent, so it is filled first and then
        // hung in the tab.
        CCMenuSelectorEx* source = MakeMenuEx(page, enableId + 1, 70, 0, 10, 19);
        for (uint32_t i = 0; i < module.SourceCount; ++i)
            source->AddItem(module.SourceLabels[i], module.SourceValues[i], MenuItemNormal,
                            nullptr);
        tab->AddChild(source);
    }
    // Comes after the loop so that all the tabs exist when the value is applied, the same order as
    // for the main tabs in CreateControls.
    radio->RefreshValue();
    radio->SetGroupSelector(true, 1);
}

} // namespace

// The page's fonts and Owner are read here as they stand, so they have to be set before the call.
void BuildPresetPanel(CBackPage* page, CCPageObject* tabContainer) {
    // The final 1 puts the panel in group 1 of the tab container, the group that SelectGroups(1,
    // 0) shows.
    auto* panel = new CCPanel(PresetPanelRect, 0, nullptr, 1);
    tabContainer->AddChild(panel);

    AddCaption(panel, "preset", page->TitleFont, 0, 10, 1);
    CCOnOffButton* up = AddTrigger(panel, CmdPresetUp, {12, 20}, BitmapId::PresetUpButton);
    // Placed from the real height of the up button plus a gap of 6, so a strip of another height
    // needs no new number here.
    AddTrigger(panel, CmdPresetDown, {12, 20 + up->Frame.Height() + 6}, BitmapId::PresetDownButton);
    page->PresetNumberText = AddText(panel, "F00", page->PresetNumberFont, {33, 15, 148, 80}, 0, 0);

    // No preset names are added here; PresetSelector keeps the menu within the page's reach.
    CCMenuSelectorEx* selector = MakeMenuEx(page, Param::CurrentPreset, 180, 0, 154, 30);
    panel->AddChild(selector);
    selector->SetNotifyOnModelUpdate(true);
    page->PresetSelector = selector;

    page->EditedIndicator = new CCIndicator(DisplayOnlyId, CCPoint{344, 30},
                                            ToId(BitmapId::EditedLamp), 2, 0, true, nullptr, 0);
    panel->AddChild(page->EditedIndicator);
    const int32_t lampWidth = page->EditedIndicator->Frame.Width();
    // The box starts half a lamp to the left of the lamp and ends at its top, 30: a lamp 16 wide
    // gives 336 to 436.
    AddText(panel, "edited", page->LabelFont,
            {344 - lampWidth / 2, 14, 344 - lampWidth / 2 + 100, 30}, 0, 0);

    AddTrigger(panel, CmdStore, {154, 49}, BitmapId::OkButton);
    // Kept because UpdateDeleteButton sets its state by the current preset, first at the end of
    // CreateControls.
    page->DeleteButton = AddTrigger(panel, CmdDelete, {204, 49}, BitmapId::DeleteButton);
    auto* discard = new CCOnOffButton(CmdDiscard, CCPoint{343, 49}, ToId(BitmapId::CancelButton), 2,
                                      ButtonMode::Trigger, 0, false, nullptr, 0);
    panel->AddChild(discard);
    // The caption left of the button is part of it.
    discard->SetHitInsets(-100, 0, 0, 0);
    discard->RefreshValue();
    page->DiscardButton = discard;
    // The box ends at 337, 6 short of the button. The inset of -100 moves the button's hit edge
    // from 343 to 243, over the words.
    AddText(panel, "discard changes", page->LabelFont, {237, 51, 337, 67}, 1, 0);

    // The rows are 20 apart, and each label's top is 2 below its control's.
    AddRowLabel(page, panel, "MIDI out ch", true, RowLabelRight, 17, 0);
    panel->AddChild(MakeMenu(page, Param::PresetMidiOutChannel, 66, PresetMidiChannelItems,
                             CountOf(PresetMidiChannelItems), 0, 515, 15));
    AddRowLabel(page, panel, "expression ctrl", true, RowLabelRight, 37, 0);
    CCMenuSelectorEx* expression =
        MakeMenuEx(page, Param::PresetExpressionController, 66, 0, 515, 35);
    // "Global" takes value 0 and moves the controllers up by one: controller 11 is stored as 12.
    FillControllerMenu(expression, false, true, "Global");
    panel->AddChild(expression);
    AddRowLabel(page, panel, "range", true, RowLabelRight, 57, 0);
    panel->AddChild(MakeNumberField(page, Param::PresetRangeLow, {515, 55}));
    panel->AddChild(MakeNumberField(page, Param::PresetRangeHigh, {553, 55}));

    // Added ahead of the curve and the meters so that it lies behind them.
    panel->AddChild(new CCPanel(CCPoint{5, 86}, ToId(BitmapId::MeterPanel), nullptr, 0));
    // Both corners are the same point, so only a position is given, not a size.
    page->CompressorCurveDisplay = new CompressorCurve(CCRect{155, 88, 155, 88});
    panel->AddChild(page->CompressorCurveDisplay);

    page->MeterA = new CCMeter(DisplayOnlyId, CCPoint{32, 114}, ToId(BitmapId::MeterBackground),
                               ToId(BitmapId::MeterBarInput), InputMeterMinimum, InputMeterMaximum,
                               0, 0, nullptr, 0);
    panel->AddChild(page->MeterA);
    // Below the range: the meter starts empty.
    page->MeterA->SetValue(-12800, {.Notify = true, .Redraw = true});
    page->MeterB =
        new CCMeter(DisplayOnlyId, CCPoint{77, 114}, ToId(BitmapId::MeterBackground),
                    ToId(BitmapId::MeterBarB), 0, ReductionMeterMaximum, 0, 0, nullptr, 0);
    page->MeterB->SetStyle(1);
    panel->AddChild(page->MeterB);
    page->MeterC =
        new CCMeter(DisplayOnlyId, CCPoint{119, 114}, ToId(BitmapId::MeterBackground),
                    ToId(BitmapId::MeterBarC), 0, ReductionMeterMaximum, 0, 0, nullptr, 0);
    page->MeterC->SetStyle(1);
    panel->AddChild(page->MeterC);
    page->MeterD = new CCMeter(DisplayOnlyId, CCPoint{525, 89}, ToId(BitmapId::MeterDBackground),
                               ToId(BitmapId::MeterDBar), 0, OutputMeterMaximum, 0, 0, nullptr, 0);
    page->MeterD->SetStyle(0);
    panel->AddChild(page->MeterD);

    BuildModuleTabRow(page, panel);

    // Built in the order of the tabs. CreateControls later picks the first group of controls in
    // the compressor, LFO, volume and limiter panels, so these have to exist by then.
    BuildGateModulePanel(page, panel);
    BuildCompressorModulePanel(page, panel);
    BuildLfoModulePanel(page, panel);
    BuildVolumeModulePanel(page, panel);
    BuildLimiterModulePanel(page, panel);

    // Selecting comes last because it acts on the children, which the builders above have just
    // added.
    panel->SelectGroups(1, 0);
    // The other tab panels are not built yet at this point, so CreateControls selects the group
    // again after them.
    if (page->TabContainer)
        page->TabContainer->SelectGroups(1, 0);
}
