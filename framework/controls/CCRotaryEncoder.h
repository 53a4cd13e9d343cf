#pragma once

#include <cstdint>

#include "framework/controls/CCPotControl.h"

// An endless knob of 360 positions, whose strip starts at the start angle.
class CCRotaryEncoder : public CCPotControl {
public:
    uint16_t StartAngle = 0;

    CCRotaryEncoder(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    uint16_t startAngle, uint32_t stripId, int32_t value, CCPageObject* listener,
                    uint16_t groupBits);
    ~CCRotaryEncoder() override;

    void DrawContent(CCDrawContext* context) override;
    float AngleFromPoint(int32_t x, int32_t y) override;
};
