#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "base/CCRect.h"
#include "framework/CCBitmap.h"

// Reading and filling the pixels of a bitmap in the tests. A pixel's bytes are B, G, R (A).
struct PixelBytes {
    uint8_t B = 0, G = 0, R = 0, A = 255;
};

// 0xRRGGBB of a pixel.
inline uint32_t RgbAt(const CCBitmap& bitmap, int32_t x, int32_t y) {
    const uint8_t* p = bitmap.PixelAt(x, y);
    return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

// Every pixel's 0xRRGGBB, row by row from the top, for comparing two drawings of one bitmap.
inline std::vector<uint32_t> AllRgb(const CCBitmap& bitmap) {
    std::vector<uint32_t> pixels;
    pixels.reserve(static_cast<size_t>(bitmap.Width) * static_cast<size_t>(bitmap.Height));
    for (int32_t y = 0; y < bitmap.Height; ++y)
        for (int32_t x = 0; x < bitmap.Width; ++x)
            pixels.push_back(RgbAt(bitmap, x, y));
    return pixels;
}

// Every pixel's colour set to 0xRRGGBB; the alpha bytes stay as they are.
inline void FillRgb(CCBitmap& bitmap, uint32_t rgb) {
    for (int32_t y = 0; y < bitmap.Height; ++y)
        for (int32_t x = 0; x < bitmap.Width; ++x) {
            uint8_t* p = bitmap.PixelAt(x, y);
            p[0] = rgb & 0xFF;
            p[1] = (rgb >> 8) & 0xFF;
            p[2] = (rgb >> 16) & 0xFF;
        }
}

// The smallest rectangle around the points of the area (right and bottom outside) where
// inked(x, y) holds; its right and bottom are the last inked column and row. With no ink it is
// {area.right, area.bottom, -1, -1}.
template <typename Inked> CCRect InkBounds(const CCRect& area, Inked inked) {
    CCRect ink{area.right, area.bottom, -1, -1};
    for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.right; ++x)
            if (inked(x, y)) {
                ink.left = std::min(ink.left, x);
                ink.top = std::min(ink.top, y);
                ink.right = std::max(ink.right, x);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

// A 32-bit target filled with one colour; its alpha bytes mark what a blit must not touch.
inline void FillTarget(CCBitmap& target, PixelBytes pixel) {
    for (int32_t y = 0; y < target.Height; ++y)
        for (int32_t x = 0; x < target.Width; ++x) {
            uint8_t* p = target.PixelAt(x, y);
            p[0] = pixel.B;
            p[1] = pixel.G;
            p[2] = pixel.R;
            p[3] = pixel.A;
        }
}

inline PixelBytes PixelOf(const CCBitmap& bitmap, int32_t x, int32_t y) {
    const uint8_t* p = bitmap.PixelAt(x, y);
    return {p[0], p[1], p[2], bitmap.Is32Bit ? p[3] : uint8_t(255)};
}

inline bool operator==(const PixelBytes& a, const PixelBytes& b) {
    return a.B == b.B && a.G == b.G && a.R == b.R && a.A == b.A;
}

inline std::ostream& operator<<(std::ostream& out, const PixelBytes& p) {
    return out << "(B " << int(p.B) << ", G " << int(p.G) << ", R " << int(p.R) << ", A "
               << int(p.A) << ")";
}
