/*
 * Shows a value as lit elements, either a bar of child indicators or a row of LED bitmaps. The bar
 * turns its value into a lit count and, in SetValueEx and AddSegment, messages only the segments
 * whose state changes; LitCount remembers what they show. The LED row keeps no such state and
 * reads the bits of its value at each draw.
 */
#include "framework/controls/CCBargraph.h"

#include <algorithm>

#include "framework/CCBitmap.h"
#include "framework/CCDrawAdapter.h"
#include "framework/CCDrawContext.h"
#include "framework/controls/CCIndicator.h"

CCBargraph::CCBargraph(uint32_t id, const CCRect& rect, uint32_t backgroundId, int32_t min,
                       int32_t max, int32_t value, CCPageObject* listener, uint16_t groupBits)
    : CControl(id, rect, min, max, value, listener, groupBits) {
    if (backgroundId != 0) {
        CCReleaseBackground(Background);
        Background = CCCachedBitmap(backgroundId);
    }
}

CCBargraph::~CCBargraph() = default;

bool CCBargraph::AddSegment(const CCRect& rect, uint32_t stripId, bool bitmapFlag) {
    if (SegmentCount == UINT8_MAX)
        return false;
    auto* segment = new CCIndicator(CCID_NONE, rect.left, rect.top, rect.right, rect.bottom,
                                    stripId, 0, bitmapFlag, nullptr, 0);
    AddChild(segment);
    ++SegmentCount;
    // More segments than values would give each segment nothing: every segment then stands
    // for one value.
    const int64_t values = int64_t{Max} - Min + 1;
    // A range of 0 to 127 with 10 segments gives 128 / 10 = 12 values each, so a value of 60
    // lights 5.
    ValuePerSegment = static_cast<int32_t>(std::max<int64_t>(1, values / SegmentCount));
    // The new segment starts dark; it is lit at once when the value already reaches it.
    UpdateSegments();
    return true;
}

void CCBargraph::UpdateSegments() {
    if (SegmentCount == 0)
        return;
    // Counted from the minimum, so that a range below 0 lights no negative segment.
    const int64_t lit64 = (int64_t{Value} - Min) / ValuePerSegment;
    // The rounded-down share can yield more than there are segments: 128 values over 50 segments
    // give 2 each, and 127 / 2 = 63 is cut to 50.
    const auto lit = static_cast<int32_t>(std::clamp<int64_t>(lit64, 0, SegmentCount));
    if (lit == LitCount)
        return;
    const int32_t from = std::min(lit, LitCount);
    const int32_t to = std::max(lit, LitCount);
    // One message serves the whole changed stretch. Going from 3 lit to 5 sends 1.0 to indexes 3
    // and 4; going back sends them 0.0.
    CCMsg message(CCMSG_PARAMETER_UPDATE, static_cast<uint32_t>(ControlId), lit > LitCount ? 1.0f : 0.0f,
                  true);
    int32_t index = 0;
    for (CCPageObject* child = FirstChild; child && index < to; child = child->NextSibling) {
        // Children of other types are passed over without being counted, so the index stays that
        // of the segment.
        auto* segment = dynamic_cast<CCIndicator*>(child);
        if (!segment)
            continue;
        if (index >= from)
            segment->HandleMessage(&message);
        ++index;
    }
    LitCount = lit;
}

void CCBargraph::SetValueEx(int32_t value, ValueChange change, bool force) {
    CControl::SetValueEx(value, change, force);
    // Must follow the base call, because the lit count is worked out from Value.
    UpdateSegments();
}

bool CCBargraph::HandleMessage(CCMsg* message) {
    if (message->Code != CCMSG_PARAMETER_UPDATE)
        return false;
    SetValueFromModel(FromNormalized(message->Value), message->Redraw != 0, false);
    return true;
}

bool CCBargraph::HandleMouse(CCMouseMsg* message) {
    (void)message;
    return false;
}

void CCBargraph::DrawContent(CCDrawContext* context) {
    if (!IsShown() || !Background)
        return;
    context->DrawBitmap(Background, {Frame.left, Frame.top}, {0, 0}, {0, 0});
}

// ---- LED row ----

CCLedArray::CCLedArray(uint32_t id, const CCRect& rect, const uint32_t* ledIds, uint16_t ledCount,
                       uint16_t step, CCPageObject* listener, uint16_t groupBits)
    : CControl(id, rect, 0, 0, 0, listener, groupBits),
      LedCount(ledIds ? std::min(ledCount, MaxLeds) : uint16_t{0}), Step(step) {
    // Set here because the base is constructed before LedCount is known. Three LEDs give 0 to 7;
    // 31 give 2147483647, the largest int32_t.
    SetRange(0, static_cast<int32_t>((uint32_t{1} << LedCount) - 1));
    for (uint16_t i = 0; i < LedCount; ++i)
        Leds.push_back(ledIds[i] != 0 ? CCCachedBitmap(ledIds[i]) : nullptr);
}

CCLedArray::~CCLedArray() {
    for (CCBitmap* led : Leds)
        CCReleaseBackground(led);
    Leds.clear();
}

bool CCLedArray::HandleMessage(CCMsg* message) {
    if (message->Code != CCMSG_PARAMETER_UPDATE)
        return false;
    // The value is a bit pattern, so it is taken as a whole number from Param2 and not from the
    // normalized Value.
    SetValueFromModel(static_cast<int32_t>(message->Param2), message->Redraw != 0, false);
    return true;
}

void CCLedArray::DrawContent(CCDrawContext* context) {
    if (!IsShown())
        return;
    int32_t x = Frame.left;
    const auto bits = static_cast<uint32_t>(Value);
    for (uint16_t i = 0; i < LedCount; ++i) {
        // A LED without a bitmap takes no room, while an unlit one does. With a step of 10 and
        // value 5, three LEDs draw the first at the left edge and the third 20 further right.
        if (!Leds[i])
            continue;
        if (bits & (uint32_t{1} << i))
            context->DrawBitmap(Leds[i], {x, Frame.top}, {0, 0}, {0, 0});
        x += Step;
    }
}
