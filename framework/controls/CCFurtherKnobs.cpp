/*
 * Implements four variants of the base knob: an endless encoder, a wrapping spinner, a wheel that
 * can spring back to 0, and a knob with coarse and fine steps. The encoder and spinner replace how
 * a pointer position becomes a turn and how a value picks a strip frame. The spinner, wheel and
 * fine knob also take over mouse drags: movement becomes a signed step for ApplyDragStep, while
 * circular, mouse wheel and spring moves go through SetValue.
 */
#include "framework/controls/CCFinePotControl.h"
#include "framework/controls/CCModWheel.h"
#include "framework/controls/CCRotaryEncoder.h"
#include "framework/controls/CCSpinner.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "framework/CCDrawContext.h"
#include "framework/CCImageStrip.h"
#include "framework/CCPlatform.h"
#include "framework/controls/CCControlTimer.h"
#include "framework/controls/KnobAngle.h"
#include "model/ValueConversions.h"

namespace {

constexpr double DegreesPerRadian = 57.29579162597656;

// Degrees as a fraction of a turn, 0 up to (not including) 1.
float TurnOfDegrees(double degrees) {
    // fmod keeps the sign of its input, so -90 stays -90 and needs the full turn added to become
    // 270, or 0.75.
    degrees = std::fmod(degrees, 360.0);
    if (degrees < 0.0)
        degrees += 360.0;
    return static_cast<float>(degrees / 360.0);
}

// The sum is formed in 64 bits and then clamped, so stepping from a value near the int32 limits
// stops there instead of overflowing.
int32_t Add(int32_t value, int64_t step) {
    return ClampToRange(int64_t{value} + step, std::numeric_limits<int32_t>::min(),
                        std::numeric_limits<int32_t>::max());
}

// The drag distance of the endless drags: sideways when it outweighs the vertical, else up.
int32_t RightOrUp(const CCPoint& delta) {
    // Screen y grows downward, hence the minus: a delta of (2, -8) gives 8 and (10, -3) gives 10.
    // A tie counts as vertical.
    return std::abs(delta.x) > std::abs(delta.y) ? delta.x : -delta.y;
}

} // namespace

// ---- Rotary encoder ----

CCRotaryEncoder::CCRotaryEncoder(uint32_t id, int32_t left, int32_t top, int32_t right,
                                 int32_t bottom, uint16_t startAngle, uint32_t stripId,
                                 int32_t value, CCPageObject* listener, uint16_t groupBits)
    : CCPotControl(id, left, top, right, bottom, 0, 359, stripId, value, false, listener,
                   groupBits, 0),
      StartAngle(startAngle) {
    Wrap = 1;
}

CCRotaryEncoder::~CCRotaryEncoder() = default;

void CCRotaryEncoder::DrawContent(CCDrawContext* context) {
    if (!Strip || Max == Min)
        return;
    // The turn past the start angle, within one turn also for start angles beyond it.
    int32_t a = (Value - StartAngle) % 360;
    // The remainder keeps its sign: value 10 with start angle 90 gives -80, which becomes 280.
    if (a < 0)
        a += 360;
    const int64_t frame = (int64_t{a} - Min) * Strip->FrameCount / (int64_t{Max} - Min);
    CurrentFrame = static_cast<uint16_t>(ClampToRange(frame, 0, 0xFFFF));
    context->DrawImageStripFrame(Strip, {Frame.left, Frame.top}, CurrentFrame);
}

// A point that yields no angle returns LastAngle, so the knob doesn't jump. With a start angle of
// 90, a quarter turn from KnobRadiansFromPoint gives 0 + 90 degrees, or 0.25.
float CCRotaryEncoder::AngleFromPoint(int32_t x, int32_t y) {
    double a = 0.0;
    if (!KnobRadiansFromPoint(Frame, x, y, &a))
        return LastAngle;
    // A point past a full turn is that many degrees into the next one, not the end of the
    // range.
    const float turn = TurnOfDegrees((90.0 - StartAngle) + a * DegreesPerRadian);
    LastTurn = turn;
    return turn;
}

// ---- Spinner ----

CCSpinner::CCSpinner(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     uint16_t frameOffset, uint32_t stripId, uint16_t valuesPerTurn, int32_t min,
                     int32_t max, int32_t value, CCPageObject* listener, uint16_t groupBits)
    : CCPotControl(id, left, top, right, bottom, min, max, stripId, value, false, listener,
                   groupBits, 0),
      FrameOffset(frameOffset), ValuesPerTurn(valuesPerTurn == 0 ? 1 : valuesPerTurn),
      MaxCopy(max) {
    Wrap = 1;
}

CCSpinner::~CCSpinner() = default;

// No scaling, so the value itself is passed on; HandleMessage does the same in the other
// direction.
float CCSpinner::ToNormalized(int32_t value) {
    return static_cast<float>(value);
}

