/*
 * Shows one frame of an image strip for the current position and changes that position by click,
 * drag or wheel. A press selects the position under it, then hides the cursor and takes the
 * capture; later moves step from DragAnchor until EndDrag gives both back. PositionFromPoint and
 * PointForPosition convert between pixels and positions, and the second decides where the cursor
 * reappears.
 */
#include "framework/controls/CCSwitch.h"

#include <algorithm>

#include "framework/CCBitmapCache.h"
#include "framework/CCDrawContext.h"
#include "framework/CCImageStrip.h"
#include "framework/CCPlatform.h"
#include "framework/controls/CCOnOffButton.h"

// A count of 0 is treated as 1, so values run from 0 to the count less one and the divisions by
// PositionCount never meet zero.
CCSwitch::CCSwitch(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   int32_t value, uint16_t frameWidth, uint32_t stripId, bool vertical,
                   uint8_t positionCount, CCPageObject* listener, uint16_t groupBits)
    : CControl(id, {left, top, right, bottom}, 0, std::max<int32_t>(positionCount, 1) - 1, value,
               listener, groupBits),
      Vertical(vertical ? 1 : 0), FrameWidth(frameWidth),
      PositionCount(std::max<uint8_t>(positionCount, 1)) {
    if (CCBitmapCache* cache = GetBitmapCache(); cache && stripId != 0 && frameWidth != 0)
        Strip = cache->GetImageStrip(stripId, frameWidth, false);
}

CCSwitch::~CCSwitch() {
    // The manager forgets the capture of an object that leaves the tree; the cursor is ours.
    if (CursorHidden)
        ShowCursorAgain();
    if (Strip)
        if (CCBitmapCache* cache = GetBitmapCache())
            cache->Release(Strip);
    Strip = nullptr;
}

int32_t CCSwitch::PositionFromPoint(const CCPoint& point) const {
    const CCPoint local = ToLocal(point.x, point.y);
    // A horizontal switch is measured by the width of one strip frame, not by its rectangle.
    const int32_t length = Vertical ? Frame.Height() : FrameWidth;
    // With a height of 100 and 3 positions a step is 33, and y of 65 gives position 1. At y of 99
    // the division gives 3, which the clamp turns into 2. The minimum of 1 avoids dividing by zero
    // when positions outnumber pixels.
    const int32_t step = std::max(1, length / PositionCount);
    const int32_t position = (Vertical ? local.y : local.x) / step;
    return std::clamp(position, 0, PositionCount - 1);
}

CCPoint CCSwitch::PointForPosition(int32_t position) const {
    if (Vertical)
        return {Frame.left + Frame.Width() / 2,
                Frame.top + position * (Frame.Height() / PositionCount)};
    return {Frame.left + position * (FrameWidth / PositionCount), Frame.top + Frame.Height() / 2};
}

void CCSwitch::EndDrag() {
    if (Captured)
        SetCapture(false);
    if (!CursorHidden)
        return;
    CursorHidden = 0;
    // The cursor comes back at the selected position, which may be far from where it was pressed.
    const CCPoint at = PointForPosition(Value);
    if (CCPlatform* platform = GetPlatform())
        platform->ShowCursorAtClient(at.x, at.y);
    else
        ShowCursorAgain();
}

void CCSwitch::OnEnabledChanged(bool enabled) {
    if (!enabled)
        EndDrag();
}

uint32_t CCSwitch::GetCursor(const CCPoint& point) {
    (void)point;
    return CCOnOffButton::ButtonCursor;
}

bool CCSwitch::HandleMessage(CCMsg* message) {
    if (message->Code != CCMSG_PARAMETER_UPDATE)
        return false;
    SetValueFromModel(FromNormalized(message->Value), message->Redraw != 0, false);
    return true;
}

bool CCSwitch::HandleMouse(CCMouseMsg* message) {
    const CCPoint point{message->X, message->Y};
    const CCPoint screen{message->ScreenX, message->ScreenY};
    switch (message->Code) {
    case CCMSG_LBUTTONDOWN: {
        if (!RectContainsPoint(Frame, point))
            return false;
        const int32_t position = PositionFromPoint(point);
        // Pressing the current position still starts a drag but sends no notification.
        if (position != Value)
            SetValue(position, {.Notify = true, .Redraw = true});
        HideCursor(screen.x, screen.y);
        CursorHidden = 1;
        SetCapture(true);
        DragAnchor = screen;
        return true;
    }
    case CCMSG_MOUSEMOVE: {
        if (!Captured)
            return false;
        const int32_t moved = Vertical ? screen.y - DragAnchor.y : screen.x - DragAnchor.x;
        // One message moves at most one position, however far the mouse went. The anchor then
        // follows the mouse, so the next step needs a fresh movement of more than DragStep.
        if (moved > DragStep || moved < -DragStep) {
            SetValue(Value + (moved > 0 ? 1 : -1), {.Notify = true, .Redraw = true});
            DragAnchor = screen;
        }
        return true;
    }
    case CCMSG_LBUTTONUP: {
        if (!Captured)
            return false;
        EndDrag();
        return true;
    }
    case CCMSG_MOUSEWHEEL: {
        if (!RectContainsPoint(Frame, point))
            return false;
        int32_t step = static_cast<int32_t>(message->Param1) > 0 ? 1 : -1;
        // Position 0 is at the top of a vertical switch, so turning the wheel up has to lower the
        // value.
        if (Vertical)
            step = -step;
        SetValue(Value + step, {.Notify = true, .Redraw = true, .SelfOnly = true});
        return true;
    }
    default:
        return false;
    }
}

void CCSwitch::DrawContent(CCDrawContext* context) {
    if (!IsShown() || !Strip)
        return;
    // A value beyond the strip's frames draws nothing, as 3 would with a strip of three frames.
    if (Value >= 0 && Value < Strip->FrameCount)
        context->DrawImageStripFrame(Strip, {Frame.left, Frame.top}, static_cast<uint16_t>(Value));
}
