#pragma once

#include <cstdint>

#include "framework/controls/CCPotControl.h"

// A knob with fine steps: outside circular mode it moves ten at a time, one at a time with
// Shift held.
class CCFinePotControl : public CCPotControl {
public:
    static constexpr int32_t DragPixelsPerStep = 10;
    static constexpr int32_t CoarseStep = 10;

    CCFinePotControl();
    CCFinePotControl(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     int32_t min, int32_t max, uint32_t stripId, int32_t value,
                     CCPageObject* listener, uint16_t groupBits);
    CCFinePotControl(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     int32_t min, int32_t max, uint32_t stripId, CCPageObject* listener,
                     uint16_t firstFrameSkip, uint16_t lastFrameSkip, uint16_t groupBits);
    ~CCFinePotControl() override;

    bool HandleMouse(CCMouseMsg* message) override;
};
