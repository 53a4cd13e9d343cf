#pragma once

// A high-DPI desktop draws a program that knows nothing of its resolution scaled up by a whole
// factor: the program keeps its own pixels (the page stays 640 x 650), each shown as a square of
// factor x factor screen pixels, and the pointer's screen points are divided back. The desktop
// backend does that for every top-level window.

#include "base/CCRect.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::sdl {

constexpr int MaxScale = 8;

// The factor from the desktop's settings: BRISKO_SCALE when it is a whole number from 1 to
// MaxScale (1 turns scaling off), else the X resources' Xft.dpi divided by 96 and rounded down,
// else GDK_SCALE (a whole number from 1 to MaxScale); never below 1 nor above MaxScale. resources
// is the text of the X resources as `xrdb -query` shows them; either variable may be null.
int ScaleFromSettings(const std::string& resources, const char* gdkScale, const char* briskoScale);

// The same from the running desktop: the environment and the X resources of $DISPLAY.
int DesktopScale();

// Floor division, for screen points left of or above the origin too.
constexpr int32_t Unscale(int32_t value, int scale) {
    return value >= 0 ? value / scale : -((-value + scale - 1) / scale);
}
constexpr CCRect ScaleRect(const CCRect& r, int scale) {
    return CCRect{r.left * scale, r.top * scale, r.right * scale, r.bottom * scale};
}

// Copies the rectangle of a 32-bit image (stride in pixels) to the image factor times its size,
// each pixel made a square of factor x factor pixels: the rectangle lands at the scaled place.
void UpscaleNearest(const uint32_t* source, ptrdiff_t sourceStride, const CCRect& rect, int scale,
                    uint32_t* target, ptrdiff_t targetStride);

} // namespace platform::sdl