bool CCSpinner::HandleMessage(CCMsg* message) {
    if (message->Code != CCMSG_PARAMETER_UPDATE)
        return false;
    // NaN and infinity leave the value as it is, but the message still counts as handled.
    if (!std::isfinite(message->Value))
        return true;
    const int32_t value = ClampToRange(SaturatingTruncate(message->Value),
                                       std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max());
    SetValueFromModel(value, message->Redraw != 0, true);
    return true;
}

// Places the value inside one turn counted from Min, then scales it to the strip. With Min 0, 24
// values per turn, 48 frames and an offset of 23, value 5 gives 28 * 48 / 24 = 56, and the last
// remainder brings it to frame 8.
uint16_t CCSpinner::FrameForSpin() const {
    if (!Strip || Strip->FrameCount == 0)
        return 0;
    const int64_t n = ValuesPerTurn;
    // Subtracting in 64 bits keeps wide ranges from overflowing; below Min the remainder is
    // negative and a turn is added, so -1 becomes 23 of 24.
    int64_t within = (int64_t{Value} - Min) % n;
    if (within < 0)
        within += n;
    return static_cast<uint16_t>((within + FrameOffset) * Strip->FrameCount / n %
                                 Strip->FrameCount);
}

void CCSpinner::DrawContent(CCDrawContext* context) {
    if (!Strip)
        return;
    CurrentFrame = FrameForSpin();
    context->DrawImageStripFrame(Strip, {Frame.left, Frame.top}, CurrentFrame);
}

float CCSpinner::AngleFromPoint(int32_t x, int32_t y) {
    double a = 0.0;
    if (!KnobRadiansFromPoint(Frame, x, y, &a))
        return LastAngle;
    const float turn = TurnOfDegrees(a * DegreesPerRadian + 90.0);
    LastTurn = turn;
    return turn;
}

bool CCSpinner::HandleMouse(CCMouseMsg* message) {
    // Only a drag is the spinner's own; the wheel and the button are the knob's.
    if (message->Code != CCMSG_MOUSEMOVE)
        return CCPotControl::HandleMouse(message);
    if (!Enabled || !Captured)
        return false;
    const CCPoint point{message->X, message->Y};
    const int32_t mode = GetDragMode();
    if (mode == KnobDragCircular) {
        float angle = 0.0f;
        if (CircularStep(point.x, point.y, &angle))
            SetValue(FromNormalized(angle), {.Notify = true, .Redraw = true, .SelfOnly = true});
        return true;
    }
    CCPoint delta;
    GetMouseDelta(&delta, message);
    // Integer division drops anything short of a full step: 15 pixels give 0, 40 give 2.
    const int32_t step = RightOrUp(delta) / DragPixelsPerStep;
    if (step != 0)
        ApplyDragStep(step);
    return true;
}

// ---- Mod wheel ----

CCModWheel::CCModWheel(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                       int32_t min, int32_t max, uint32_t stripId, int32_t value,
                       bool springReturn, bool bitmapFlag, CCPageObject* listener,
                       uint16_t groupBits)
    : CCPotControl(id, left, top, right, bottom, min, max, stripId, value, bitmapFlag, listener,
                   groupBits, 0),
      SpringReturn(springReturn ? 1 : 0), SpringTimerId(AllocateControlTimerId()) {}

CCModWheel::~CCModWheel() {
    StopSpring();
}

uint32_t CCModWheel::GetCursor(const CCPoint& point) {
    (void)point;
    return Enabled ? CCCURSOR_KNOB_VERTICAL : 0;
}

void CCModWheel::StopSpring() {
    if (!Springing)
        return;
    Springing = 0;
    if (CCPlatform* platform = GetPlatform())
        platform->KillTimer(SpringTimerId);
}

bool CCModWheel::HandleMessage(CCMsg* message) {
    if (message->Code != CCMSG_TIMER || message->Param1 != SpringTimerId)
        return CCPotControl::HandleMessage(message);
    // A tick already on its way when StopSpring ran is ignored.
    if (!Springing)
        return false;
    // One step toward 0 a tick; the run ends at 0, or where the range keeps the wheel from
    // getting nearer.
    const int32_t before = Value;
    if (Value != 0)
        SetValue(Value > 0 ? Value - 1 : Value + 1,
                 {.Notify = true, .Redraw = true, .SelfOnly = true});
    // In a range of 10 to 127, a wheel at 10 asks for 9, is held at 10, and so ends its run here
    // instead of ticking on.
    if (Value == 0 || Value == before)
        StopSpring();
    return true;
}

