#pragma once

// The screen of the X server the gui tests run on, read back from a PPM file that
// `import -window root` wrote.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace test_support {

struct Screenshot {
    int32_t Width = 0, Height = 0;
    std::vector<uint8_t> Rgb;
    // 0xRRGGBB at a point.
    uint32_t At(int32_t x, int32_t y) const {
        const uint8_t* p = &Rgb[(static_cast<size_t>(y) * Width + x) * 3];
        return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
};

// False when the file is not an 8-bit binary PPM of its stated size.
inline bool ReadScreenshot(const std::string& file, Screenshot& shot) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> shot.Width >> shot.Height >> maxValue;
    in.get();
    if (magic != "P6" || maxValue != 255 || shot.Width <= 0 || shot.Height <= 0)
        return false;
    shot.Rgb.resize(static_cast<size_t>(shot.Width) * shot.Height * 3);
    in.read(reinterpret_cast<char*>(shot.Rgb.data()),
            static_cast<std::streamsize>(shot.Rgb.size()));
    return static_cast<bool>(in);
}

} // namespace test_support
