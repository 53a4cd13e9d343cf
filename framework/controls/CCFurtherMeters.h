#pragma once

#include <array>
#include <cstdint>

#include "framework/controls/CCMeter.h"

class CCBitmap;

// A meter whose bar fills from the right end (or, standing vertically, from the bottom edge).
class CCReverseMeter : public CCMeter {
public:
    CCReverseMeter(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   uint32_t backgroundId, uint32_t barId, int32_t min, int32_t max, int32_t value,
                   CCPageObject* listener, uint16_t groupBits);
    ~CCReverseMeter() override;

    void DrawContent(CCDrawContext* context) override;
};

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

// Three LEDs that light by thirds of the range, and a peak LED that the owner sets off with
// the overload flag: it holds for a second and fades out by the third.
class CC3LEDMeter : public CControl {
public:
    enum LedBitmap : uint8_t { LedBackground, LedLow, LedMiddle, LedHigh, LedPeak, LedBitmapCount };
    // Below this maximum the thirds would be empty.
    static constexpr int32_t SmallestMax = 3;
    static constexpr uint32_t PeakHoldMs = 1000;
    static constexpr uint32_t PeakOffMs = 3000;

    std::array<CCBitmap*, LedBitmapCount> Bitmaps{};
    int32_t LowThreshold = 0;
    int32_t HighThreshold = 0;
    uint32_t PeakTime = 0;
    int32_t Segment = 0;
    uint8_t PeakBrightness = 0;
    uint8_t Vertical = 0;
    uint8_t Overload = 0;

    CC3LEDMeter(uint32_t id, int32_t x, int32_t y, const uint32_t* bitmapIds, int32_t max,
                CCPageObject* listener, uint16_t groupBits);
    ~CC3LEDMeter() override;

    void SetOverload() { Overload = 1; }
    // The brightness (0 to 255) of the low, middle and high LEDs for the current value.
    std::array<uint8_t, 3> Brightnesses() const;
    // The peak LED's brightness now; takes the overload flag.
    uint8_t UpdatePeak();

    void DrawContent(CCDrawContext* context) override;
};
