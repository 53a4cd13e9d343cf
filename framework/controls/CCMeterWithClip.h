#pragma once

#include <cstdint>

#include "framework/controls/CCMeter.h"

class CCBitmap;

// A bar meter with a clip indicator: a level above the maximum lights it until it is clicked.
class CCMeterWithClip : public CControl {
public:
    CCBitmap* ClipBitmap = nullptr;
    CCBitmap* Bar = nullptr;
    uint8_t Horizontal = 0;
    CCRect ClipRect;
    uint8_t Clipped = 0;
    int32_t BarWidth = 0;

    // The clip rectangle is given as the meter's rectangle is, relative to the container.
    CCMeterWithClip(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    int32_t clipLeft, int32_t clipTop, int32_t clipRight, int32_t clipBottom,
                    uint32_t barId, uint32_t clipId, int32_t min, int32_t max, int32_t value,
                    CCPageObject* listener, uint16_t groupBits);
    ~CCMeterWithClip() override;

    void OnMoved() override;
    bool HandleMessage(CCMsg* message) override;
    bool HandleMouse(CCMouseMsg* message) override;
    void DrawContent(CCDrawContext* context) override;

private:
    // Where the frame was when the clip rectangle was last placed.
    CCPoint PlacedAt;
};
