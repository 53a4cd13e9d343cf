/*
 * Builds the dialog for storing a preset and the dialog that shows progress. Both are centred on
 * the page from the size of their background bitmap, filled with controls, and then walked once to
 * apply the page's control style. They are returned without being shown. The store dialog takes
 * its first slot, tag and name from the page's preset selector and the process, and can be built
 * without either.
 */
#include "editor/PageDialogs.h"

#include <tuple>

#include "device/BriskoProcess.h"
#include "editor/CBackPage.h"
#include "editor/PageFactories.h"
#include "framework/CCBitmapCache.h"
#include "framework/controls/CCIndicator.h"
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

constexpr uint32_t StoreDialogBitmap = ToId(BitmapId::StoreDialog);
constexpr uint32_t ProgressDialogBitmap = ToId(BitmapId::ProgressDialog);
constexpr uint32_t ProgressBackgroundBitmap = ToId(BitmapId::ProgressBackground);
constexpr uint32_t ProgressBarBitmap = ToId(BitmapId::ProgressBar);

// Without a bitmap cache the size is zero, so a dialog centred with it has its top left corner at
// the middle of the page.
CCBitmapSize SizeOf(uint32_t id) {
    CCBitmapCache* cache = GetBitmapCache();
    return cache ? cache->GetBitmapSize(id) : CCBitmapSize{};
}

// Centred on the page, from the size of the dialog's background.
CCModalPanel* MakeCentredDialog(CBackPage* page, uint32_t bitmap, uint32_t closeMode) {
    // For example, a 420 wide dialog on an 800 wide page starts at x = 190.
    const CCBitmapSize size = SizeOf(bitmap);
    const CCPoint at{(page->Frame.Width() - size.Width) / 2,
                     (page->Frame.Height() - size.Height) / 2};
    return new CCModalPanel(at, bitmap, closeMode, nullptr, 0);
}

// The font, length limit and end caps are set before the text, so the text meets them already in
// place.
CCTextCtrl* AddField(CBackPage* page, CCModalPanel* dialog, uint32_t id, const CCRect& rect,
                     uint32_t maxLength, const char* text) {
    auto* field = new CCTextCtrl(id, rect, MenuBackgroundId, nullptr, 0);
    dialog->AddChild(field);
    field->TextAlign = 2;
    field->SetFont(page->FieldFont);
    field->SetMaxLength(maxLength);
    field->SetEndCapWidth(MenuEndCap);
    field->SetText(text, true);
    return field;
}

} // namespace

CCModalPanel* CreateStorePresetDialog(CBackPage* page, BriskoProcess* process) {
    CCModalPanel* dialog = MakeCentredDialog(page, StoreDialogBitmap, 1);

    CCMenuSelectorEx* slot = MakeMenuEx(page, Param::StoreSlot, 220, 0, 185, 45);
    dialog->AddChild(slot);
    slot->TextAlign = 3;
    // Without a process the slot menu stays empty and the tag and name start blank.
    if (process)
        process->PresetLists().FillPresetMenu(
            slot, {.FullAlternate = true, .PrefixBank = true, .ClearFirst = true});
    // Proposes the selected preset's own slot if it is a user preset, otherwise the first user
    // preset. The menu is filled beforehand, so the value set here can find its item.
    const int32_t current = page->PresetSelector ? page->PresetSelector->Value : 0;
    slot->SetValue(IsUserPreset(current) ? current : static_cast<int32_t>(FirstUserPreset),
                   {.Notify = true, .Redraw = true});

    AddField(page, dialog, Param::StoreTag, {185, 77, 235, 93}, 3,
             process ? process->Pedal().PresetLabel().Tag : "");
    AddField(page, dialog, Param::StoreName, {185, 109, 385, 125}, 20,
             process ? process->Pedal().PresetLabel().Name : "");

    // The first entry spells out the tuple type, which the second, a plain braced list, takes
    // over.
    for (const auto& [id, x, strip] :
         {std::tuple<uint32_t, int32_t, uint32_t>{CmdStoreOk, 183, 165},
          {CmdStoreCancel, 303, 166}}) {
        auto* button = new CCOnOffButton(id, CCPoint{x, 142}, strip, 2, ButtonMode::Trigger, 0,
                                         false, nullptr, 0);
        dialog->AddChild(button);
        button->SetHitInsets(0, 0, 0, 16);
        button->RefreshValue();
    }

    // Has to come after the last AddChild, since the walk reaches only controls that are already
    // in the dialog.
    dialog->FindIf(CBackPage::ApplyControlStyleVisitor, nullptr);
    return dialog;
}

CCModalPanel* CreateProgressDialog(CBackPage* page) {
    CCModalPanel* dialog = MakeCentredDialog(page, ProgressDialogBitmap, 3);
    const CCBitmapSize dialogSize = SizeOf(ProgressDialogBitmap);
    const CCBitmapSize barSize = SizeOf(ProgressBackgroundBitmap);
    // Relative to the dialog, not the page: half of what the bar's background leaves free on each
    // axis.
    const CCPoint at{(dialogSize.Width - barSize.Width) / 2,
                     (dialogSize.Height - barSize.Height) / 2};
    dialog->AddChild(new CCSimpleProgress(Param::ProgressBar, at, ProgressBackgroundBitmap,
                                          ProgressBarBitmap, 0, 100, nullptr, 0));
    dialog->FindIf(CBackPage::ApplyControlStyleVisitor, nullptr);
    return dialog;
}
