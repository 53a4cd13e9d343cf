/*
 * Offers a flat list of labels for choice, with the index of the chosen label as the control's
 * value. The methods that change the list end in ItemsReplaced, which brings the count and the
 * maximum back in line with it. A press runs through Popup, which builds the menu and waits for an
 * answer, and on to TakeChoice, which stores and notifies it; the wheel sets the neighbouring
 * index directly.
 */
#include "framework/controls/CCMenuSelector.h"

#include <algorithm>

#include "framework/CCPageManager.h"
#include "platform/modal/PopupMenu.h"

CCMenuSelector::CCMenuSelector(uint32_t id, int32_t left, int32_t top, int32_t right,
                               int32_t bottom, uint32_t bitmapId, int32_t unused1,
                               int32_t unused2, CCPageObject* listener, uint16_t groupBits)
    : CCMenuSelectorBase(id, {left, top, right, bottom}, bitmapId, listener, groupBits) {
    (void)unused1;
    (void)unused2;
}

CCMenuSelector::~CCMenuSelector() = default;

// Has to run after each change to Items. Three labels give a maximum of 2, and an empty list gives
// -1. The value is left alone, so it may point past a shorter list; GetCurrentItemText then
// returns the empty string.
void CCMenuSelector::ItemsReplaced() {
    ItemCount = static_cast<uint32_t>(Items.size());
    // The range stays 1, so that a notification carries the index itself.
    Max = static_cast<int32_t>(ItemCount) - 1;
    Range = 1;
    ItemsChanged = 1;
}

void CCMenuSelector::SetItems(const char* const* items, uint32_t count) {
    Min = 0;
    Items.clear();
    // A null entry becomes an empty label instead of being skipped, so later labels keep their
    // index.
    if (items)
        for (uint32_t i = 0; i < count; ++i)
            Items.emplace_back(items[i] ? items[i] : "");
    ItemsReplaced();
}

void CCMenuSelector::AddItem(const char* item) {
    Items.emplace_back(item ? item : "");
    ItemsReplaced();
}

const char* CCMenuSelector::GetCurrentItemText() {
    // Compared unsigned, so that a negative value names no item.
    if (static_cast<uint32_t>(Value) < Items.size())
        return Items[static_cast<uint32_t>(Value)].c_str();
    return "";
}

void CCMenuSelector::GetText(char* text, size_t size) {
    CopyText(GetCurrentItemText(), text, size);
}

void CCMenuSelector::DrawContent(CCDrawContext* context) {
    if (!IsShown())
        return;
    DrawSelector(context, Items.empty() ? nullptr : GetCurrentItemText());
}

int32_t CCMenuSelector::Popup(const CCMouseMsg* message) {
    // The -1 tells TakeChoice that nothing was chosen.
    if (PopupOpen || Items.empty())
        return -1;
    platform::PopupMenu menu;
    // A narrowed maximum leaves the items above it out.
    const int64_t last = std::min<int64_t>(int64_t{ItemCount} - 1, Max);
    // Commands start at 1 because 0 means dismissed. Index 2 travels as command 3, and the return
    // below takes the 1 off again, which also turns a dismissal into -1.
    for (int64_t i = 0; i <= last; ++i)
        menu.AppendString(static_cast<uint32_t>(i + 1), Items[static_cast<size_t>(i)]);
    if (Value >= 0)
        menu.CheckByPosition(static_cast<size_t>(Value), true);
    return static_cast<int32_t>(TrackMenu(menu, {message->ScreenX, message->ScreenY})) - 1;
}

bool CCMenuSelector::HandleMouse(CCMouseMsg* message) {
    if (!Enabled || !IsShown() || !RectContainsPoint(Frame, {message->X, message->Y}))
        return false;
    if (message->Code == CCMSG_LBUTTONDOWN) {
        if (CCPageManager* manager = GetManager())
            manager->SetHover(this);
        TakeChoice(Popup(message));
        return true;
    }
    if (message->Code == CCMSG_MOUSEWHEEL) {
        // With one item or none there is nothing to step to, and a value that the control
        // would not clamp could name no item.
        if (ItemCount <= 1)
            return true;
        const auto delta = static_cast<int32_t>(message->Param1);
        // A positive delta goes to the previous label, anything else to the next.
        SetValue(delta <= 0 ? Value + 1 : Value - 1,
                 {.Notify = true, .Redraw = true, .SelfOnly = true});
        return true;
    }
    return false;
}
