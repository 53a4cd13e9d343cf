/*
 * Turns mouse input and parameter updates into a knob's value, and that value into a frame of an
 * image strip. A press starts a drag through BeginDrag, and later moves count only while the
 * capture is held. In circular mode a move goes through CircularStep and ValueFromAngle; in the
 * other two modes it becomes a relative step for ApplyDragStep, which also puts the hidden cursor
 * back on the anchor. EndDrag undoes the capture and the hiding, on release or when the knob is
 * disabled. The drag mode is shared by all knobs and is read anew at each event.
 */
#include "framework/controls/CCPotControl.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "framework/CCBitmapCache.h"
#include "framework/CCBitmapFont.h"
#include "framework/CCDrawContext.h"
#include "framework/CCImageStrip.h"
#include "framework/CCPlatform.h"
#include "framework/controls/KnobAngle.h"
#include "model/ValueConversions.h"

namespace {

// Horizontal until the application applies its "Pot Control" preference.
std::atomic<int32_t> DragMode{KnobDragHorizontal};

// The value text's height when the knob has no bitmap font of its own.
constexpr int32_t DefaultValueTextHeight = 12;

// The sum is formed in 64 bits, so stepping up from the largest int32_t stays there instead of
// overflowing. The knob's own Min and Max play no part here.
int32_t AddClamped(int32_t value, int64_t step) {
    return ClampToRange(int64_t{value} + step, std::numeric_limits<int32_t>::min(),
                        std::numeric_limits<int32_t>::max());
}

} // namespace

void CCPotControl::SetDragMode(int32_t mode) {
    // Relaxed order is enough because no other data is published along with the mode.
    DragMode.store(mode, std::memory_order_relaxed);
}

int32_t CCPotControl::GetDragMode() {
    return DragMode.load(std::memory_order_relaxed);
}

// ---- Construction ----

CCPotControl::CCPotControl() = default;

CCPotControl::CCPotControl(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                           int32_t min, int32_t max, uint32_t stripId, int32_t value,
                           bool bitmapFlag, CCPageObject* listener, uint16_t groupBits,
                           int32_t xOffset)
    : CControl(id, {left, top, right, bottom}, min, max, value, listener, groupBits),
      XOffset(xOffset) {
    // The offset is taken off the width: a knob from 10 to 60 with an offset of 4 asks for frames
    // 46 pixels wide.
    TakeStrip(stripId, right - left - xOffset, bitmapFlag);
    if (Strip)
        UsableFrameCount = Strip->FrameCount;
}

CCPotControl::CCPotControl(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                           int32_t min, int32_t max, uint32_t stripId, CCPageObject* listener,
                           uint16_t firstFrameSkip, uint16_t lastFrameSkip, uint16_t groupBits,
                           int32_t xOffset)
    : CControl(id, {left, top, right, bottom}, min, max, 0, listener, groupBits),
      XOffset(xOffset) {
    TakeStrip(stripId, right - left - xOffset, false);
    if (!Strip)
        return;
    const uint16_t count = Strip->FrameCount;
    // Skips that leave no frame are ignored rather than giving a count that wraps.
    if (firstFrameSkip < count && lastFrameSkip < count &&
        int32_t{firstFrameSkip} + lastFrameSkip < count) {
        // With 64 frames and skips of 1 and 2, 61 frames remain usable, and FrameForValue moves
        // its result up by 1.
        FirstFrameSkip = firstFrameSkip;
        LastFrameSkip = lastFrameSkip;
        UsableFrameCount = static_cast<uint16_t>(count - firstFrameSkip - lastFrameSkip);
    } else {
        UsableFrameCount = count;
    }
}

CCPotControl::~CCPotControl() {
    // The manager forgets the capture of an object that leaves the tree; the cursor is ours.
    ShowHiddenCursor();
    if (Strip)
        if (CCBitmapCache* cache = GetBitmapCache())
            cache->Release(Strip);
    Strip = nullptr;
}

void CCPotControl::TakeStrip(uint32_t stripId, int32_t frameWidth, bool bitmapFlag) {
    CCBitmapCache* cache = GetBitmapCache();
    // The cache takes the width as 16 bits, so a larger one would be cut: 65537 would turn into 1.
    // In each of these cases Strip stays null, which the drawing code and the destructor allow
    // for.
    if (stripId == 0 || !cache || frameWidth <= 0 || frameWidth > 0xFFFF)
        return;
    Strip = cache->GetImageStrip(stripId, static_cast<uint16_t>(frameWidth), bitmapFlag);
}

// ---- Layout and look ----

void CCPotControl::OnMoved() {
    const int32_t height = BitmapFont && BitmapFont->Strip ? BitmapFont->Strip->Height
                                                           : DefaultValueTextHeight;
    // The text gets the full width along the bottom edge again, which undoes an earlier
    // CentreValueText.
    ValueTextRect = {Frame.left + 1, Frame.bottom - height, Frame.right, Frame.bottom};
}

