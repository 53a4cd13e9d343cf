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

// A wheel dragged up and down whatever the knob drag mode; with spring return it runs back to
// 0 after the release, one step per tick.
class CCModWheel : public CCPotControl {
public:
    static constexpr uint32_t SpringMs = 1;

    uint8_t SpringReturn = 0;
    uint16_t SpringTimerId = 0;
    uint8_t Springing = 0;

    CCModWheel(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t min,
               int32_t max, uint32_t stripId, int32_t value, bool springReturn, bool bitmapFlag,
               CCPageObject* listener, uint16_t groupBits);
    ~CCModWheel() override;

    uint32_t GetCursor(const CCPoint& point) override;
    bool HandleMessage(CCMsg* message) override;
    bool HandleMouse(CCMouseMsg* message) override;

private:
    void StopSpring();
};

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
