#include "framework/controls/CCMeter.h"

#include <algorithm>

#include "framework/CCBitmap.h"
#include "framework/CCBitmapCache.h"
#include "framework/CCDrawAdapter.h"
#include "framework/CCDrawContext.h"
#include "model/PARAMETER_MANAGER.h"

namespace {

// Which form of a parameter update holds the value. An integer parameter's update carries its
// number in Param2 and no float; a bound parameter of any other kind carries its value as the
// float, also when that is 0 or below. An update for no parameter is read as the message says:
// a positive float, else the integer.
bool TakesIntegerForm(PARAMETER_MANAGER* parameters, int32_t id, float value) {
    if (parameters && parameters->GetParameter(id))
        return parameters->IsIntParam(id);
    return !(value > 0.0f);
}

} // namespace

CCMeter::CCMeter(uint32_t id, const CCPoint& topLeft, uint32_t backgroundId, uint32_t barId,
                 int32_t min, int32_t max, int32_t value, uint8_t horizontal,
                 CCPageObject* listener, uint16_t groupBits)
    : CControl(id, {topLeft.x, topLeft.y, topLeft.x, topLeft.y}, min, max, value, listener,
               groupBits),
      Horizontal(horizontal) {
    TakeBitmaps(backgroundId, barId);
    if (const CCBitmap* sizer = Background ? Background : Bar)
        SetRect({topLeft.x, topLeft.y, topLeft.x + sizer->Width, topLeft.y + sizer->Height});
}

CCMeter::CCMeter(uint32_t id, const CCRect& rect, uint32_t backgroundId, uint32_t barId,
                 int32_t min, int32_t max, int32_t value, CCPageObject* listener,
                 uint16_t groupBits)
    : CControl(id, rect, min, max, value, listener, groupBits) {
    TakeBitmaps(backgroundId, barId);
    Horizontal = Frame.Width() > Frame.Height() ? 1 : 0;
}

CCMeter::~CCMeter() {
    if (Bar)
        if (CCBitmapCache* cache = GetBitmapCache())
            cache->Release(Bar);
    Bar = nullptr;
}

void CCMeter::TakeBitmaps(uint32_t backgroundId, uint32_t barId) {
    CCBitmapCache* cache = GetBitmapCache();
    if (!cache)
        return;
    if (backgroundId != 0) {
        CCBitmap* background = cache->GetBitmap(backgroundId, true);
        CCReleaseBackground(Background);
        Background = background;
    }
    if (barId != 0)
        Bar = cache->GetBitmap(barId, false);
}

bool CCMeter::HandleMessage(CCMsg* message) {
    if (!Enabled || message->Code != CCMSG_PARAMETER_UPDATE)
        return false;
    // The process object sends a parameter's stored value as the float; only an integer
    // parameter's update carries its number in Param2 instead.
    const int32_t value = TakesIntegerForm(GetParameterManager(), ControlId, message->Value)
                              ? static_cast<int32_t>(message->Param2)
                              : FromNormalized(message->Value);
    SetValueFromModel(value, message->Redraw != 0, false);
    return true;
}

bool VisibleBarSize(const CCRect& frame, const CCBitmap* bar, int32_t& width, int32_t& height) {
    if (!bar)
        return false;
    width = std::min(frame.Width(), bar->Width);
    height = std::min(frame.Height(), bar->Height);
    return width > 0 && height > 0;
}

void CCMeter::DrawContent(CCDrawContext* context) {
    if (!Enabled)
        return;
    if (Background)
        context->DrawBitmap(Background, {Frame.left, Frame.top}, {0, 0}, {0, 0});
    int32_t barWidth = 0, barHeight = 0;
    if (Max == Min || !VisibleBarSize(Frame, Bar, barWidth, barHeight))
        return;
    const int32_t left = Frame.left;
    const int32_t top = Frame.top;
    const int64_t width = barWidth;
    const int64_t height = barHeight;
    const int64_t span = int64_t{Max} - Min;
    const int64_t level = int64_t{Value} - Min;
    if (Horizontal) {
        int64_t n = level * width / span;
        if (n >= width)
            n = width - 1;
        if (n <= 0)
            return;
        const auto columns = static_cast<int32_t>(n);
        const auto rows = static_cast<int32_t>(height);
        if (Style == 0)
            context->DrawBitmap(Bar, {left, top}, {0, 0}, {columns, rows});
        else if (Style == 1)
            context->DrawBitmap(Bar, {left + static_cast<int32_t>(width) - columns, top}, {0, 0},
                                {columns, rows});
        return;
    }
    const int64_t k = height * level / span;
    const int64_t t = height - k;
    if (t < 0 || t >= height)
        return;
    const auto empty = static_cast<int32_t>(t);
    const auto shown = static_cast<int32_t>(k);
    const auto columns = static_cast<int32_t>(width);
    switch (Style) {
    case 0: // revealed from the bottom up, each pixel in place
        context->DrawBitmap(Bar, {left, top + empty}, {0, empty}, {columns, shown});
        break;
    case 1: // revealed from the top down
        context->DrawBitmap(Bar, {left, top}, {0, 0}, {columns, shown});
        break;
    case 2: // the image's top slides up from the bottom
        context->DrawBitmap(Bar, {left, top + empty}, {0, 0}, {columns, shown});
        break;
    case 3: // the image's bottom slides down from the top
        context->DrawBitmap(Bar, {left, top}, {0, empty}, {columns, shown});
        break;
    default:
        break;
    }
}
