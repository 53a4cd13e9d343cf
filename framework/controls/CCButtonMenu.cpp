/*
 * Shows a popup menu of strings on a left press and turns the picked entry into the button's
 * value. A press goes from HandleMouse to Popup, which returns once the menu has closed; the index
 * is then passed to SetValue with notification. SetStrings has to come before the press, since
 * Popup opens nothing for an empty list.
 */
#include "framework/controls/CCButtonMenu.h"

#include "framework/CCDrawContext.h"
#include "framework/CCImageStrip.h"
#include "framework/CCPageManager.h"
#include "platform/modal/PopupMenu.h"

CCButtonMenu::CCButtonMenu(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                           uint32_t stripId, int32_t ignored, bool bitmapFlag,
                           CCPageObject* listener, uint16_t groupBits)
    : CCOnOffButton(id, CCRect{left, top, right, bottom}, stripId, ButtonMode::Momentary, 0,
                    bitmapFlag, listener, groupBits) {
    (void)ignored;
    Value = -1;
}

CCButtonMenu::~CCButtonMenu() = default;

void CCButtonMenu::SetStrings(const char* const* strings, uint32_t count) {
    Strings.clear();
    // A null array leaves the list empty; a null entry becomes an empty string, so menu indices
    // still match the caller's array.
    for (uint32_t i = 0; strings && i < count; ++i)
        Strings.emplace_back(strings[i] ? strings[i] : "");
    StringCount = static_cast<uint32_t>(Strings.size());
}

int32_t CCButtonMenu::Popup(CCMouseMsg* message) {
    if (PopupOpen || StringCount == 0)
        return -1;
    platform::PopupMenu menu;
    // Item ids start at 1 because a result of 0 means nothing was picked: the second string has id
    // 2 and comes back as index 1.
    for (uint32_t i = 0; i < StringCount; ++i)
        menu.AppendString(i + 1, Strings[i]);
    CCPageManager* manager = GetManager();
    PopupOpen = 1;
    const uint32_t command = platform::TrackPopupMenu(
        menu, manager ? manager->Window : platform::NoWindow, {message->ScreenX, message->ScreenY});
    PopupOpen = 0;
    return static_cast<int32_t>(command) - 1;
}

uint32_t CCButtonMenu::GetCursor(const CCPoint& point) {
    (void)point;
    return ButtonCursor;
}

bool CCButtonMenu::HandleMessage(CCMsg* message) {
    (void)message;
    return false;
}

bool CCButtonMenu::HandleMouse(CCMouseMsg* message) {
    if (!Enabled || !IsShown() || message->Code != CCMSG_LBUTTONDOWN ||
        !HitTest({message->X, message->Y}))
        return false;
    Pressed = 1;
    Invalidate(true);
    const int32_t index = Popup(message);
    // Written straight to the field, so no notification goes out; a dismissed menu leaves it at
    // -1.
    Value = -1;
    if (index >= 0)
        SetValue(index, {.Notify = true, .Redraw = true});
    Pressed = 0;
    Invalidate(true);
    OnSelectionMade();
    return true;
}

void CCButtonMenu::DrawContent(CCDrawContext* context) {
    if (!IsShown() || !Strip)
        return;
    const CCColour savedTint = context->Tint;
    if (Hovered && (HoverTint.R || HoverTint.G || HoverTint.B))
        context->Tint = HoverTint;
    context->DrawImageStripFrame(Strip, {Frame.left, Frame.top}, Pressed ? 2 : 1);
    context->Tint = savedTint;
}
