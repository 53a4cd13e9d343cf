#pragma once

#include <cstdint>

#include "framework/controls/CControl.h"

class CCBitmap;
class CCImageStrip;

// Shows one frame of an image strip, the frame whose number is its value (a status lamp is a
// two-frame indicator). It never reacts to the mouse.
class CCIndicator : public CControl {
public:
    CCImageStrip* Strip = nullptr;

    CCIndicator();
    CCIndicator(uint32_t id, const CCPoint& topLeft, uint32_t stripId, uint16_t frameCount,
                int32_t value, bool bitmapFlag, CCPageObject* listener, uint16_t groupBits);
    // The strip's frames are as wide as the rectangle.
    CCIndicator(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                uint32_t stripId, int32_t value, bool bitmapFlag, CCPageObject* listener,
                uint16_t groupBits);
    ~CCIndicator() override;

    bool HandleMessage(CCMsg* message) override;
    bool HandleMouse(CCMouseMsg* message) override;
    void DrawContent(CCDrawContext* context) override;

private:
    void RangeFromStrip();
};

// A horizontal bar over a background that grows with the value from the minimum to the maximum.
class CCSimpleProgress : public CControl {
public:
    CCBitmap* Bar = nullptr;

    CCSimpleProgress(uint32_t id, const CCPoint& topLeft, uint32_t backgroundId, uint32_t barId,
                     int32_t min, int32_t max, CCPageObject* listener, uint16_t groupBits);
    CCSimpleProgress(uint32_t id, const CCRect& rect, uint32_t barId, int32_t min, int32_t max,
                     CCPageObject* listener, uint16_t groupBits);
    ~CCSimpleProgress() override;

    void DrawContent(CCDrawContext* context) override;
    // How many pixels of the bar bitmap the current value shows, 0 up to the bitmap's width.
    int32_t BarWidth() const;
};
