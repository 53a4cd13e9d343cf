#pragma once

#include <cstddef>
#include <cstdint>

struct CCBitmapInfoHeader;

// The initial tables of the bitmap cipher, stored scrambled: every stored word is the table word
// XOR its index XOR the constant of its table. They are assets of the build.
struct BitmapCipherTables {
    const uint32_t* StoredSubkeys;       // 18 words
    const uint32_t* StoredSubstitutions; // 1024 words: S0, S1, S2, S3
    uint32_t SubkeyConstant;
    uint32_t SubstitutionConstant;
};

// A 64-bit Feistel block cipher of the Blowfish family. A block is two consecutive 32-bit words
// of the buffer read as little-endian integers, the first being the left half.
class BitmapCipher {
public:
    explicit BitmapCipher(const BitmapCipherTables& tables) : Tables(tables) {}

    uint32_t Mode = 1; // 1: chained (cipher-block chaining from a zero block); else block by block
    uint32_t P[18] = {};
    uint32_t S[4][256] = {};

    void Init(const uint8_t key[16]);
    void EncipherBlock(uint32_t& left, uint32_t& right) const;
    void DecipherBlock(uint32_t& left, uint32_t& right) const;
    // N blocks at once, each on its own, as DecipherBlock does them.
    template <size_t N>
    void DecipherBlocks(uint32_t* left, uint32_t* right) const;
    // Over count words; input and output may be the same buffer. An odd last word is copied.
    void Decipher(const uint32_t* input, uint32_t* output, size_t count) const;
    void Encipher(const uint32_t* input, uint32_t* output, size_t count) const;

private:
    // Keeps a block's half in a general register: the compiler would otherwise put the blocks
    // side by side in vector lanes and fetch every table word through shuffles, which is slower
    // than plain loads.
    static void KeepScalar(uint32_t& x) {
#if defined(__GNUC__)
        asm("" : "+r"(x));
#else
        (void)x;
#endif
    }
    uint32_t F(uint32_t x) const {
        return ((S[0][x >> 24] + S[1][(x >> 16) & 0xFF]) ^ S[2][(x >> 8) & 0xFF]) + S[3][x & 0xFF];
    }
    BitmapCipherTables Tables;
};

// The rounds of N blocks side by side, so that one block's table lookups overlap the next's
// instead of each round waiting for the one before it.
template <size_t N>
inline void BitmapCipher::DecipherBlocks(uint32_t* left, uint32_t* right) const {
    uint32_t l[N], r[N];
#pragma GCC unroll 8
    for (size_t k = 0; k < N; ++k) {
        l[k] = left[k];
        r[k] = right[k];
        KeepScalar(l[k]);
        KeepScalar(r[k]);
    }
#pragma GCC unroll 8
    for (int i = 17; i > 1; i -= 2) {
#pragma GCC unroll 8
        for (size_t k = 0; k < N; ++k) {
            l[k] ^= P[i];
            r[k] ^= F(l[k]);
            KeepScalar(r[k]);
        }
#pragma GCC unroll 8
        for (size_t k = 0; k < N; ++k) {
            r[k] ^= P[i - 1];
            l[k] ^= F(r[k]);
            KeepScalar(l[k]);
        }
    }
#pragma GCC unroll 8
    for (size_t k = 0; k < N; ++k) {
        left[k] = r[k] ^ P[0];
        right[k] = l[k] ^ P[1];
    }
}

// The tables and keys the program was built with.
BitmapCipherTables ProgramCipherTables();

// The pixel-load hook: deciphers biSizeImage bytes of pixels in place with the key of the
// header's depth (up to 24 bits, or 32).
void DecipherBitmapBits(uint8_t* pixels, CCBitmapInfoHeader* header);
// Its inverse, for the build tool that stores the skin bitmaps.
void EncipherBitmapBits(uint8_t* pixels, CCBitmapInfoHeader* header);
