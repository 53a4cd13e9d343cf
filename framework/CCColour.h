#pragma once

#include <cstdint>

// A colour as the bytes R, G, B, A in that order. Bitmap pixels are stored B, G, R (A), so a
// colour's R meets a pixel's third byte.
struct CCColour {
    uint8_t R = 0;
    uint8_t G = 0;
    uint8_t B = 0;
    uint8_t A = 0;
    constexpr bool operator==(const CCColour&) const = default;
};