void CCPotControl::CentreValueText(uint8_t count) {
    if (!BitmapFont || !BitmapFont->Strip)
        return;
    // Room is reckoned as count times the width of one "A". In a rectangle 61 wide, 3 characters
    // of 6 pixels leave 43 spare, so each side moves in by 21.
    const int32_t width = count * BitmapFont->MeasureWidth("A");
    const int32_t spare = ValueTextRect.Width() - width;
    if (spare > 2) {
        ValueTextRect.left += spare / 2;
        ValueTextRect.right -= spare / 2;
    }
    ValueTextRect.top = ValueTextRect.bottom - BitmapFont->Strip->Height;
}

uint32_t CCPotControl::GetCursor(const CCPoint& point) {
    (void)point;
    if (!Enabled)
        return 0;
    switch (GetDragMode()) {
    case KnobDragCircular:
        return CCCURSOR_KNOB_CIRCULAR;
    case KnobDragVertical:
        return CCCURSOR_KNOB_VERTICAL;
    default:
        return CCCURSOR_KNOB_HORIZONTAL;
    }
}

uint16_t CCPotControl::FrameForValue() const {
    // An empty range would divide by zero below.
    if (Max == Min)
        return 0;
    // Done in 64 bits because Max - Min alone can exceed 32. With a range of 0 to 100, 61 usable
    // frames and a skip of 1, value 50 gives 30 and then frame 31.
    const int64_t frame = (int64_t{Value} - Min) * UsableFrameCount / (int64_t{Max} - Min);
    return static_cast<uint16_t>(ClampToRange(frame + FirstFrameSkip, 0, 0xFFFF));
}

void CCPotControl::DrawContent(CCDrawContext* context) {
    // Worked out only at drawing time, so CurrentFrame is the frame last drawn and may lag behind
    // Value.
    CurrentFrame = FrameForValue();
    if (Strip)
        context->DrawImageStripFrame(Strip, {Frame.left + XOffset, Frame.top}, CurrentFrame);
}

bool CCPotControl::HandleMessage(CCMsg* message) {
    if (message->Code != CCMSG_PARAMETER_UPDATE)
        return false;
    // The knob alone is redrawn: nothing around it depends on its value.
    SetValueFromModel(FromNormalized(message->Value), message->Redraw != 0, true);
    return true;
}

// ---- Angles ----

bool CCPotControl::IsAtCentre(int32_t x, int32_t y) const {
    // Distances are measured from the middle of the frame. The limit of 2 on the squared distance
    // covers the centre pixel and its eight neighbours: one step diagonally gives 2, two steps
    // straight give 4.
    const int64_t dx = (Frame.right - Frame.left) / 2 - (int64_t{x} - Frame.left);
    const int64_t dy = (Frame.bottom - Frame.top) / 2 - (int64_t{y} - Frame.top);
    // The centre pixel has no direction at all, and its neighbours only eight coarse ones.
    return dx * dx + dy * dy <= 2;
}

float CCPotControl::AngleFromPoint(int32_t x, int32_t y) {
    float a = 0.0f;
    // No direction at the very centre: the angle stays what it was.
    if (!KnobRadiansFromPoint(Frame, x, y, &a))
        return LastAngle;
    // Radians become turns, shifted by a quarter. An angle of pi/2 gives 0.5 turn, which maps to
    // (0.5 - 0.1) * 1.25, the middle of the range.
    const float turn = static_cast<float>(a / 6.283185307 + 0.25);
    LastTurn = turn;
    return (turn - ArcStart) * ArcScale;
}

int32_t CCPotControl::ValueFromAngle(float angle) {
    // The whole arc spans min to max, so that the knob's image points where the pointer is,
    // also for a range that reaches further below 0 than above it.
    const double span = static_cast<double>(int64_t{Max} - Min);
    // For -10 to 30 an angle of 0.5 gives 40 * 0.5 - 10 = 10. An angle outside 0 to 1 gives a
    // value outside Min to Max, since only the int32_t limits are applied here.
    const float scaled = static_cast<float>(span) * angle + static_cast<float>(Min);
    return ClampToRange(RoundHalfTowardZero(scaled), std::numeric_limits<int32_t>::min(),
                        std::numeric_limits<int32_t>::max());
}

bool CCPotControl::CircularStep(int32_t x, int32_t y, float* angle) {
    if (IsAtCentre(x, y))
        return false;
    const float m = AngleFromPoint(x, y);
    // Must be read after AngleFromPoint, which has just stored the turn of this point.
    const float t = LastTurn;
    int32_t direction = m <= LastAngle ? 1 : 0;
    // Crossing the gap at the bottom turns the comparison round.
    if (m < 0.0f && LastAngle > 1.0f)
        direction = 0;
    else if (m > 1.0f && LastAngle < 0.0f)
        direction = 1;
    // Stored even when the move is refused below, so the next direction is judged from where the
    // pointer really was.
    LastAngle = m;
    Direction = direction;
    *angle = m;
    // A wrapping knob has no ends to be held at, so the pin logic is skipped.
    if (Wrap)
        return true;
    const bool gap = t < ArcStart || t > ArcEnd;
    const bool minimumHalf = !gap && t <= 0.5f;
    const bool maximumHalf = !gap && t > 0.5f;
    if (maximumHalf && PinState == 1)
        PinState = 0;
    else if (minimumHalf && PinState == 2)
        PinState = 0;
    else if (gap && PinState == 0)
        PinState = direction == 0 ? 1 : 2;
    // Keeps the knob from jumping from one end to the other across the gap. Moving up past 0.9
    // turn sets pin 1; at 0.05 or 0.2 turn the move is then refused and the value stays, and from
    // 0.25 turn on the knob follows again. Pin 2 mirrors this at the other end, with 0.75 as its
    // limit.
    if (PinState == 1) {
        if (t < 0.25f)
            return false;
        if (minimumHalf)
            PinState = 0;
    } else if (PinState == 2) {
        if (t > 0.75f)
            return false;
        if (maximumHalf)
            PinState = 0;
    }
    return true;
}

