/*
 * Carries the parts of a menu selector that do not depend on how its items are stored. Drawing
 * puts a text, chosen by the derived class, over the stretched background inside a text rectangle
 * that follows the frame. For a popup, the derived class builds a menu, TrackMenu blocks until it
 * is answered, and TakeChoice stores the result. Model updates arrive through HandleMessage.
 */
#include "framework/controls/CCMenuSelectorBase.h"

#include <algorithm>
#include <cstring>

#include "framework/CCBitmapCache.h"
#include "framework/CCDrawAdapter.h"
#include "framework/CCDrawContext.h"
#include "framework/CCPageManager.h"
#include "framework/CCPlatform.h"
#include "framework/controls/CCTextCtrl.h"
#include "model/PARAMETER_MANAGER.h"
#include "platform/modal/PopupMenu.h"

CCMenuSelectorBase::CCMenuSelectorBase(uint32_t id, const CCRect& rect, uint32_t bitmapId,
                                       CCPageObject* listener, uint16_t groupBits)
    : CControl(id, rect, 0, 0, 0, listener, groupBits) {
    CCBitmapCache* cache = GetBitmapCache();
    if (bitmapId != 0 && cache) {
        CCBitmap* bitmap = cache->GetBitmap(bitmapId, true);
        CCReleaseBackground(Background);
        Background = bitmap;
    }
    TextRect = Frame;
}

void CCMenuSelectorBase::SetTextInsets(int32_t dx, int32_t dy) {
    TextInsets = {-dx, -dy};
    TextRect = {TextRect.left + dx, TextRect.top + dy, TextRect.right - dx, TextRect.bottom - dy};
}

void CCMenuSelectorBase::OnMoved() {
    const int32_t dx = -TextInsets.x;
    const int32_t dy = -TextInsets.y;
    // Rebuilt from the frame and not shifted, so repeated calls do no harm. With a dx of 4 and a
    // frame from 10 to 110, the text runs from 14 to 106.
    TextRect = {Frame.left + dx, Frame.top + dy, Frame.right - dx, Frame.bottom - dy};
}

uint32_t CCMenuSelectorBase::GetCursor(const CCPoint& point) {
    (void)point;
    return CCCURSOR_MENU;
}

bool CCMenuSelectorBase::IsContentChanged() {
    return ItemsChanged != 0;
}

bool CCMenuSelectorBase::HandleMessage(CCMsg* message) {
    if (message->Code != CCMSG_PARAMETER_UPDATE)
        return false;
    PARAMETER_MANAGER* parameters = GetParameterManager();
    // Without a parameter manager, the normalized value is used as well.
    const int32_t value = parameters && parameters->IsIntParam(ControlId)
                              ? static_cast<int32_t>(message->Param2)
                              : FromNormalized(message->Value);
    SetValueFromModel(value, message->Redraw != 0, false);
    return true;
}

void CCMenuSelectorBase::DrawSelector(CCDrawContext* context, const char* text) {
    // Cleared before the early return, so an empty selector also counts as drawn.
    ItemsChanged = 0;
    DrawStretchableBackground(context, *this, EndCap);
    if (!text || !*text)
        return;
    if (CCFont* font = GetFont())
        context->DrawString(font, text, TextRect, static_cast<int32_t>(TextAlign));
}

uint32_t CCMenuSelectorBase::TrackMenu(const platform::PopupMenu& menu, const CCPoint& screen) {
    CCPageManager* manager = GetManager();
    EndDragForModal();
    // The scope ends last: leaving it may carry out a modal change that deletes this selector.
    CCNestedLoopScope nested(manager);
    PopupOpen = 1;
    const uint32_t command =
        platform::TrackPopupMenu(menu, manager ? manager->Window : platform::NoWindow, screen);
    // Reset while the scope is still open, since the selector may be gone once it closes. The
    // command is held in a local for the same reason.
    PopupOpen = 0;
    return command;
}

void CCMenuSelectorBase::TakeChoice(int32_t chosen) {
    // A dismissed popup changes nothing and notifies nobody.
    if (chosen == -1)
        return;
    SetValue(chosen, {.Notify = true, .Redraw = true});
    OnSelectionMade();
    Invalidate(false);
}

void CCMenuSelectorBase::CopyText(const char* text, char* buffer, size_t size) {
    if (!buffer || size == 0)
        return;
    // One byte is kept for the terminator: ten characters into a buffer of 8 copy 7. A null text
    // gives an empty string.
    const size_t length = text ? std::min(std::strlen(text), size - 1) : 0;
    if (length)
        std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}
