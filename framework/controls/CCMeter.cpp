#include "framework/controls/CCMeter.h"

#include <algorithm>

#include "framework/CCBitmap.h"
#include "framework/CCBitmapCache.h"
#include "framework/CCDrawAdapter.h"
#include "framework/CCDrawContext.h"
#include "framework/CCPageManager.h"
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

bool CCMeter::BarPlacement(int32_t value, CCRect& target, CCPoint& source) const {
    int32_t barWidth = 0, barHeight = 0;
    if (Max == Min || !VisibleBarSize(Frame, Bar, barWidth, barHeight))
        return false;
    const int32_t left = Frame.left;
    const int32_t top = Frame.top;
    const int64_t width = barWidth;
    const int64_t height = barHeight;
    const int64_t span = int64_t{Max} - Min;
    const int64_t level = int64_t{value} - Min;
    if (Horizontal) {
        int64_t n = level * width / span;
        if (n >= width)
            n = width - 1;
        if (n <= 0 || (Style != 0 && Style != 1))
            return false;
        const auto columns = static_cast<int32_t>(n);
        const int32_t x = Style == 0 ? left : left + static_cast<int32_t>(width) - columns;
        target = {x, top, x + columns, top + static_cast<int32_t>(height)};
        source = {0, 0};
        return true;
    }
    const int64_t k = height * level / span;
    const int64_t t = height - k;
    if (t < 0 || t >= height || Style < 0 || Style > 3)
        return false;
    const auto empty = static_cast<int32_t>(t);
    const auto shown = static_cast<int32_t>(k);
    const auto columns = static_cast<int32_t>(width);
    // 0: revealed from the bottom up, each pixel in place; 1: revealed from the top down;
    // 2: the image's top slides up from the bottom; 3: its bottom slides down from the top.
    const int32_t y = Style == 0 || Style == 2 ? top + empty : top;
    target = {left, y, left + columns, y + shown};
    source = {0, Style == 0 || Style == 3 ? empty : 0};
    return true;
}

namespace {

// The smallest rectangle that holds every point of one interval but not of the other: the two
// intervals share one end when a bar is revealed in place.
void IntervalDifference(int32_t a0, int32_t a1, int32_t b0, int32_t b1, int32_t& from,
                        int32_t& to) {
    if (a0 == b0) {
        from = std::min(a1, b1);
        to = std::max(a1, b1);
    } else if (a1 == b1) {
        from = std::min(a0, b0);
        to = std::max(a0, b0);
    } else {
        from = std::min(a0, b0);
        to = std::max(a1, b1);
    }
}

} // namespace

CCRect CCMeter::ChangedArea(int32_t from, int32_t to) const {
    CCRect a, b;
    CCPoint sourceA, sourceB;
    const bool hasA = BarPlacement(from, a, sourceA);
    const bool hasB = BarPlacement(to, b, sourceB);
    if (!hasA && !hasB)
        return {};
    if (!hasA)
        return b;
    if (!hasB)
        return a;
    if (a == b && sourceA == sourceB)
        return {};
    // A bar revealed in place keeps every lit pixel where it was; a sliding image (from the
    // right, or styles 2 and 3 standing) moves them all, so both bars' whole areas change.
    const bool inPlace = Horizontal ? Style == 0 : Style == 0 || Style == 1;
    CCRect changed = a;
    RectUnion(changed, b);
    if (!inPlace)
        return changed;
    if (Horizontal)
        IntervalDifference(a.left, a.right, b.left, b.right, changed.left, changed.right);
    else
        IntervalDifference(a.top, a.bottom, b.top, b.bottom, changed.top, changed.bottom);
    return changed;
}

void CCMeter::InvalidateValue(bool selfOnly) {
    CCPageManager* manager = GetManager();
    // The band is only worth drawing alone when the buffer is known to show the rest of the
    // meter at the level it had, and nothing else the control draws depends on the value.
    if (selfOnly || !ShownKnown || !manager || ShownContext != manager->Context ||
        (ShowValueText && !ValueText.empty())) {
        CControl::InvalidateValue(selfOnly);
        return;
    }
    InvalidateArea(ChangedArea(ShownValue, Value));
}

void CCMeter::NoteDrawn(CCDrawContext* context) {
    // What of the meter can reach the buffer at all: its frame within its ancestors'.
    CCDrawAdapter draw(context);
    CCRect reach = RectIntersect(Frame, draw.Bounds());
    for (const CCPageObject* up = Parent; up && !reach.IsEmpty(); up = up->Parent)
        reach = RectIntersect(reach, up->Frame);
    const CCRect clip = draw.GetClip();
    auto covers = [&clip](const CCRect& area) {
        return area.IsEmpty() || (clip.left <= area.left && clip.top <= area.top &&
                                  clip.right >= area.right && clip.bottom >= area.bottom);
    };
    if (context != ShownContext)
        ShownKnown = 0;
    // Drawn whole, or over every pixel that differs from the level shown before: the meter
    // now shows this value everywhere.
    if (covers(reach) ||
        (ShownKnown && covers(RectIntersect(reach, ChangedArea(ShownValue, Value))))) {
        ShownContext = context;
        ShownValue = Value;
        ShownKnown = Enabled;
    } else if (!Enabled || Value != ShownValue) {
        ShownKnown = 0;
    }
}

void CCMeter::DrawContent(CCDrawContext* context) {
    NoteDrawn(context);
    if (!Enabled)
        return;
    if (Background)
        context->DrawBitmap(Background, {Frame.left, Frame.top}, {0, 0}, {0, 0});
    CCRect target;
    CCPoint source;
    if (BarPlacement(Value, target, source))
        context->DrawBitmap(Bar, {target.left, target.top}, source,
                            {target.Width(), target.Height()});
}
