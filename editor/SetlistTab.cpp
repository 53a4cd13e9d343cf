/*
 * Builds the setlist page: a header with the active setlist, its description and a display switch,
 * above a grid of twenty slots. BuildSetlistPanel creates the controls and hands each to its
 * parent panel, while BuildSlotGrid fills the grid with a program menu, a preset menu and a button
 * per slot. Slot numbers run from 1 to 20 and select consecutive parameter ids. The page keeps
 * plain pointers to the tab panel, the grid and the preset menus.
 */
#include <cstdio>

#include "editor/CBackPage.h"
#include "editor/PageBuilders.h"
#include "editor/PageFactories.h"
#include "editor/PageLayout.h"
#include "editor/PageOptions.h"
#include "framework/controls/CCMenuSelector.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "framework/controls/CCOnOffButton.h"
#include "framework/controls/CCPanel.h"
#include "framework/controls/CCTextButton.h"
#include "framework/controls/CCTextCtrl.h"
#include "model/ParameterIndex.h"
#include "resources/SkinIds.h"

namespace {

using resources::BitmapId;
using resources::ToId;

// Shown for Demo Mode and every setlist; the description only for the setlists.
constexpr uint16_t SlotAreaGroups = 0xFFFE;
// Both constants are bit masks over visibility groups: 0xFFFE leaves out bit 0, and 0xFFFC leaves
// out bit 1 as well.
constexpr uint16_t DescriptionGroups = 0xFFFC;

// The menu joins the grid and refreshes its value while it still has no items; the caller adds
// those afterwards.
CCMenuSelectorEx* MakeSlotMenu(CBackPage* page, uint32_t id, const CCRect& rect,
                               CCPageObject* grid) {
    auto* menu = new CCMenuSelectorEx(id, rect, MenuBackgroundId, 0, 0, nullptr, 0);
    grid->AddChild(menu);
    menu->RefreshValue();
    menu->TextAlign = 3;
    SetMenuFont(page, menu);
    menu->SetEndCapWidth(MenuEndCap);
    menu->SetNotifyOnModelUpdate(true);
    return menu;
}

void BuildSlotGrid(CBackPage* page, CCPanel* grid) {
    // Clearing the whole array first means that no entry still points at a menu of an earlier
    // build while the new ones are being made.
    for (CCMenuSelectorEx*& menu : page->SlotPresetMenu)
        menu = nullptr;
    for (int32_t c = 0; c < 2; ++c) {
        const int32_t x = 150 + 276 * c;
        AddText(grid, "Prog", page->LabelFont, {x - 100, 10, x, 24}, 0, 0);
        AddText(grid, "Preset", page->LabelFont, {x - 60, 10, x + 40, 24}, 0, 0);
        for (int32_t r = 0; r < 10; ++r) {
            const int32_t y = 30 + 32 * r;
            // Slots count down the left column, then the right: c = 1, r = 2 gives slot 13.
            // Because they start at 1, the ids below subtract 1 from the first slot's id, which
            // needs the twenty ids of each kind to be consecutive.
            const auto slot = static_cast<uint32_t>(10 * c + r + 1);
            CCMenuSelectorEx* program = MakeSlotMenu(page, Param::SetlistSlot1Program - 1 + slot,
                                                     {x - 100, y, x - 70, y + MenuHeight}, grid);
            program->AddItem("OFF", 0, MenuItemNormal, nullptr);
            FillProgramChangeMenu(program);
            // Slot 13 goes to index 12. No items are added to the preset menu here, only to the
            // program menu.
            page->SlotPresetMenu[slot - 1] =
                MakeSlotMenu(page, Param::SetlistSlot1Preset - 1 + slot,
                             {x - 60, y, x + 116, y + MenuHeight}, grid);
            auto* button = new CCTextButton(Param::SetlistSlot1Button - 1 + slot,
                                            CCRect{x - 164, y, x - 104, y + 14}, page->LabelFont,
                                            page->HoverFont, 0, nullptr, 0);
            // The longest label, "slot 20", takes 8 bytes with its terminator.
            char label[16];
            std::snprintf(label, sizeof label, "slot %u", slot);
            button->SetText(label);
            button->SetToggle(1);
            button->TextAlign = 1;
            button->SetOnFont(page->OnFont);
            grid->AddChild(button);
        }
    }
}

} // namespace

void BuildSetlistPanel(CBackPage* page, CCPageObject* tabContainer) {
    auto* panel = new CCPanel(TabPanelRect, 0, nullptr, 2);
    page->TabPanel = panel;
    tabContainer->AddChild(panel);

    AddText(panel, "setlist", page->TitleFont, {16, 16, 216, 36}, 0, 0);
    AddText(panel, "MIDI program change | preset", page->TitleFont, {16, 110, 316, 130}, 0,
            SlotAreaGroups);
    auto* slotArea =
        new CCPanel(CCPoint{17, 132}, ToId(BitmapId::SetlistArea), nullptr, SlotAreaGroups);

    // The menu joins its panel before it becomes the panel's group selector.
    CCMenuSelector* active = MakeMenu(page, Param::ActiveSetlist, 90, ActiveSetlistItems,
                                      CountOf(ActiveSetlistItems), 0, 120, 49);
    panel->AddChild(active);
    active->SetGroupSelector(true, 1);
    AddText(panel, "active setlist :", page->LabelFont, {11, 49, 111, 63}, 1, 0);

    auto* description = new CCTextCtrl(Param::SetlistDescription, CCRect{311, 49, 571, 65},
                                       MenuBackgroundId, nullptr, DescriptionGroups);
    description->TextAlign = 2;
    description->SetFont(page->FieldFont);
    description->SetMaxLength(32);
    description->SetEndCapWidth(MenuEndCap);
    panel->AddChild(description);
    AddText(panel, "description :", page->LabelFont, {202, 49, 302, 63}, 1, DescriptionGroups);

    panel->AddChild(new CCOnOffButton(Param::DisplaySlot, CCPoint{120, 79}, ToId(BitmapId::Switch),
                                      2, ButtonMode::Toggle, 0, false, nullptr, 0));
    AddText(panel, "display slot \"Lnn\" :", page->LabelFont, {11, 79, 111, 93}, 1, 0);

    // The grid covers the slot area exactly, and its coordinates start at that area's corner. It
    // is filled completely before it joins the slot area.
    const CCRect area = slotArea->Frame;
    auto* grid = new CCPanel(CCRect{0, 0, area.Width(), area.Height()}, 0, nullptr, 0);
    BuildSlotGrid(page, grid);
    // The slot area was made at (17, 132) of the panel and joins it only now: its position is
    // still the relative one.
    slotArea->AddChild(grid);
    panel->AddChild(slotArea);
    page->SlotGrid = grid;
}
