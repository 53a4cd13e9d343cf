#pragma once

#include <cstdint>

#include "framework/controls/CCPotControl.h"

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
