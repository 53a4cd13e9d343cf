/*
 * Turns presses, drags and wheel turns into value changes and draws a thumb over a track at the
 * matching place. The mouse handlers offer a message to HandleWheelOrRelease first, then look for
 * a press, then for a move under capture. A drag runs from BeginDrag through ApplyStep to EndDrag,
 * which share DragAnchor and CursorHidden. OnMoved derives the track, end areas and text box from
 * Frame, so drawing and hit tests depend on it having run since the frame last changed. Subclass
 * constructors set up their own geometry, because a virtual call made in a base constructor does
 * not reach their overrides.
 */
#include "framework/controls/CCSlider.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "framework/CCBitmap.h"
#include "framework/CCBitmapCache.h"
#include "framework/CCDrawAdapter.h"
#include "framework/CCDrawContext.h"
#include "framework/CCPlatform.h"
#include "model/ValueConversions.h"

namespace {

// The sum is made in 64 bits and held at the 32-bit limits, so adding 1 to the largest int32_t
// leaves it there instead of overflowing. The slider's own Min and Max play no part here.
int32_t Add(int32_t value, int64_t step) {
    return ClampToRange(int64_t{value} + step, std::numeric_limits<int32_t>::min(),
                        std::numeric_limits<int32_t>::max());
}

CCRect Shifted(const CCRect& r, int32_t dx, int32_t dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

} // namespace

CCSlider::CCSlider(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   int32_t horizontalMargin, int32_t verticalMargin, uint32_t trackId,
                   uint32_t thumbId, int32_t min, int32_t max, int32_t value,
                   CCPageObject* listener, uint16_t groupBits)
    : CControl(id, {left, top, right, bottom}, min, max, value, listener, groupBits),
      HorizontalMargin(horizontalMargin), VerticalMargin(verticalMargin) {
    if (CCBitmapCache* cache = GetBitmapCache()) {
        if (trackId != 0) {
            // A background already held is released before the pointer is overwritten, or its
            // reference would be lost.
            CCReleaseBackground(Background);
            Background = cache->GetBitmap(trackId, true);
        }
        if (thumbId != 0)
            Thumb = cache->GetBitmap(thumbId, false);
    }
    // A slider placed at 10, 20 with no width and a 40 by 120 track gets the rectangle 10, 20, 50,
    // 140. Without a track bitmap there is no size to take, and the rectangle stays as given.
    if ((right == left || bottom == top) && Background)
        SetRect({left, top, left + Background->Width, top + Background->Height});
    CCSlider::OnMoved();
}

CCSlider::~CCSlider() {
    // A slider destroyed in the middle of a drag would otherwise leave the cursor hidden.
    EndDrag();
    CCReleaseBackground(Thumb);
    Thumb = nullptr;
}

// The margins are taken off both sides: a frame from 10 to 110 with a margin of 5 gives a track
// from 15 to 105. Large margins can make the track's width or height zero or negative.
void CCSlider::OnMoved() {
    TrackRect = {Frame.left + HorizontalMargin, Frame.top + VerticalMargin,
                 Frame.right - HorizontalMargin, Frame.bottom - VerticalMargin};
}

void CCSlider::OnEnabledChanged(bool enabled) {
    // A disabled slider sees no release, so a drag running now ends here.
    if (!enabled)
        EndDrag();
}

uint32_t CCSlider::GetCursor(const CCPoint& point) {
    (void)point;
    return CCCURSOR_SIZE_NS;
}

void CCSlider::OnDoubleClick(const CCPoint& point) {
    // A press on an end area already steps the value, so a double click there must not throw those
    // steps away with a reset.
    if (RectContainsPoint(RightEndArea, point) || RectContainsPoint(LeftEndArea, point))
        return;
    ResetToDefault();
}

bool CCSlider::HandleMessage(CCMsg* message) {
    if (message->Code != CCMSG_PARAMETER_UPDATE)
        return false;
    SetValueFromModel(FromNormalized(message->Value), message->Redraw != 0, true);
    return true;
}

double CCSlider::Fraction() const {
    // Measured from the minimum, so that a range away from 0 keeps the thumb on its track.
    return (static_cast<double>(Value) - Min) / Range;
}

int32_t CCSlider::ThumbWidth() const {
    return Thumb ? Thumb->Width : 0;
}

int32_t CCSlider::ThumbHeight() const {
    return Thumb ? Thumb->Height : 0;
}

int32_t CCSlider::ValueFromPosition(int32_t x) const {
    const int32_t width = TrackRect.Width();
    // This also keeps the division below from meeting a zero width.
    if (width <= 0)
        return Min;
    return static_cast<int32_t>(
        SaturatingTruncate((x - ThumbWidth() / 2) / static_cast<double>(width) * Range));
}

void CCSlider::DrawTrack(CCDrawContext* context) {
    if (Background)
        context->DrawBitmap(Background, {TrackRect.left, TrackRect.top}, {0, 0}, {0, 0});
}

void CCSlider::DrawContent(CCDrawContext* context) {
    DrawTrack(context);
    if (!Thumb)
        return;
    const int32_t h = ThumbHeight();
    // With a track 100 high ending at 200, a thumb 20 high and a value halfway, travel is 45 and
    // the thumb's top lands at 200 - 45 - 10 - 2 = 143. Travel is subtracted from the bottom
    // because screen y grows downwards while the value grows upwards.
    const auto travel = static_cast<int32_t>(Fraction() * (TrackRect.Height() - h / 2));
    const int32_t y = TrackRect.bottom - travel - h / 2 - 2;
    // The stored position is unsigned and 16 bits wide, so a negative y is kept as 0 rather than
    // wrapping. The bitmap is still drawn at the unclamped y.
    ThumbPosition = static_cast<uint16_t>(ClampToRange(y, 0, 0xFFFF));
    context->DrawBitmap(Thumb, {TrackRect.left, y}, {0, 0}, {0, 0});
}

void CCSlider::BeginDrag(const CCMouseMsg* message) {
    SetCapture(true);
    HideCursor(message->ScreenX, message->ScreenY);
    // The anchor is in screen coordinates, as the later cursor calls in ApplyStep and EndDrag use
    // it unchanged.
    DragAnchor = {message->ScreenX, message->ScreenY};
    CursorHidden = 1;
}

// Release, disabling and destruction all end here, whether or not a drag is running. Capture and
// cursor are therefore checked separately, and a second call does nothing more.
void CCSlider::EndDrag() {
    if (Captured)
        SetCapture(false);
    if (CursorHidden) {
        CursorHidden = 0;
        ShowCursorAt(DragAnchor.x, DragAnchor.y);
    }
}

void CCSlider::ApplyStep(int64_t step) {
    // Putting the hidden cursor back after a step keeps it from running into the screen's edge, so
    // a long drag can go on changing the value.
    SetCursorPosition(DragAnchor.x, DragAnchor.y);
    SetValue(Add(Value, step), {.Notify = true, .Redraw = true, .SelfOnly = true});
}

// The return value says whether the code was a wheel or release message, and handled says whether
// the slider used it. Callers must return handled when this returns true; it is left untouched
// when this returns false.
bool CCSlider::HandleWheelOrRelease(CCMouseMsg* message, bool* handled) {
    if (message->Code == CCMSG_MOUSEWHEEL) {
        *handled = RectContainsPoint(Frame, {message->X, message->Y});
        // Only the sign of the wheel amount counts, so 120 and 240 both add 1. The cast to a
        // signed type is what lets a downward turn read as negative.
        if (*handled)
            SetValue(Add(Value, static_cast<int32_t>(message->Param1) > 0 ? 1 : -1),
                     {.Notify = true, .Redraw = true, .SelfOnly = true});
        return true;
    }
    if (message->Code == CCMSG_LBUTTONUP) {
        *handled = Captured != 0;
        // A release without capture belongs to a press made elsewhere, so it is reported as
        // unhandled.
        if (*handled)
            EndDrag();
        return true;
    }
    return false;
}

bool CCSlider::HandleMouse(CCMouseMsg* message) {
    if (!Enabled)
        return false;
    bool handled = false;
    if (HandleWheelOrRelease(message, &handled))
        return handled;
    if (message->Code == CCMSG_LBUTTONDOWN) {
        if (!RectContainsPoint(Frame, {message->X, message->Y}))
            return false;
        BeginDrag(message);
        return true;
    }
    if (message->Code != CCMSG_MOUSEMOVE || !Captured)
        return false;
    CCPoint delta;
    GetMouseDelta(&delta, message);
    // Moving right or up raises the value: 3 right and 4 up (y of -4) gives 7. Right and down by
    // equal amounts cancel out.
    const int64_t d = int64_t{delta.x} - delta.y;
    // The whole range spans the frame's height.
    const int64_t threshold = Frame.Height() / Range;
    // For a frame 100 high and a range of 20 the threshold is 5, so 6 pixels are needed for a
    // step. When the range exceeds the height the threshold is 0 and one pixel is enough.
    if (std::llabs(d) <= threshold)
        return false;
    // The distance beyond the threshold does not matter; one move message changes the value by at
    // most one.
    ApplyStep(d > 0 ? 1 : -1);
    return true;
}

// ---- Horizontal slider ----

CCHorizontalSlider::CCHorizontalSlider(uint32_t id, int32_t left, int32_t top, int32_t right,
                                       int32_t bottom, int32_t horizontalMargin,
                                       int32_t verticalMargin, uint32_t trackId, uint32_t thumbId,
                                       int32_t min, int32_t max, int32_t value,
                                       CCPageObject* listener, uint16_t groupBits)
    : CCSlider(id, left, top, right, bottom, horizontalMargin, verticalMargin, trackId, thumbId,
               min, max, value, listener, groupBits) {
    // The base constructor ran only its own OnMoved, so the end areas and the text box are first
    // set here.
    CCHorizontalSlider::OnMoved();
}

CCHorizontalSlider::~CCHorizontalSlider() = default;

// The offsets widen and heighten the text box at its right and bottom edges; they do not shift it.
// The box follows from the next draw that has a thumb, and after switching off it keeps its last
// place until OnMoved runs.
void CCHorizontalSlider::SetTextFollowsThumb(bool follows, int32_t offsetX, int32_t offsetY) {
    TextFollowsThumb = follows ? 1 : 0;
    TextOffsetX = offsetX;
    TextOffsetY = offsetY;
}

void CCHorizontalSlider::OnMoved() {
    // End areas come from the frame, not the track, so margins do not move them. A frame from 100
    // to 300 has them at 100 to 108 and 292 to 300.
    RightEndArea = {Frame.right - EndAreaWidth, Frame.top, Frame.right, Frame.bottom};
    LeftEndArea = {Frame.left, Frame.top, Frame.left + EndAreaWidth, Frame.bottom};
    CCSlider::OnMoved();
    ValueTextRect = {Frame.right - 34, Frame.bottom - 13, Frame.right, Frame.bottom};
}

uint32_t CCHorizontalSlider::GetCursor(const CCPoint& point) {
    (void)point;
    return CCCURSOR_SIZE_WE;
}

void CCHorizontalSlider::DrawContent(CCDrawContext* context) {
    DrawTrack(context);
    if (!Thumb)
        return;
    const int32_t w = ThumbWidth();
    // Half the thumb's width is taken off so that its middle marks the value. With a track from
    // 100 to 300, a thumb 20 wide and a value halfway, x is 100 + (100 - 10) = 190; at the minimum
    // it is 90, half outside the track.
    const int32_t x =
        TrackRect.left + static_cast<int32_t>(Fraction() * TrackRect.Width() - w / 2.0);
    ThumbX = static_cast<uint16_t>(ClampToRange(x, 0, 0xFFFF));
    // This replaces the corner box set by OnMoved, using the thumb position just worked out.
    if (TextFollowsThumb)
        ValueTextRect = {x, TrackRect.top, x + w + TextOffsetX,
                         TrackRect.top + ThumbHeight() + TextOffsetY};
    context->DrawBitmap(Thumb, {x, TrackRect.top}, {0, 0}, {0, 0});
}

bool CCSlider::HandleHorizontalMouse(CCMouseMsg* message, bool acceptAnchor) {
    if (!Enabled)
        return false;
    bool handled = false;
    if (HandleWheelOrRelease(message, &handled))
        return handled;
    const CCPoint point{message->X, message->Y};
    if (message->Code == CCMSG_LBUTTONDOWN) {
        // The end areas lie inside the frame, so they must be tested before it. A press there
        // steps once and returns without capture, and no drag follows.
        if (RectContainsPoint(RightEndArea, point)) {
            SetValue(Add(Value, 1), {.Notify = true, .Redraw = true, .SelfOnly = true});
            return true;
        }
        if (RectContainsPoint(LeftEndArea, point)) {
            SetValue(Add(Value, -1), {.Notify = true, .Redraw = true, .SelfOnly = true});
            return true;
        }
        if (!RectContainsPoint(Frame, point))
            return false;
        BeginDrag(message);
        return true;
    }
    if (message->Code != CCMSG_MOUSEMOVE || !Captured)
        return false;
    CCPoint delta;
    GetMouseDelta(&delta, message);
    // Putting the cursor back on the anchor can itself produce a move with no distance, which is
    // not a user's movement.
    if (!acceptAnchor && delta.x == 0 && delta.y == 0)
        return false;
    const int32_t dx = delta.x;
    const int32_t dy = -delta.y;
    int64_t step = 0;
    // The longer direction decides, and a tie goes to the vertical one, which also needs more than
    // 4 pixels. With a range of 200, 3 pixels right give 2.0 * 3 = 6. With a range of 50, one
    // pixel gives 0.5, which truncates to no step.
    if (std::abs(dx) > std::abs(dy))
        step = SaturatingTruncate(Range / 100.0 * dx);
    else if (std::abs(dy) > 4)
        step = SaturatingTruncate(Range / 100.0 * dy);
    // Without a step the cursor stays where it is, yet the move still counts as handled.
    if (step != 0)
        ApplyStep(step);
    return true;
}

bool CCHorizontalSlider::HandleMouse(CCMouseMsg* message) {
    return HandleHorizontalMouse(message, false);
}

// ---- Horizontal slider with an overhanging thumb ----

CCHorizontalSlider2::CCHorizontalSlider2(uint32_t id, int32_t left, int32_t top, int32_t right,
                                         int32_t bottom, int32_t horizontalMargin,
                                         int32_t verticalMargin, uint32_t trackId,
                                         uint32_t thumbId, int32_t min, int32_t max,
                                         int32_t value, CCPageObject* listener,
                                         uint16_t groupBits, int16_t overhangX, int16_t overhangY)
    : CCSlider(id, left, top, right, bottom, horizontalMargin, verticalMargin, trackId, thumbId,
               min, max, value, listener, groupBits),
      OverhangX(overhangX), OverhangY(overhangY) {
    // The track takes the whole given rectangle, replacing the inset one from the base
    // constructor. It and the end areas must be fixed before the frame grows below.
    TrackRect = Frame;
    RightEndArea = {TrackRect.right - CCHorizontalSlider::EndAreaWidth, TrackRect.top,
                    TrackRect.right, TrackRect.bottom};
    LeftEndArea = {TrackRect.left, TrackRect.top,
                   TrackRect.left + CCHorizontalSlider::EndAreaWidth, TrackRect.bottom};
    CCRect frame = Frame;
    if (overhangX > 0)
        frame.left -= overhangX;
    // With a track from 100 to 300, a thumb 20 wide and an overhang of 6, the frame becomes 94 to
    // 314. That just holds the thumb at both extremes, where DrawContent puts its left edge at 94
    // and 294.
    frame.right += ThumbWidth() - overhangX;
    if (overhangY > 0)
        frame.top -= overhangY;
    frame.bottom = std::max(frame.bottom, frame.top + ThumbHeight());
    SetRect(frame);
    // The first move is measured from where the slider was made.
    PreviousFrame = Frame;
    ValueTextRect = {Frame.right - 29, Frame.bottom - 13, Frame.right, Frame.bottom};
}

CCHorizontalSlider2::~CCHorizontalSlider2() = default;

// The track and end areas are shifted by the movement of the frame's top-left corner and keep
// their sizes. The base version is not called, as it would derive the track from the enlarged
// frame. PreviousFrame may be updated only after both distances are taken.
void CCHorizontalSlider2::OnMoved() {
    const int32_t dx = Frame.left - PreviousFrame.left;
    const int32_t dy = Frame.top - PreviousFrame.top;
    TrackRect = Shifted(TrackRect, dx, dy);
    RightEndArea = Shifted(RightEndArea, dx, dy);
    LeftEndArea = Shifted(LeftEndArea, dx, dy);
    PreviousFrame = Frame;
    ValueTextRect = {Frame.right - 29, Frame.bottom - 13, Frame.right, Frame.bottom};
}

uint32_t CCHorizontalSlider2::GetCursor(const CCPoint& point) {
    (void)point;
    return CCCURSOR_SIZE_WE;
}

void CCHorizontalSlider2::DrawContent(CCDrawContext* context) {
    DrawTrack(context);
    if (!Thumb)
        return;
    const int32_t x =
        TrackRect.left + static_cast<int32_t>(Fraction() * TrackRect.Width()) - OverhangX;
    // The frame's top was raised by a positive OverhangY, so drawing there lifts the thumb above
    // the track by that amount.
    context->DrawBitmap(Thumb, {x, Frame.top}, {0, 0}, {0, 0});
}

bool CCHorizontalSlider2::HandleMouse(CCMouseMsg* message) {
    return HandleHorizontalMouse(message, true);
}

// ---- Click slider ----

CCClickSlider::CCClickSlider(uint32_t id, int32_t left, int32_t top, int32_t right,
                             int32_t bottom, int32_t horizontalMargin, int32_t verticalMargin,
                             uint32_t trackId, uint32_t thumbId, int32_t min, int32_t max,
                             int32_t value, CCPageObject* listener, uint16_t groupBits)
    : CCSlider(id, left, top, right, bottom, horizontalMargin, verticalMargin, trackId, thumbId,
               min, max, value, listener, groupBits) {}

CCClickSlider::~CCClickSlider() = default;

bool CCClickSlider::HandleMouse(CCMouseMsg* message) {
    if (!Enabled)
        return false;
    bool handled = false;
    if (HandleWheelOrRelease(message, &handled))
        return handled;
    const CCPoint point{message->X, message->Y};
    if (message->Code == CCMSG_LBUTTONDOWN) {
        if (!RectContainsPoint(Frame, point))
            return false;
        // A range wider than the track would give steps of no pixels: one pixel each then.
        const int64_t step = std::max<int64_t>(1, TrackRect.Height() / Range);
        // Adding half a step rounds to the nearest value. With a track 100 high and a range of 10
        // a step is 10 pixels; a click 34 pixels below the top gives (34 + 5) / 10 = 3 steps down,
        // so 7 when Min is 0.
        const int64_t down = (int64_t{point.y} - TrackRect.top + step / 2) / step;
        SetValue(ClampToRange(int64_t{Min} + Range - down, std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<int32_t>::max()),
                 {.Notify = true, .Redraw = true, .SelfOnly = true});
        // The drag starts after the jump, so later moves step on from the clicked value.
        BeginDrag(message);
        return true;
    }
    if (message->Code != CCMSG_MOUSEMOVE || !Captured)
        return false;
    CCPoint delta;
    GetMouseDelta(&delta, message);
    const int64_t pixelsPerStep = std::max<int64_t>(1, Frame.Height() / Range);
    // Down is positive on screen, hence the minus. At 10 pixels per step a move of 25 down gives
    // -2, and the 5 pixels left over are dropped.
    const int64_t step = -(delta.y / pixelsPerStep);
    if (step == 0)
        return false;
    ApplyStep(step);
    return true;
}

// ---- Curved slider ----

CCCurvedSlider::CCCurvedSlider(uint32_t id, int32_t left, int32_t top, int32_t right,
                               int32_t bottom, int32_t horizontalMargin, int32_t verticalMargin,
                               uint32_t trackId, uint32_t thumbId, int32_t min, int32_t max,
                               int32_t value, CCPageObject* listener, uint16_t groupBits,
                               int32_t centreX, int32_t centreY, float radius, int32_t span)
    : CCHorizontalSlider(id, left, top, right, bottom, horizontalMargin, verticalMargin, trackId,
                         thumbId, min, max, value, listener, groupBits),
      CentreX(centreX), CentreY(centreY), Radius(radius), Span(span),
      CentreOffset{centreX - Frame.left, centreY - Frame.top} {
    // The horizontal base constructor has set end areas and its own text box, and this run
    // replaces them.
    CCCurvedSlider::OnMoved();
}

CCCurvedSlider::~CCCurvedSlider() = default;

void CCCurvedSlider::OnMoved() {
    // The horizontal version is bypassed on purpose: it would bring back the end areas, and a
    // press near either side would step instead of starting a drag.
    CCSlider::OnMoved();
    RightEndArea = {};
    LeftEndArea = {};
    CentreX = Frame.left + CentreOffset.x;
    CentreY = Frame.top + CentreOffset.y;
    ValueTextRect = {Frame.right - 64, Frame.bottom - 12, Frame.right - 10, Frame.bottom};
}

CCPoint CCCurvedSlider::ThumbPoint() const {
    // For a span of 270 the angle runs from -225 through -90 at the middle to 45. As screen y
    // grows downwards, -90 is straight up. Span / 2 is an integer division, so an odd span of 271
    // also uses 135.
    const double degrees = Fraction() * Span - (90.0 + Span / 2);
    const double radians = degrees * 0.01745329238474369;
    return {CentreX + static_cast<int32_t>(std::cos(radians) * Radius),
            CentreY + static_cast<int32_t>(std::sin(radians) * Radius)};
}

void CCCurvedSlider::DrawContent(CCDrawContext* context) {
    DrawTrack(context);
    if (!Thumb)
        return;
    // The arc is the path of the thumb's corner, so centre and radius must be chosen with the
    // bitmap's size in mind.
    context->DrawBitmap(Thumb, ThumbPoint(), {0, 0}, {0, 0});
}
