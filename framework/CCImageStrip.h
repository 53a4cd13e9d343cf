#pragma once

#include "framework/CCBitmap.h"

// A bitmap whose width is divided into equal frames laid side by side (knob positions, button
// states, glyphs). Frame n spans x = n * FrameWidth to (n + 1) * FrameWidth, full height. A strip
// that would have no frame, or frames of no width, is not valid.
class CCImageStrip : public CCBitmap {
public:
    CCImageStrip(std::span<const uint8_t> packedDIB, uint16_t frameWidth, bool flag);
    CCImageStrip(std::span<const uint8_t> packedDIB, bool flag, uint16_t frameCount);
    ~CCImageStrip() override;

    uint16_t FrameWidth = 0;
    uint16_t FrameCount = 0;

private:
    void CheckFrames();
};
