#pragma once

// Shared by the font sources only: the rendered glyphs of one font.
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "framework/CCBitmap.h"
#include "framework/CCColour.h"
#include "framework/CCFont.h"
#include "framework/CCFontInternal.h"

// What measuring needs of a glyph: its grid-fitted box and its advance, for a pen inside the
// first pixel (a whole-pixel move of the pen moves the box by as much).
struct CCGlyphMetrics {
    bool Loaded = false;
    bool HasInk = false; // the box is at least one unit wide and high
    CCFontBox Box;
    FT_Pos AdvanceX = 0;
};

// A rendered glyph for a pen inside the first pixel: its coverage, the coloured bitmap drawn
// from it, and where it lies from the pen's whole pixel.
struct CCGlyphImage {
    bool Loaded = false;
    int32_t Left = 0;
    int32_t Top = 0;
    FT_Vector Advance{0, 0};
    int32_t Width = 0;
    int32_t Rows = 0;
    std::vector<uint8_t> Coverage; // top-down, Width bytes a row
    std::unique_ptr<CCBitmap> Bitmap; // null without coverage
    CCColour Colour;
};

// The glyphs of one face at one size and hinting, kept as they were rendered, so that drawing a
// text again costs no FreeType call. Keyed by glyph and by the pen's position inside a pixel,
// which is all that changes the rendered pixels. Used under the font lock only.
class CCGlyphCache {
public:
    CCGlyphCache(FT_Face face, bool unhinted);
    CCGlyphCache(const CCGlyphCache&) = delete;
    CCGlyphCache& operator=(const CCGlyphCache&) = delete;

    FT_UInt CharIndex(unsigned char c);
    // The pen is the full position; the entry is that of its position inside the pixel.
    const CCGlyphMetrics& Metrics(FT_UInt index, FT_Vector pen);
    // Coloured in the colour asked for (recoloured when it changed since).
    const CCGlyphImage& Image(FT_UInt index, FT_Vector pen, const CCColour& colour);
    size_t Size() const { return MetricsEntries.size() + Images.size(); }

    // The same without the cache, at the full pen position.
    static CCGlyphMetrics LoadMetrics(FT_Face face, bool unhinted, FT_UInt index, FT_Vector pen);
    static CCGlyphImage LoadImage(FT_Face face, bool unhinted, FT_UInt index, FT_Vector pen,
                                  const CCColour& colour);

private:
    // Enough for every glyph of 8-bit text at every position inside a pixel; past it the cache
    // starts again rather than grow without end.
    static constexpr size_t MaxEntries = 8192;
    static uint64_t Key(FT_UInt index, FT_Vector pen);
    static FT_Vector InsidePixel(FT_Vector pen) { return {pen.x & 63, pen.y & 63}; }

    FT_Face Face;
    bool Unhinted;
    std::array<FT_UInt, 256> Indices{};
    std::array<bool, 256> IndexKnown{};
    std::unordered_map<uint64_t, CCGlyphMetrics> MetricsEntries;
    std::unordered_map<uint64_t, CCGlyphImage> Images;
};
