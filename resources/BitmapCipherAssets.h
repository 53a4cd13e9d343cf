#pragma once

#include <array>
#include <cstdint>

namespace resources {

// The keys and initial tables of the bitmap cipher. They are a setting of the build (see
// resources/CMakeLists.txt), generated into the build folder, not written into the cipher code.
struct BitmapCipherAssets {
    const uint32_t* StoredSubkeys;       // 18 words, each XORed with its index and SubkeyConstant
    const uint32_t* StoredSubstitutions; // 1024 words (S0 to S3), XORed with index and constant
    uint32_t SubkeyConstant;
    uint32_t SubstitutionConstant;
    std::array<uint8_t, 16> Key24; // bitmaps of up to 24 bits per pixel
    std::array<uint8_t, 16> Key32; // 32-bit bitmaps
};

const BitmapCipherAssets& GetBitmapCipherAssets();

} // namespace resources
