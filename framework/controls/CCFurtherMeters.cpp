/*
 * Draws level meters from cached bitmaps: a bar that fills from the far end, a bar with a lamp
 * that stays lit after an overshoot, and a line of LEDs that fade in one after another. The bar
 * meters turn their value into a pixel length with Reach and share DrawStandingBar for the upright
 * layout. In the clip meter HandleMessage sets the lamp, DrawContent shows it and a mouse press
 * and release puts it out. The LED meter works its brightnesses out anew at each draw, and the
 * draw itself moves the peak LED's fade forward.
 */
#include "framework/controls/CC3LEDMeter.h"
#include "framework/controls/CCMeterWithClip.h"
#include "framework/controls/CCReverseMeter.h"

#include <algorithm>

#include "framework/CCBitmap.h"
#include "framework/CCBitmapCache.h"
#include "framework/CCDrawAdapter.h"
#include "framework/CCDrawContext.h"
#include "platform/Clock.h"

namespace {

// Id 0 stands for no picture and gives null, as does a missing cache, so users of the result test
// it before drawing or measuring.
CCBitmap* Bitmap(uint32_t id) {
    CCBitmapCache* cache = GetBitmapCache();
    return id != 0 && cache ? cache->GetBitmap(id, false) : nullptr;
}

// The share of the range that the value reaches, in pixels of a length, 0 up to the length.
int32_t Reach(int32_t value, int32_t min, int32_t range, int32_t length) {
    // The product is formed in 64 bits, since a length times a wide value span can pass 32. With
    // length 200, min -10, range 20 and value 5 it is 200 * 15 / 20 = 150. A value below the
    // minimum comes out negative and is held to 0. The range must not be 0.
    const int64_t n = int64_t{length} * (int64_t{value} - min) / range;
    return static_cast<int32_t>(std::clamp<int64_t>(n, 0, length));
}

// A vertical bar standing on the bottom edge as high as it reaches, each pixel of the bar in its
// place; a full bar shows it all.
void DrawStandingBar(CCDrawContext* context, const CCBitmap* bar, const CCRect& frame,
                     int32_t width, int32_t height, int32_t reach) {
    // A reach of 0 has to be stopped here, because a size of 0 asks the drawing call for the whole
    // bitmap. With height 100 and reach 30, the rows from 70 down are drawn 70 pixels below the
    // frame's top.
    if (reach > 0)
        context->DrawBitmap(bar, {frame.left, frame.top + height - reach}, {0, height - reach},
                            {width, reach});
}

} // namespace

// ---- Reverse meter ----

CCReverseMeter::CCReverseMeter(uint32_t id, int32_t left, int32_t top, int32_t right,
                               int32_t bottom, uint32_t backgroundId, uint32_t barId, int32_t min,
                               int32_t max, int32_t value, CCPageObject* listener,
                               uint16_t groupBits)
    : CCMeter(id, CCRect{left, top, right, bottom}, backgroundId, barId, min, max, value, listener,
              groupBits) {}

CCReverseMeter::~CCReverseMeter() = default;

void CCReverseMeter::DrawContent(CCDrawContext* context) {
    if (!Enabled)
        return;
    // The size {0, 0} asks for the whole bitmap.
    if (Background)
        context->DrawBitmap(Background, {Frame.left, Frame.top}, {0, 0}, {0, 0});
    int32_t width = 0, height = 0;
    if (!VisibleBarSize(Frame, Bar, width, height))
        return;
    if (Horizontal) {
        // The bar keeps its right end in view: with width 120 and n 30, the columns from 90 on are
        // drawn 90 pixels right of the frame's left edge. Source and target shift by the same
        // amount, so the picture stays still while more of it is uncovered.
        const int32_t n = Reach(Value, Min, Range, width);
        if (n > 0)
            context->DrawBitmap(Bar, {Frame.left + width - n, Frame.top}, {width - n, 0},
                                {n, height});
        return;
    }
    DrawStandingBar(context, Bar, Frame, width, height, Reach(Value, Min, Range, height));
}

// ---- Meter with clip indicator ----

