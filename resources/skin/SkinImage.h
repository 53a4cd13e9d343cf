#pragma once

#include <cstdint>
#include <vector>

namespace skin {

// A finished picture of the skin: premultiplied 0xAARRGGBB, top row first.
struct Image {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint32_t> Pixels;
};

} // namespace skin
