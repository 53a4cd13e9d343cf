#pragma once

#include <cstdint>

#include "framework/controls/CCPotControl.h"

// A wrapping knob whose strip turns once every ValuesPerTurn values; its model values and its
// reports are raw values, not normalized ones.
class CCSpinner : public CCPotControl {
public:
    static constexpr int32_t DragPixelsPerStep = 16;

    uint16_t FrameOffset = 0;
    uint16_t ValuesPerTurn = 1;
    int32_t MaxCopy = 0;

    // A count of 0 values per turn counts as 1.
    CCSpinner(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
              uint16_t frameOffset, uint32_t stripId, uint16_t valuesPerTurn, int32_t min,
              int32_t max, int32_t value, CCPageObject* listener, uint16_t groupBits);
    ~CCSpinner() override;

    float ToNormalized(int32_t value) override;
    bool HandleMessage(CCMsg* message) override;
    bool HandleMouse(CCMouseMsg* message) override;
    void DrawContent(CCDrawContext* context) override;
    float AngleFromPoint(int32_t x, int32_t y) override;

    uint16_t FrameForSpin() const;
};
