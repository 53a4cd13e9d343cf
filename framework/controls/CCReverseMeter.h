#pragma once

#include <cstdint>

#include "framework/controls/CCMeter.h"

// A meter whose bar fills from the right end (or, standing vertically, from the bottom edge).
class CCReverseMeter : public CCMeter {
public:
    CCReverseMeter(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   uint32_t backgroundId, uint32_t barId, int32_t min, int32_t max, int32_t value,
                   CCPageObject* listener, uint16_t groupBits);
    ~CCReverseMeter() override;

    void DrawContent(CCDrawContext* context) override;
};
