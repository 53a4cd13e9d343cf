#include "framework/CCBitmapDecipher.h"

#include <cstring>
#include <utility>

#include "framework/CCBitmap.h"
#include "resources/BitmapCipherAssets.h"

void BitmapCipher::Init(const uint8_t key[16]) {
    for (uint32_t j = 0; j < 18; ++j)
        P[j] = Tables.StoredSubkeys[j];
    for (uint32_t i = 0; i < 1024; ++i)
        S[i / 256][i % 256] = Tables.StoredSubstitutions[i] ^ i ^ Tables.SubstitutionConstant;
    // The index and the constant unscramble the stored subkeys as the key goes in.
    for (uint32_t j = 0; j < 18; ++j) {
        const uint32_t word = uint32_t(key[(4 * j) % 16]) << 24 |
                              uint32_t(key[(4 * j + 1) % 16]) << 16 |
                              uint32_t(key[(4 * j + 2) % 16]) << 8 | key[(4 * j + 3) % 16];
        P[j] ^= word ^ j ^ Tables.SubkeyConstant;
    }
    uint32_t left = 0, right = 0;
    for (uint32_t j = 0; j < 18; j += 2) {
        EncipherBlock(left, right);
        P[j] = left;
        P[j + 1] = right;
    }
    for (auto& table : S)
        for (uint32_t i = 0; i < 256; i += 2) {
            EncipherBlock(left, right);
            table[i] = left;
            table[i + 1] = right;
        }
}

void BitmapCipher::EncipherBlock(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    for (int i = 0; i < 16; ++i) {
        l ^= P[i];
        r ^= F(l);
        std::swap(l, r);
    }
    std::swap(l, r);
    r ^= P[16];
    l ^= P[17];
    left = l;
    right = r;
}

void BitmapCipher::DecipherBlock(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    for (int i = 17; i > 1; --i) {
        l ^= P[i];
        r ^= F(l);
        std::swap(l, r);
    }
    std::swap(l, r);
    r ^= P[1];
    l ^= P[0];
    left = l;
    right = r;
}

namespace {

uint32_t LoadWord(const uint8_t* p) {
    uint32_t word;
    std::memcpy(&word, p, 4);
    return word; // the pixel buffer's words are read as native (little-endian) integers
}
void StoreWord(uint8_t* p, uint32_t word) {
    std::memcpy(p, &word, 4);
}

// Both directions over a byte buffer of count words; the buffers may be the same.
void Run(const BitmapCipher& cipher, const uint8_t* input, uint8_t* output, size_t count,
         bool decipher) {
    uint32_t previousLeft = 0, previousRight = 0;
    const bool chained = cipher.Mode == 1;
    size_t i = 0;
    for (; i + 1 < count; i += 2) {
        uint32_t left = LoadWord(input + 4 * i), right = LoadWord(input + 4 * i + 4);
        if (decipher) {
            const uint32_t storedLeft = left, storedRight = right;
            cipher.DecipherBlock(left, right);
            if (chained) {
                left ^= previousLeft;
                right ^= previousRight;
                previousLeft = storedLeft;
                previousRight = storedRight;
            }
        } else {
            if (chained) {
                left ^= previousLeft;
                right ^= previousRight;
            }
            cipher.EncipherBlock(left, right);
            previousLeft = left;
            previousRight = right;
        }
        StoreWord(output + 4 * i, left);
        StoreWord(output + 4 * i + 4, right);
    }
    if (i < count && input != output)
        std::memcpy(output + 4 * i, input + 4 * i, 4);
}

void RunOverBitmap(uint8_t* pixels, CCBitmapInfoHeader* header, bool decipher) {
    if (!pixels || !header)
        return;
    const resources::BitmapCipherAssets& assets = resources::GetBitmapCipherAssets();
    const BitmapCipherTables tables = ProgramCipherTables();
    BitmapCipher cipher(tables);
    cipher.Mode = 1;
    cipher.Init(header->biBitCount <= 24 ? assets.Key24.data() : assets.Key32.data());
    Run(cipher, pixels, pixels, header->biSizeImage / 4, decipher);
}

} // namespace

void BitmapCipher::Decipher(const uint32_t* input, uint32_t* output, size_t count) const {
    Run(*this, reinterpret_cast<const uint8_t*>(input), reinterpret_cast<uint8_t*>(output), count,
        true);
}

void BitmapCipher::Encipher(const uint32_t* input, uint32_t* output, size_t count) const {
    Run(*this, reinterpret_cast<const uint8_t*>(input), reinterpret_cast<uint8_t*>(output), count,
        false);
}

BitmapCipherTables ProgramCipherTables() {
    const resources::BitmapCipherAssets& assets = resources::GetBitmapCipherAssets();
    return {assets.StoredSubkeys, assets.StoredSubstitutions, assets.SubkeyConstant,
            assets.SubstitutionConstant};
}

void DecipherBitmapBits(uint8_t* pixels, CCBitmapInfoHeader* header) {
    RunOverBitmap(pixels, header, true);
}

void EncipherBitmapBits(uint8_t* pixels, CCBitmapInfoHeader* header) {
    RunOverBitmap(pixels, header, false);
}
