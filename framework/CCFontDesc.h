#pragma once

#include <cstdint>

#include "framework/CCColour.h"

// Describes a font; the key of the font cache, compared field by field.
struct CCFontDesc {
    uint32_t FaceId = 1; // part of the key only: it does not choose a face
    uint32_t Weight = 0; // 1 = bold, anything else regular
    uint8_t Size = 10;   // character height in pixels
    bool Italic = false;
    bool Unhinted = false; // glyphs without hinting and kerned unfitted; else auto-hinted
    CCColour Colour{255, 255, 255, 255}; // A scales the opacity of the text
    int16_t WidthPercent = 100;
    int16_t ExtraAdvancePercent = 0;

    void Assign(const CCFontDesc& other) { *this = other; }
    constexpr bool operator==(const CCFontDesc&) const = default;
};
