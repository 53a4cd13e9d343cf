/*
 * Builds one tab's panel for the device-wide settings: name field, command buttons, footswitch
 * menus, version texts, bypass and tuner settings and four knobs. Each control is made at a fixed
 * place in the panel and tied by its id to a parameter or a command. The controls that other code
 * must reach later are also kept as pointers in the page, so building fills the page's fields as
 * well as the panel. The page's fonts are read along the way and must be set before the build.
 */
#include <utility>

#include "editor/CBackPage.h"
#include "editor/CPrefs.h"
#include "editor/PageBuilders.h"
#include "editor/PageFactories.h"
#include "editor/PageLayout.h"
#include "editor/PageOptions.h"
#include "framework/controls/CCMenuSelector.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "framework/controls/CCOnOffButton.h"
#include "framework/controls/CCPanel.h"
#include "framework/controls/CCTextCtrl.h"
#include "model/EditorIds.h"
#include "model/ParameterIndex.h"
#include "resources/SkinIds.h"

namespace {

using resources::BitmapId;
using resources::ToId;

// The footswitch rows' labels end here.
constexpr int32_t RowLabelRight = 162;

// The text starts empty; the returned pointer is the caller's handle for filling it in later.
CCStaticTextCtrl* AddInfoText(CBackPage* page, CCPageObject* panel, const CCRect& rect) {
    return AddText(panel, "", page->InfoFont, rect, 0, 0);
}

} // namespace

void BuildDevicePanel(CBackPage* page, CCPageObject* tabContainer) {
    auto* panel = new CCPanel(TabPanelRect, 0, nullptr, 8);
    page->TabPanel = panel;
    tabContainer->AddChild(panel);

    panel->AddChild(new CCPanel(CCPoint{14, 12}, ToId(BitmapId::DeviceBackground), nullptr, 0));

    auto* name = new CCTextCtrl(Param::DeviceName, CCRect{172, 33, 272, 48},
                                ToId(BitmapId::NameField), nullptr, 0);
    name->TextAlign = 2;
    SetMenuFont(page, name);
    name->SetMaxLength(15);
    panel->AddChild(name);

    // Only the first pair spells out its type: the list's element type is deduced from it, and the
    // second pair is converted to match.
    for (const auto& [id, y] :
         {std::pair<uint32_t, int32_t>{CmdFactoryReset, 58}, {CmdFirmwareFile, 84}}) {
        auto* button = new CCOnOffButton(id, CCPoint{172, y}, ToId(BitmapId::SmallButton), 2,
                                         ButtonMode::Trigger, 0, false, nullptr, 0);
        panel->AddChild(button);
        button->RefreshValue();
    }

    // FloatMode is set after RefreshValue, so the first refresh runs before that change.
    auto* knobMode =
        new CSimpleButton(PotControlId, CCRect{169, 108, 197, 130}, ToId(BitmapId::KnobModeSwitch),
                          ButtonMode::Toggle, 0, false, nullptr, 0);
    panel->AddChild(knobMode);
    knobMode->RefreshValue();
    knobMode->FloatMode = 1;

    // Labels end at 162 and menus start at 172, leaving 10 pixels between. A label sits 2 below
    // its menu's top: 206 for the menu at 204.
    AddCaption(panel, "external footswitches", page->SectionFont, 0, 20, 178);
    AddRowLabel(page, panel, "footswitch A (up)", true, RowLabelRight, 204 + 2, 0);
    panel->AddChild(MakeMenu(page, Param::FootswitchAFunction, 100, FootswitchFunctionItems,
                             CountOf(FootswitchFunctionItems), 0, 172, 204));
    AddRowLabel(page, panel, "footswitch B (down)", true, RowLabelRight, 230 + 2, 0);
    panel->AddChild(MakeMenu(page, Param::FootswitchBFunction, 100, FootswitchFunctionItems,
                             CountOf(FootswitchFunctionItems), 0, 172, 230));

    // No text is known here, so the page keeps all four controls. The last is wider, 220 pixels
    // against 99.
    page->FirmwareVersionText = AddInfoText(page, panel, {172, 422, 271, 438});
    page->SecondVersionText = AddInfoText(page, panel, {172, 448, 271, 464});
    page->ProgramVersionText = AddInfoText(page, panel, {172, 474, 271, 490});
    page->DeviceIdText = AddInfoText(page, panel, {100, 504, 320, 520});

    panel->AddChild(MakeMenu(page, Param::InstrumentType, 90, InstrumentItems,
                             CountOf(InstrumentItems), 0, 489, 33));
    panel->AddChild(MakeMenu(page, Param::PedalOnOffMode, 90, PedalOnOffItems,
                             CountOf(PedalOnOffItems), 0, 489, 59));
    // Unlike the fixed menus around it, this one gets no items here; the page keeps it for that.
    // It shares the row at 85 with the bypass mode menu: 309 + 120 ends at 429, clear of 489.
    CCMenuSelectorEx* bypassPreset = MakeMenuEx(page, Param::BypassPreset, 120, 0, 309, 85);
    panel->AddChild(bypassPreset);
    bypassPreset->SetNotifyOnModelUpdate(true);
    page->BypassPresetMenu = bypassPreset;
    panel->AddChild(MakeMenu(page, Param::BypassMode, 90, BypassModeItems, CountOf(BypassModeItems),
                             0, 489, 85));
    panel->AddChild(
        MakeMenu(page, Param::HoldTime, 40, TimeItems, CountOf(TimeItems), 0, 489, 111));
    panel->AddChild(new CCOnOffButton(Param::Trails, CCPoint{489, 137}, ToId(BitmapId::Switch), 2,
                                      ButtonMode::Toggle, 0, false, nullptr, 0));
    panel->AddChild(MakeNumberField(page, Param::TunerReference, {489, 163}));
    AddText(panel, "tuner A reference (Hz) :", page->LabelFont, {353, 158, 489, 183}, 0, 0);

    // The knobs form a grid, 141 apart across and 82 down. MakeKnob is handed the panel, so no
    // AddChild follows.
    MakeKnob(page, Param::InputLevel, {355, 227}, panel, 0, NumberFieldBitmapId);
    MakeKnob(page, Param::PedalOnOffParam, {496, 227}, panel, 0, NumberFieldBitmapId);
    MakeKnob(page, Param::OutputLevel, {355, 309}, panel, 0, NumberFieldBitmapId);
    MakeKnob(page, Param::PedalTravel, {496, 309}, panel, 0, NumberFieldBitmapId);
}
