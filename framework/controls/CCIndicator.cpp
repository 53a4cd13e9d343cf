/*
 * Shows a value as a picture, either one frame of an image strip or a bar bitmap cut to length.
 * The indicator borrows its strip from the bitmap cache, takes its range from the number of
 * frames, and gives the strip back when destroyed. A parameter message carries a normalized value,
 * which is converted over that range, so the range has to be set from the strip first. The
 * progress bar works its visible width out at each draw.
 */
#include "framework/controls/CCIndicator.h"

#include <algorithm>

#include "framework/CCBitmapCache.h"
#include "framework/CCDrawAdapter.h"
#include "framework/CCDrawContext.h"
#include "framework/CCImageStrip.h"

CCIndicator::CCIndicator() = default;

CCIndicator::CCIndicator(uint32_t id, const CCPoint& topLeft, uint32_t stripId, uint16_t frameCount,
                         int32_t value, bool bitmapFlag, CCPageObject* listener, uint16_t groupBits)
    : CControl(id, {topLeft.x, topLeft.y, topLeft.x, topLeft.y}, 0, 1, value, listener, groupBits) {
    CCBitmapCache* cache = GetBitmapCache();
    if (stripId != 0 && cache)
        Strip = cache->GetImageStripByCount(stripId, bitmapFlag, frameCount);
    // The control starts as an empty rectangle at the point and takes the size of one frame.
    // Without a strip it stays empty.
    if (Strip)
        SetRect({topLeft.x, topLeft.y, topLeft.x + Strip->FrameWidth, topLeft.y + Strip->Height});
    RangeFromStrip();
}

CCIndicator::CCIndicator(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                         uint32_t stripId, int32_t value, bool bitmapFlag, CCPageObject* listener,
                         uint16_t groupBits)
    : CControl(id, {left, top, right, bottom}, 0, 1, value, listener, groupBits) {
    CCBitmapCache* cache = GetBitmapCache();
    const int32_t width = right - left;
    // The cache takes the frame width as 16 bits. A wider rectangle gets no strip, where a plain
    // cast would turn 65546 into 10.
    if (stripId != 0 && cache && width > 0 && width <= 0xFFFF)
        Strip = cache->GetImageStrip(stripId, static_cast<uint16_t>(width), bitmapFlag);
    RangeFromStrip();
}

CCIndicator::~CCIndicator() {
    // The cache is fetched again and tested, as it may be absent by now; the strip is then just
    // forgotten.
    if (Strip)
        if (CCBitmapCache* cache = GetBitmapCache())
            cache->Release(Strip);
    Strip = nullptr;
}

void CCIndicator::RangeFromStrip() {
    // Eight frames give the range 0 to 7, which makes the value the frame number itself. Without a
    // strip, or with an empty one, the constructor's range of 0 to 1 stays.
    if (Strip && Strip->FrameCount > 0)
        SetRange(0, Strip->FrameCount - 1);
}

bool CCIndicator::HandleMessage(CCMsg* message) {
    if (message->Code != CCMSG_PARAMETER_UPDATE)
        return false;
    SetValueFromModel(FromNormalized(message->Value), message->Redraw != 0, message->SelfOnly != 0);
    return true;
}

bool CCIndicator::HandleMouse(CCMouseMsg* message) {
    (void)message;
    return false;
}

void CCIndicator::DrawContent(CCDrawContext* context) {
    if (!IsShown() || !Strip)
        return;
    // A frame number below the first frame shows the first (the strip clamps the top end).
    const int32_t frame = std::clamp<int32_t>(Value, 0, 0xFFFF);
    // The clamp has to come before this cast: 65537 would otherwise wrap round to frame 1.
    context->DrawImageStripFrame(Strip, {Frame.left, Frame.top}, static_cast<uint16_t>(frame));
}

// ---- Progress bar ----

CCSimpleProgress::CCSimpleProgress(uint32_t id, const CCPoint& topLeft, uint32_t backgroundId,
                                   uint32_t barId, int32_t min, int32_t max, CCPageObject* listener,
                                   uint16_t groupBits)
    : CControl(id, {topLeft.x, topLeft.y, topLeft.x, topLeft.y}, min, max, 0, listener, groupBits) {
    if (barId != 0)
        Bar = CCCachedBitmap(barId);
    if (backgroundId != 0) {
        CCReleaseBackground(Background);
        Background = CCCachedBitmap(backgroundId);
    }
    // The background sets the control's size, and the bar does so only when there is no
    // background.
    const CCBitmap* size = Background ? Background : Bar;
    if (size)
        SetRect({topLeft.x, topLeft.y, topLeft.x + size->Width, topLeft.y + size->Height});
}

CCSimpleProgress::CCSimpleProgress(uint32_t id, const CCRect& rect, uint32_t barId, int32_t min,
                                   int32_t max, CCPageObject* listener, uint16_t groupBits)
    : CControl(id, rect, min, max, 0, listener, groupBits) {
    if (barId != 0)
        Bar = CCCachedBitmap(barId);
}

CCSimpleProgress::~CCSimpleProgress() {
    CCReleaseBackground(Bar);
    Bar = nullptr;
}

int32_t CCSimpleProgress::BarWidth() const {
    if (!Bar)
        return 0;
    // Measured from the minimum and held to the bitmap, so that a range that does not start at
    // 0 neither reads past the bar nor leaves it short.
    const int64_t done = int64_t{Value} - Min;
    // With a bar 200 wide, minimum -50, range 100 and value 0, this is 200 * 50 / 100 = 100. The
    // 64-bit product keeps a wide bar and a large value from overflowing.
    const int64_t width = int64_t{Bar->Width} * done / Range;
    return static_cast<int32_t>(std::clamp<int64_t>(width, 0, Bar->Width));
}

void CCSimpleProgress::DrawContent(CCDrawContext* context) {
    if (Background)
        context->DrawBitmap(Background, {Frame.left, Frame.top}, {0, 0}, {0, 0});
    const int32_t width = BarWidth();
    // A width of 0 would mean the whole bitmap to the drawing call: nothing is drawn instead.
    if (!Bar || width <= 0)
        return;
    CCPoint offset{0, 0};
    // Centres the whole bar bitmap, not the part shown, so the left end stays put as the bar
    // grows. A background of 110 by 20 and a bar of 100 by 10 give the offset 5, 5.
    if (Background)
        offset = {(Background->Width - Bar->Width) / 2, (Background->Height - Bar->Height) / 2};
    context->DrawBitmap(Bar, {Frame.left + offset.x, Frame.top + offset.y}, {0, 0},
                        {width, Bar->Height});
}
