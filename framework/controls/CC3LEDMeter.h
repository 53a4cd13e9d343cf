#pragma once

#include <array>
#include <cstdint>

#include "framework/controls/CCMeter.h"

class CCBitmap;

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
