#pragma once

#include <cstdint>
#include <vector>

#include "framework/controls/CControl.h"

class CCBitmap;

// A bar of indicator segments over a background: as many segments show their last frame as the
// value reaches, counted from the first segment added.
class CCBargraph : public CControl {
public:
    uint8_t SegmentCount = 0;
    int32_t LitCount = 0;
    int32_t ValuePerSegment = 1;

    CCBargraph(uint32_t id, const CCRect& rect, uint32_t backgroundId, int32_t min, int32_t max,
               int32_t value, CCPageObject* listener, uint16_t groupBits);
    ~CCBargraph() override;

    // The rectangle is relative to the bar graph. False when no further segment fits the count.
    bool AddSegment(const CCRect& rect, uint32_t stripId, bool bitmapFlag);

    bool HandleMessage(CCMsg* message) override;
    bool HandleMouse(CCMouseMsg* message) override;
    void DrawContent(CCDrawContext* context) override;
    void SetValueEx(int32_t value, ValueChange change, bool force) override;

private:
    // Switches the segments between the old and the new lit count; run on every value change
    // rather than while drawing, so that no draw changes the tree it is drawing.
    void UpdateSegments();
};

// A row of LEDs, one per bit of the value.
class CCLedArray : public CControl {
public:
    // More LEDs than this would need bits the value does not have.
    static constexpr uint16_t MaxLeds = 31;

    std::vector<CCBitmap*> Leds;
    uint16_t LedCount = 0;
    uint16_t Step = 0;

    // The range is 0 to the value with every LED lit.
    CCLedArray(uint32_t id, const CCRect& rect, const uint32_t* ledIds, uint16_t ledCount,
               uint16_t step, CCPageObject* listener, uint16_t groupBits);
    ~CCLedArray() override;

    bool HandleMessage(CCMsg* message) override;
    void DrawContent(CCDrawContext* context) override;
};
