/*
 * Enciphers and deciphers bitmap pixels in place with a 16-round, 64-bit block cipher. The bitmap
 * entry points pass through RunOverBitmap, which picks one of two prepared ciphers by colour depth
 * and hands the words to Run. Run works block by block when enciphering and in groups of eight
 * when deciphering. Init must fill P and S before a cipher is used.
 */
#include "framework/CCBitmapDecipher.h"

#include <array>
#include <cstring>
#include <utility>

#include "framework/CCBitmap.h"
#include "resources/BitmapCipherAssets.h"

// The steps depend on each other: both tables are unscrambled and the key mixed in before the
// first EncipherBlock, which reads them.
void BitmapCipher::Init(const uint8_t key[16]) {
    for (uint32_t j = 0; j < 18; ++j)
        P[j] = Tables.StoredSubkeys[j];
    // The index runs on across all four tables, so i = 300 fills S[1][44] and is XORed as 300, not
    // 44.
    for (uint32_t i = 0; i < 1024; ++i)
        S[i / 256][i % 256] = Tables.StoredSubstitutions[i] ^ i ^ Tables.SubstitutionConstant;
    // The index and the constant unscramble the stored subkeys as the key goes in.
    for (uint32_t j = 0; j < 18; ++j) {
        // Key bytes are joined with the first as the highest. The 16 bytes give four words that
        // repeat, so j = 4 uses bytes 0 to 3 again.
        const uint32_t word = uint32_t(key[(4 * j) % 16]) << 24 |
                              uint32_t(key[(4 * j + 1) % 16]) << 16 |
                              uint32_t(key[(4 * j + 2) % 16]) << 8 | key[(4 * j + 3) % 16];
        P[j] ^= word ^ j ^ Tables.SubkeyConstant;
    }
    // Starting from a zero block, each result is enciphered again and replaces the next pair of
    // entries. Later calls use the entries already replaced, so the order is fixed: nine calls for
    // P, then 512 for S, carrying on from the same block.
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

// Each pass does two rounds with the halves' roles exchanged, which avoids swapping them. The
// halves cross over at the end instead.
void BitmapCipher::EncipherBlock(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    for (int i = 0; i < 16; i += 2) {
        l ^= P[i];
        r ^= F(l);
        r ^= P[i + 1];
        l ^= F(r);
    }
    left = r ^ P[17];
    right = l ^ P[16];
}

void BitmapCipher::DecipherBlock(uint32_t& left, uint32_t& right) const {
    DecipherBlocks<1>(&left, &right);
}

namespace {

uint32_t LoadWord(const uint8_t* p) {
    uint32_t word;
    // Copying bytes lets the pixel pointer have any alignment.
    std::memcpy(&word, p, 4);
    return word; // the pixel buffer's words are read as native (little-endian) integers
}
void StoreWord(uint8_t* p, uint32_t word) {
    std::memcpy(p, &word, 4);
}

// Deciphering: every block is deciphered from its stored form alone, so Lanes blocks go through
// the rounds together. The chaining reads the stored blocks again before the output (possibly
// the same buffer) is written.
template <size_t Lanes>
size_t DecipherRun(const BitmapCipher& cipher, const uint8_t* input, uint8_t* output,
                   size_t blocks, uint32_t& previousLeft, uint32_t& previousRight) {
    const bool chained = cipher.Mode == 1;
    size_t b = 0;
    // Takes whole groups only and returns how many blocks were done: of 19 blocks, eight lanes do
    // 16 and the single-lane call does the other 3.
    for (; b + Lanes <= blocks; b += Lanes) {
        const uint8_t* in = input + 8 * b;
        uint32_t left[Lanes], right[Lanes];
        for (size_t k = 0; k < Lanes; ++k) {
            left[k] = LoadWord(in + 8 * k);
            right[k] = LoadWord(in + 8 * k + 4);
        }
        cipher.DecipherBlocks<Lanes>(left, right);
        if (chained) {
            // Lane 0 chains to the last stored block of the group before; the other lanes chain to
            // their neighbour's stored block in this group.
            left[0] ^= previousLeft;
            right[0] ^= previousRight;
            for (size_t k = 1; k < Lanes; ++k) {
                left[k] ^= LoadWord(in + 8 * (k - 1));
                right[k] ^= LoadWord(in + 8 * (k - 1) + 4);
            }
            // Must be read before the stores below, which overwrite the input when both buffers
            // are the same.
            previousLeft = LoadWord(in + 8 * (Lanes - 1));
            previousRight = LoadWord(in + 8 * (Lanes - 1) + 4);
        }
        for (size_t k = 0; k < Lanes; ++k) {
            StoreWord(output + 8 * (b + k), left[k]);
            StoreWord(output + 8 * (b + k) + 4, right[k]);
        }
    }
    return b;
}

// Both directions over a byte buffer of count words; the buffers may be the same.
void Run(const BitmapCipher& cipher, const uint8_t* input, uint8_t* output, size_t count,
         bool decipher) {
    const size_t blocks = count / 2;
    uint32_t previousLeft = 0, previousRight = 0;
    if (decipher) {
        // Eight blocks at a time keep the table loads busy without running out of registers.
        const size_t done = DecipherRun<8>(cipher, input, output, blocks, previousLeft,
                                           previousRight);
        DecipherRun<1>(cipher, input + 8 * done, output + 8 * done, blocks - done, previousLeft,
                       previousRight);
    } else {
        // Each block needs the enciphered result of the one before, so this direction cannot run
        // in lanes.
        const bool chained = cipher.Mode == 1;
        for (size_t b = 0; b < blocks; ++b) {
            uint32_t left = LoadWord(input + 8 * b), right = LoadWord(input + 8 * b + 4);
            if (chained) {
                left ^= previousLeft;
                right ^= previousRight;
            }
            cipher.EncipherBlock(left, right);
            previousLeft = left;
            previousRight = right;
            StoreWord(output + 8 * b, left);
            StoreWord(output + 8 * b + 4, right);
        }
    }
    // In place, the odd last word is already where it belongs.
    if (count % 2 && input != output)
        std::memcpy(output + 8 * blocks, input + 8 * blocks, 4);
}

// The key schedule of each key runs once for the process: every bitmap of a depth starts from
// the same subkeys and substitutions.
const BitmapCipher& ProgramCipher(bool deep) {
    // A function-local static is initialised once, even when several threads arrive together.
    // Index 0 serves depths up to 24 bits, index 1 deeper ones.
    static const std::array<BitmapCipher, 2> ciphers = [] {
        const resources::BitmapCipherAssets& assets = resources::GetBitmapCipherAssets();
        BitmapCipher shallow(ProgramCipherTables()), full(ProgramCipherTables());
        shallow.Mode = full.Mode = 1;
        shallow.Init(assets.Key24.data());
        full.Init(assets.Key32.data());
        return std::array<BitmapCipher, 2>{shallow, full};
    }();
    return ciphers[deep];
}

void RunOverBitmap(uint8_t* pixels, CCBitmapInfoHeader* header, bool decipher) {
    if (!pixels || !header)
        return;
    // Only whole 8-byte blocks change: a biSizeImage of 30 gives 7 words and 3 blocks, so the last
    // 6 bytes stay as they are.
    Run(ProgramCipher(header->biBitCount > 24), pixels, pixels, header->biSizeImage / 4, decipher);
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

// Restoring the pixels needs the same biBitCount and biSizeImage in both directions, since they
// choose the key and the length.
void EncipherBitmapBits(uint8_t* pixels, CCBitmapInfoHeader* header) {
    RunOverBitmap(pixels, header, false);
}
