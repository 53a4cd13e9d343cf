#include "framework/CCImageStrip.h"

CCImageStrip::CCImageStrip(std::span<const uint8_t> packedDIB, uint16_t frameWidth, bool flag)
    : CCBitmap(packedDIB, flag), FrameWidth(frameWidth) {
    FrameCount = frameWidth ? static_cast<uint16_t>(Width / frameWidth) : 0;
    CheckFrames();
}

CCImageStrip::CCImageStrip(std::span<const uint8_t> packedDIB, bool flag, uint16_t frameCount)
    : CCBitmap(packedDIB, flag), FrameCount(frameCount) {
    FrameWidth = frameCount ? static_cast<uint16_t>(Width / frameCount) : 0;
    CheckFrames();
}

CCImageStrip::~CCImageStrip() = default;

// A strip narrower than one frame, or cut into frames of no width, can show nothing: it is
// refused as not valid rather than drawn from outside its pixels.
void CCImageStrip::CheckFrames() {
    if (FrameWidth == 0 || FrameCount == 0)
        Reset();
}
