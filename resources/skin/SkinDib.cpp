/*
 * Converts a premultiplied picture into one buffer holding a bitmap header and its pixels.
 * ToPackedDib sizes the buffer from the padded row length, fills the header through Put16 and
 * Put32, then copies the pixels bottom row first. In 32-bit output, translucent colours pass
 * through Unpremultiply on the way.
 */
#include "resources/skin/SkinDib.h"

#include <algorithm>

namespace skin {

namespace {

void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void Put16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// The smallest straight value s with s * a / 256 (truncated) = p.
uint8_t Unpremultiply(uint32_t p, uint32_t a) {
    if (a == 0)
        return 0;
    // Adding a - 1 rounds the division up: p 100 at alpha 128 gives 200, and 200 * 128 / 256 is
    // 100 again. p 128 at alpha 128 would need 256, so it is capped at 255 and comes back as 127.
    return static_cast<uint8_t>(std::min<uint32_t>(255, (p * 256 + a - 1) / a));
}

} // namespace

std::vector<uint8_t> ToPackedDib(const Image& image, uint16_t bitCount) {
    const uint32_t bytesPerPixel = bitCount / 8;
    // Rounds up to a multiple of 4: five 24-bit pixels take 15 bytes and are stored in 16.
    const uint32_t rowBytes = (bytesPerPixel * image.Width + 3) & ~3u;
    const uint32_t pixelBytes = rowBytes * image.Height;
    std::vector<uint8_t> dib(DibHeaderSize + pixelBytes, 0);
    uint8_t* header = dib.data();
    Put32(header, DibHeaderSize);
    Put32(header + 4, static_cast<uint32_t>(image.Width));
    Put32(header + 8, static_cast<uint32_t>(image.Height)); // positive: bottom-up
    Put16(header + 12, 1);
    Put16(header + 14, bitCount);
    Put32(header + 16, 0); // uncompressed
    Put32(header + 20, pixelBytes);
    for (int32_t y = 0; y < image.Height; ++y) {
        uint8_t* row = dib.data() + DibHeaderSize + size_t(image.Height - 1 - y) * rowBytes;
        for (int32_t x = 0; x < image.Width; ++x) {
            const uint32_t pixel = image.Pixels[size_t(y) * image.Width + x];
            const uint32_t a = pixel >> 24;
            uint8_t* out = row + size_t(x) * bytesPerPixel;
            for (int channel = 0; channel < 3; ++channel) {
                const uint32_t value = (pixel >> (8 * channel)) & 0xFF;
                if (bytesPerPixel == 4)
                    out[channel] = a == 255 ? static_cast<uint8_t>(value) : Unpremultiply(value, a);
                else
                    out[channel] = static_cast<uint8_t>(value); // opaque pictures only
            }
            if (bytesPerPixel == 4)
                out[3] = static_cast<uint8_t>(a);
        }
    }
    return dib;
}

} // namespace skin