bool CCModWheel::HandleMouse(CCMouseMsg* message) {
    if (!Enabled)
        return false;
    const CCPoint point{message->X, message->Y};
    const CCPoint screen{message->ScreenX, message->ScreenY};
    switch (message->Code) {
    case CCMSG_LBUTTONDOWN:
        if (!RectContainsPoint(Frame, point))
            return false;
        // Grabbing the wheel ends a return in progress, which would otherwise pull against the
        // drag.
        StopSpring();
        SetCapture(true);
        HideCursor(screen.x, screen.y);
        DragAnchor = screen;
        CursorHidden = 1;
        return true;
    case CCMSG_MOUSEMOVE: {
        if (!Captured || screen == DragAnchor)
            return false;
        // Anchor minus pointer, so dragging up gives a positive dy and dragging right a negative
        // dx.
        const int32_t dx = DragAnchor.x - screen.x;
        const int32_t dy = DragAnchor.y - screen.y;
        int64_t step = 0;
        if (std::abs(dx) > std::abs(dy)) {
            // Sideways movement past the threshold is worth a single step per message, however far
            // it goes.
            if (std::abs(dx) > KnobSidewaysThreshold)
                step = dx < 0 ? 1 : -1;
        } else {
            // A hundred pixels are worth the whole Range: at 127, ten pixels up give 12.7, cut to
            // 12. In a small range a short move can give 0.
            step = SaturatingTruncate(Range / 100.0 * dy);
        }
        // The clamp leaves out the lowest int32, so the step can be negated without overflow.
        if (step != 0)
            ApplyDragStep(static_cast<int32_t>(ClampToRange(step, -0x7FFFFFFF, 0x7FFFFFFF)));
        return true;
    }
    case CCMSG_LBUTTONUP: {
        if (!Captured)
            return false;
        // The drag ends before the spring starts, and a wheel already at 0 needs no timer. Without
        // a platform the wheel stays where it was let go.
        EndDrag();
        // The run back happens on a timer, so that nothing waits while the wheel returns.
        if (SpringReturn && Value != 0)
            if (CCPlatform* platform = GetPlatform()) {
                platform->SetTimer(SpringTimerId, SpringMs);
                Springing = 1;
            }
        return true;
    }
    default:
        return false;
    }
}

// ---- Fine knob ----

CCFinePotControl::CCFinePotControl() = default;

CCFinePotControl::CCFinePotControl(uint32_t id, int32_t left, int32_t top, int32_t right,
                                   int32_t bottom, int32_t min, int32_t max, uint32_t stripId,
                                   int32_t value, CCPageObject* listener, uint16_t groupBits)
    : CCPotControl(id, left, top, right, bottom, min, max, stripId, value, false, listener,
                   groupBits, 0) {}

CCFinePotControl::CCFinePotControl(uint32_t id, int32_t left, int32_t top, int32_t right,
                                   int32_t bottom, int32_t min, int32_t max, uint32_t stripId,
                                   CCPageObject* listener, uint16_t firstFrameSkip,
                                   uint16_t lastFrameSkip, uint16_t groupBits)
    : CCPotControl(id, left, top, right, bottom, min, max, stripId, listener, firstFrameSkip,
                   lastFrameSkip, groupBits, 0) {}

CCFinePotControl::~CCFinePotControl() = default;

bool CCFinePotControl::HandleMouse(CCMouseMsg* message) {
    // Circular drags follow the pointer's angle rather than pixel steps, so the base class takes
    // the whole message.
    if (GetDragMode() == KnobDragCircular)
        return CCPotControl::HandleMouse(message);
    if (!Enabled)
        return false;
    const CCPoint point{message->X, message->Y};
    switch (message->Code) {
    case CCMSG_MOUSEWHEEL: {
        if (!RectContainsPoint(Frame, point))
            return false;
        const auto delta = static_cast<int32_t>(message->Param1);
        // Only the sign of the wheel delta counts, so a large delta in one message still moves by
        // 10, or by 1 with Shift.
        if (delta != 0)
            SetValue(Add(Value, (delta > 0 ? 1 : -1) * (message->Shift ? 1 : CoarseStep)),
                     {.Notify = true, .Redraw = true, .SelfOnly = true});
        return true;
    }
    case CCMSG_LBUTTONDOWN:
    case CCMSG_LBUTTONUP:
        return CCPotControl::HandleMouse(message);
    case CCMSG_MOUSEMOVE: {
        if (!Captured)
            return false;
        CCPoint delta;
        GetMouseDelta(&delta, message);
        // A drag of 25 pixels gives 2 here, which becomes a step of 20, or stays 2 with Shift.
        const int32_t q = RightOrUp(delta) / DragPixelsPerStep;
        const int64_t step = message->Shift ? q : int64_t{q} * CoarseStep;
        if (step != 0)
            ApplyDragStep(static_cast<int32_t>(ClampToRange(step, -0x7FFFFFFF, 0x7FFFFFFF)));
        return true;
    }
    default:
        return false;
    }
}