// ---- Mouse ----

void CCPotControl::BeginDrag(const CCMouseMsg* message) {
    SetCapture(true);
    switch (GetDragMode()) {
    case KnobDragCircular:
        // The press only records a starting angle for the direction test; the value waits for the
        // first move. A press at the centre keeps the earlier angle.
        if (!IsAtCentre(message->X, message->Y))
            LastAngle = AngleFromPoint(message->X, message->Y);
        // A pin left over from the previous drag would refuse moves in this one.
        PinState = 0;
        break;
    case KnobDragVertical:
    case KnobDragHorizontal:
        HideCursor(message->ScreenX, message->ScreenY);
        DragAnchor = {message->ScreenX, message->ScreenY};
        CursorHidden = 1;
        break;
    default:
        break;
    }
}

void CCPotControl::ShowHiddenCursor() {
    // Goes by the flag and not by the drag mode, so the cursor returns even if the mode was
    // changed during the drag.
    if (!CursorHidden)
        return;
    CursorHidden = 0;
    ShowCursorAt(DragAnchor.x, DragAnchor.y);
}

void CCPotControl::EndDrag() {
    if (Captured)
        SetCapture(false);
    ShowHiddenCursor();
}

void CCPotControl::ApplyDragStep(int32_t step) {
    // Returning the hidden cursor each time keeps it from running into the screen edge, which
    // would end the travel.
    SetCursorPosition(DragAnchor.x, DragAnchor.y);
    SetValue(AddClamped(Value, step), {.Notify = true, .Redraw = true, .SelfOnly = true});
}

void CCPotControl::OnEnabledChanged(bool enabled) {
    // A disabled knob sees no release, so a drag running now ends here.
    if (!enabled)
        EndDrag();
}

bool CCPotControl::HandleMouse(CCMouseMsg* message) {
    if (!Enabled)
        return false;
    const CCPoint point{message->X, message->Y};
    switch (message->Code) {
    case CCMSG_MOUSEWHEEL: {
        if (!RectContainsPoint(Frame, point))
            return false;
        const auto delta = static_cast<int32_t>(message->Param1);
        // Only the sign of the delta counts: 120 and 240 both step up by one.
        SetValue(AddClamped(Value, delta > 0 ? 1 : -1),
                 {.Notify = true, .Redraw = true, .SelfOnly = true});
        return true;
    }
    case CCMSG_LBUTTONDOWN:
        if (!RectContainsPoint(Frame, point))
            return false;
        BeginDrag(message);
        return true;
    case CCMSG_LBUTTONUP:
        // The position is not tested, since a drag may well end outside the knob.
        if (!Captured)
            return false;
        EndDrag();
        return true;
    case CCMSG_MOUSEMOVE:
        break;
    default:
        return false;
    }
    if (!Captured)
        return false;
    const int32_t mode = GetDragMode();
    if (mode == KnobDragCircular) {
        float angle = 0.0f;
        if (CircularStep(point.x, point.y, &angle))
            SetValue(ValueFromAngle(angle), {.Notify = true, .Redraw = true, .SelfOnly = true});
        // The move is claimed even when CircularStep refuses it, because the drag is still
        // running.
        return true;
    }
    if (mode != KnobDragVertical && mode != KnobDragHorizontal)
        return false;
    CCPoint delta;
    GetMouseDelta(&delta, message);
    int64_t step = 0;
    if (mode == KnobDragVertical) {
        if (std::llabs(delta.x) > std::llabs(delta.y)) {
            if (delta.x > KnobSidewaysThreshold)
                step = 1;
            else if (delta.x < -KnobSidewaysThreshold)
                step = -1;
        } else {
            // Window y grows downward, so the sign is turned to make an upward drag increase the
            // value. With a Range of 200, moving up 3 pixels gives 6.
            step = SaturatingTruncate(-(Range / 100.0) * delta.y);
        }
    } else if (delta.x > KnobHorizontalThreshold) {
        step = 1;
    } else if (delta.x < -KnobHorizontalThreshold) {
        step = -1;
    }
    // The step is limited before the cast, which would otherwise drop its upper bits.
    if (step != 0)
        ApplyDragStep(static_cast<int32_t>(std::clamp<int64_t>(
            step, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
    return true;
}