CCMeterWithClip::CCMeterWithClip(uint32_t id, int32_t left, int32_t top, int32_t right,
                                 int32_t bottom, int32_t clipLeft, int32_t clipTop,
                                 int32_t clipRight, int32_t clipBottom, uint32_t barId,
                                 uint32_t clipId, int32_t min, int32_t max, int32_t value,
                                 CCPageObject* listener, uint16_t groupBits)
    : CControl(id, {left, top, right, bottom}, min, max, value, listener, groupBits),
      ClipBitmap(Bitmap(clipId)), Bar(Bitmap(barId)), Horizontal(right - left > bottom - top),
      ClipRect{clipLeft, clipTop, clipRight, clipBottom}, PlacedAt{left, top} {
    // The meter starts at 0 whatever value the caller passed to the base.
    Value = 0;
    // Worked out once, from the narrower of bitmap and frame. The horizontal drawing scales the
    // value to this number.
    BarWidth = Bar ? std::min(Bar->Width, Frame.Width()) : Frame.Width();
}

CCMeterWithClip::~CCMeterWithClip() {
    CCReleaseBackground(ClipBitmap);
    CCReleaseBackground(Bar);
}

void CCMeterWithClip::OnMoved() {
    // The clip rectangle moves as far as the meter did since it was last placed, however often
    // the meter is told that it moved.
    const int32_t dx = Frame.left - PlacedAt.x;
    const int32_t dy = Frame.top - PlacedAt.y;
    ClipRect = {ClipRect.left + dx, ClipRect.top + dy, ClipRect.right + dx, ClipRect.bottom + dy};
    // Has to follow the shift above: with the old position still stored, a second call would add
    // the same distance again.
    PlacedAt = {Frame.left, Frame.top};
}

bool CCMeterWithClip::HandleMessage(CCMsg* message) {
    if (!Enabled || message->Code != CCMSG_PARAMETER_UPDATE)
        return false;
    int32_t value = static_cast<int32_t>(message->Param2);
    // Only a value strictly above the maximum sets the lamp. With Max 100, a 101 lights it and is
    // stored as 100, while 100 itself does not. Later, lower values leave the lamp on; the mouse
    // release puts it out.
    if (value > Max) {
        Clipped = 1;
        value = Max;
    }
    SetValue(value, {.Redraw = message->Redraw != 0});
    return true;
}

bool CCMeterWithClip::HandleMouse(CCMouseMsg* message) {
    if (!Enabled)
        return false;
    if (message->Code == CCMSG_LBUTTONDOWN && RectContainsPoint(ClipRect, {message->X, message->Y})) {
        SetCapture(true);
        return true;
    }
    // The release is not tested against the clip rectangle: after a press inside it, letting go
    // elsewhere resets the lamp too. A redraw is asked for only if the lamp was lit.
    if (message->Code == CCMSG_LBUTTONUP && Captured) {
        SetCapture(false);
        if (Clipped) {
            Clipped = 0;
            Invalidate(false);
        }
        return true;
    }
    return false;
}

void CCMeterWithClip::DrawContent(CCDrawContext* context) {
    if (!Enabled)
        return;
    if (Clipped && ClipBitmap)
        context->DrawBitmap(ClipBitmap, {ClipRect.left, ClipRect.top}, {0, 0}, {0, 0});
    int32_t width = 0, height = 0;
    if (!VisibleBarSize(Frame, Bar, width, height))
        return;
    if (Horizontal) {
        // Scaled to BarWidth, not to the width just measured; the vertical layout below uses the
        // measured height.
        const int32_t n = Reach(Value, Min, Range, BarWidth);
        if (n > 0)
            context->DrawBitmap(Bar, {Frame.left, Frame.top}, {0, 0}, {n, height});
        return;
    }
    DrawStandingBar(context, Bar, Frame, width, height, Reach(Value, Min, Range, height));
}

// ---- Three LEDs and a peak ----

CC3LEDMeter::CC3LEDMeter(uint32_t id, int32_t x, int32_t y, const uint32_t* bitmapIds,
                         int32_t max, CCPageObject* listener, uint16_t groupBits)
    : CControl(id, {x, y, x, y}, 0, std::max(max, SmallestMax), 0, listener, groupBits),
      PeakTime(platform::NowMs()) {
    // A null id array leaves each bitmap null, and drawing then skips them.
    for (size_t i = 0; bitmapIds && i < Bitmaps.size(); ++i)
        Bitmaps[i] = Bitmap(bitmapIds[i]);
    // Max is at least 3, which keeps 0 < low < high < Max, and so each divisor in Brightnesses
    // above 0. Max 3 gives 1 and 2, Max 100 gives 33 and 66.
    LowThreshold = Max / 3;
    HighThreshold = Max * 2 / 3;
    if (const CCBitmap* background = Bitmaps[LedBackground]) {
        SetRect({x, y, x + background->Width, y + background->Height});
        Vertical = background->Height > background->Width ? 1 : 0;
        // Four LEDs share the longer side: a background of 20 by 80 is vertical with segments of
        // 20. Without a background the segment stays 0 and the LEDs all land on the same corner.
        Segment = (Vertical ? background->Height : background->Width) / 4;
    }
}

