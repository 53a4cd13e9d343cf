#pragma once

#include <cstdint>
#include <vector>

#include "resources/skin/SkinImage.h"

namespace skin {

// The picture as a packed device-independent bitmap: a 40-byte header, then bottom-up rows of
// B, G, R (24 bits, rows padded to 4 bytes) or B, G, R, A (32 bits). 32-bit colour is stored
// straight: the loader multiplies it by alpha, and the stored value is the one whose product
// comes back to the picture's own premultiplied colour (within 1 where no such value exists).
// The pixels are plain; the generator enciphers them.
std::vector<uint8_t> ToPackedDib(const Image& image, uint16_t bitCount);

constexpr uint32_t DibHeaderSize = 40;

} // namespace skin
