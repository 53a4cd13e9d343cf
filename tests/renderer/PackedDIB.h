/*
 * Lays out pixel lists as the bytes of a packed bitmap, so tests can register pictures as
 * resources without image files.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "framework/CCBitmap.h"
#include "tests/support/Pixels.h"

// Builds packed bitmap resources for the tests: a 40-byte header and bottom-up rows. Pixels are
// given top-down, each as its B, G, R (A) bytes.

inline std::vector<uint8_t> MakePackedDIB(int32_t width, int32_t height, uint16_t bits,
                                          const std::vector<PixelBytes>& topDown) {
    CCBitmapInfoHeader header;
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = bits;
    const int32_t bytes = bits / 8;
    // Rounds each row up to a multiple of four bytes: 5 pixels at 24 bits are 15 bytes, and (15 +
    // 3) & ~3 gives 16. The padding stays zero from the vector's fill.
    const int32_t row = (bytes * width + 3) & ~3;
    header.biSizeImage = static_cast<uint32_t>(row * height);
    std::vector<uint8_t> dib(40 + static_cast<size_t>(row) * height, 0);
    header.Write(dib.data());
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // The list must hold width * height entries; its size is not checked.
            const PixelBytes& p = topDown[static_cast<size_t>(y * width + x)];
            // The top row goes last in memory: with a height of 6, y = 0 lands in stored row 5.
            uint8_t* out = dib.data() + 40 + static_cast<size_t>(height - 1 - y) * row + x * bytes;
            out[0] = p.B;
            out[1] = p.G;
            out[2] = p.R;
            // Only 24 and 32 bits are handled; at 24 bits the alpha is dropped.
            if (bytes == 4)
                out[3] = p.A;
        }
    return dib;
}

inline std::vector<uint8_t> MakeSolidDIB(int32_t width, int32_t height, uint16_t bits,
                                         PixelBytes pixel) {
    return MakePackedDIB(width, height, bits,
                         std::vector<PixelBytes>(static_cast<size_t>(width * height), pixel));
}