CC3LEDMeter::~CC3LEDMeter() {
    for (CCBitmap*& bitmap : Bitmaps) {
        CCReleaseBackground(bitmap);
        bitmap = nullptr;
    }
}

// Each LED fades in across its own third while those below stay full. With Max 100 and value 50,
// the low LED has 255, the middle one 255 * (50 - 33) / (66 - 33) = 131 and the high one 0. A
// negative value counts as 0.
std::array<uint8_t, 3> CC3LEDMeter::Brightnesses() const {
    const int64_t v = std::max(Value, 0);
    const int64_t low = LowThreshold, high = HighThreshold, max = Max;
    const int64_t toLow = std::min(v, low);
    const int64_t toHigh = std::min(v, high);
    const int64_t toMax = std::min(v, max);
    std::array<uint8_t, 3> b{};
    b[0] = static_cast<uint8_t>(255 * toLow / low);
    b[1] = toHigh <= low ? 0 : static_cast<uint8_t>(255 * (toHigh - low) / (high - low));
    b[2] = toMax <= high ? 0 : static_cast<uint8_t>(255 * (toMax - high) / (max - high));
    return b;
}

uint8_t CC3LEDMeter::UpdatePeak() {
    const uint32_t now = platform::NowMs();
    // Taking the flag restarts the hold at full brightness, even in the middle of a fade.
    if (Overload) {
        Overload = 0;
        PeakBrightness = 255;
        PeakTime = now;
        return PeakBrightness;
    }
    // A dark LED stays dark until the next overload. Without this return, an elapsed time that has
    // wrapped round into the fade span would light it again.
    if (PeakBrightness == 0)
        return 0;
    const int64_t elapsed = static_cast<uint32_t>(now - PeakTime); // the clock wraps
    // Full up to 1000 ms, then down to 0 over 2000 ms: at 2000 ms the result is 255 - 127 = 128.
    // The clamp keeps the result within a byte.
    if (elapsed > PeakOffMs)
        PeakBrightness = 0;
    else if (elapsed > PeakHoldMs)
        PeakBrightness = static_cast<uint8_t>(
            std::clamp<int64_t>(255 + (int64_t{PeakHoldMs} - elapsed) * 255 / 2000, 0, 255));
    return PeakBrightness;
}

void CC3LEDMeter::DrawContent(CCDrawContext* context) {
    if (!IsShown())
        return;
    if (const CCBitmap* background = Bitmaps[LedBackground])
        context->DrawBitmap(background, {Frame.left, Frame.top}, {0, 0}, {0, 0});
    const std::array<uint8_t, 3> lit = Brightnesses();
    // Called once per draw, since the call consumes the overload flag. The fade is seen only as
    // often as the meter is redrawn.
    const uint8_t peak = UpdatePeak();
    const uint8_t brightness[4] = {lit[0], lit[1], lit[2], peak};
    // Kept so that each LED scales the caller's alpha and not the one left by the LED before.
    // Alpha 200 with brightness 128 draws at 100.
    const uint8_t alpha = context->Alpha;
    for (int32_t i = 0; i < 4; ++i) {
        const CCBitmap* led = Bitmaps[LedLow + i];
        if (!led || brightness[i] == 0)
            continue;
        // Upright, the order runs from the bottom: with segments of 20 the low LED sits 60 below
        // the top and the peak LED at the top.
        const CCPoint at = Vertical ? CCPoint{Frame.left, Frame.top + (3 - i) * Segment}
                                    : CCPoint{Frame.left + i * Segment, Frame.top};
        context->Alpha = static_cast<uint8_t>(alpha * brightness[i] / 255);
        context->DrawBitmap(led, at, {0, 0}, {0, 0});
        context->Alpha = alpha;
    }
}
