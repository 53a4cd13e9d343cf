/*
 * Checks the bitmap cipher against a known answer, against nettle's Blowfish and through the
 * loading of whole bitmaps. Pattern makes the plain bytes, NettleEncipher enciphers them
 * independently, and HeaderFor supplies the header that goes with the buffer to EncipherBitmapBits
 * and DecipherBitmapBits. The last tests install DecipherBitmapBits as the pixel-load hook, so
 * that an enciphered resource is turned back before its colours are premultiplied. They remove the
 * hook as soon as the bitmap is built, because it is not tied to one bitmap.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <nettle/blowfish.h>
#include <nettle/cbc.h>
#include <vector>

#include "framework/CCBitmap.h"
#include "framework/CCBitmapCache.h"
#include "framework/CCBitmapDecipher.h"
#include "resources/BitmapCipherAssets.h"
#include "tests/renderer/PackedDIB.h"

namespace {

// The factor 37 is odd, so the bytes run through 256 different values before they repeat: 11, 48,
// 85 and so on, with index 7 giving 270, stored as 14. A block put in the wrong place therefore
// shows.
std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    return bytes;
}

// The same buffer through nettle's Blowfish in cipher-block chaining from a zero block. nettle
// reads each 32-bit half big-endian; the bitmap buffer holds them little-endian, so every word is
// turned around on the way in and out.
std::vector<uint8_t> NettleEncipher(const std::array<uint8_t, 16>& key, std::vector<uint8_t> data) {
    blowfish_ctx context;
    blowfish128_set_key(&context, key.data());
    // Only whole 8-byte blocks are enciphered. Of 68 bytes, 64 go through the cipher and the last
    // 4 come back as they were.
    const size_t blocks = data.size() / 8;
    for (size_t i = 0; i < blocks * 2; ++i)
        std::reverse(data.begin() + 4 * i, data.begin() + 4 * i + 4);
    // cbc_encrypt updates this block as it chains, so each call needs a fresh one of zeros.
    uint8_t iv[BLOWFISH_BLOCK_SIZE] = {};
    // nettle's generic cipher type takes the context as an untyped pointer, hence the cast. Source
    // and destination are the same buffer.
    cbc_encrypt(&context, reinterpret_cast<nettle_cipher_func*>(blowfish_encrypt),
                BLOWFISH_BLOCK_SIZE, iv, blocks * 8, data.data(), data.data());
    for (size_t i = 0; i < blocks * 2; ++i)
        std::reverse(data.begin() + 4 * i, data.begin() + 4 * i + 4);
    return data;
}

// Sets the header size, the depth, which decides the key, and the byte count of the pixels.
CCBitmapInfoHeader HeaderFor(uint16_t bits, size_t bytes) {
    CCBitmapInfoHeader header;
    header.biSize = 40;
    header.biBitCount = bits;
    header.biSizeImage = static_cast<uint32_t>(bytes);
    return header;
}

TEST(BitmapDecipher, KnownAnswerWithTheBlowfishWordOrder) {
    // Key F0E1D2C3B4A5968778695A4B3C2D1E0F over the pi tables, chained from a zero block: the
    // blocks FEDCBA9876543210 0123456789ABCDEF encipher to 93142887EE3BE15C 8B9AB4415FFAEE17.
    const uint8_t key[16] = {0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87,
                             0x78, 0x69, 0x5A, 0x4B, 0x3C, 0x2D, 0x1E, 0x0F};
    // The enciphered blocks with each 32-bit half in little-endian order: 93142887 is stored as 87
    // 28 14 93.
    const uint8_t stored[16] = {0x87, 0x28, 0x14, 0x93, 0x5C, 0xE1, 0x3B, 0xEE,
                                0x41, 0xB4, 0x9A, 0x8B, 0x17, 0xEE, 0xFA, 0x5F};
    // The plain blocks in the same order: FEDCBA98 becomes 98 BA DC FE.
    const uint8_t plain[16] = {0x98, 0xBA, 0xDC, 0xFE, 0x10, 0x32, 0x54, 0x76,
                               0x67, 0x45, 0x23, 0x01, 0xEF, 0xCD, 0xAB, 0x89};
    BitmapCipher cipher(ProgramCipherTables());
    cipher.Init(key);
    uint32_t words[4];
    std::memcpy(words, stored, 16);
    // The count is in 32-bit words, so 4 means two blocks. Input and output are the same array:
    // the chain needs each enciphered block for the next one, even after its place has been
    // overwritten.
    cipher.Decipher(words, words, 4);
    EXPECT_EQ(std::memcmp(words, plain, 16), 0);
    cipher.Encipher(words, words, 4);
    EXPECT_EQ(std::memcmp(words, stored, 16), 0);
}

TEST(BitmapDecipher, MatchesNettleForBothDepthsAndKeepsAnOddLastWord) {
    const auto& assets = resources::GetBitmapCipherAssets();
    for (uint16_t bits : {24, 32}) {
        const auto plain = Pattern(4 * 17); // 8 blocks and one odd word
        auto buffer = plain;
        CCBitmapInfoHeader header = HeaderFor(bits, buffer.size());
        EncipherBitmapBits(buffer.data(), &header);
        const auto expected = NettleEncipher(bits == 32 ? assets.Key32 : assets.Key24, plain);
        EXPECT_EQ(buffer, expected) << bits;
        // Byte 64 is where the 8 whole blocks end; the odd word after them is kept in the clear.
        EXPECT_EQ(std::memcmp(buffer.data() + 64, plain.data() + 64, 4), 0) << bits;
        DecipherBitmapBits(buffer.data(), &header);
        EXPECT_EQ(buffer, plain) << bits;
    }
}

TEST(BitmapDecipher, LargeAndRaggedBuffersDecipherWhatNettleEnciphered) {
    // Blocks are deciphered several at a time: every remainder of a batch, an odd last word,
    // and a buffer the size of the background (640 x 650 x 4) all take the same chain.
    const auto& assets = resources::GetBitmapCipherAssets();
    std::vector<size_t> sizes;
    // One word is less than a block and passes through unchanged; 40 words make 20 blocks.
    for (size_t words = 1; words <= 40; ++words)
        sizes.push_back(4 * words);
    sizes.push_back(640 * 650 * 4);
    // Thirteen more words add six blocks and an odd word to the large buffer.
    sizes.push_back(640 * 650 * 4 + 4 * 13);
    for (uint16_t bits : {24, 32})
        for (size_t size : sizes) {
            const auto& key = bits == 32 ? assets.Key32 : assets.Key24;
            const auto plain = Pattern(size);
            const auto stored = NettleEncipher(key, plain);
            auto buffer = stored;
            CCBitmapInfoHeader header = HeaderFor(bits, size);
            DecipherBitmapBits(buffer.data(), &header);
            ASSERT_EQ(buffer, plain) << bits << " bits, " << size << " bytes";

            // Out of place, through the cipher's own interface, the stored words stay untouched.
            BitmapCipher cipher(ProgramCipherTables());
            cipher.Init(key.data());
            // The output starts with a filler pattern, so a word that Decipher fails to write
            // shows up as a mismatch. That includes the odd last word, which has to be copied
            // across.
            std::vector<uint32_t> in(size / 4), out(size / 4, 0xA5A5A5A5u);
            std::memcpy(in.data(), stored.data(), size);
            cipher.Decipher(in.data(), out.data(), in.size());
            ASSERT_EQ(std::memcmp(out.data(), plain.data(), size), 0) << bits << ", " << size;
            ASSERT_EQ(std::memcmp(in.data(), stored.data(), size), 0);
        }
}

TEST(BitmapDecipher, TheKeyDependsOnTheDepth) {
    const auto stored = Pattern(64);
    auto as24 = stored, as32 = stored;
    CCBitmapInfoHeader header24 = HeaderFor(24, 64), header32 = HeaderFor(32, 64);
    DecipherBitmapBits(as24.data(), &header24);
    DecipherBitmapBits(as32.data(), &header32);
    EXPECT_NE(as24, as32);
    // Rules out that one of the two differs merely because the 24-bit buffer was left alone.
    EXPECT_NE(as24, stored);
}

TEST(BitmapDecipher, EncipheredResourceLoadsAsPlainPixelsThroughTheHook) {
    auto dib = MakeSolidDIB(3, 2, 32, {200, 100, 50, 128});
    CCBitmapInfoHeader header;
    header.Read(dib);
    // Pixels follow the 40-byte header: 3 x 2 pixels of 4 bytes are 24 bytes, or three blocks. The
    // size goes into a local copy of the header and is not written back to the resource.
    header.biSizeImage = static_cast<uint32_t>(dib.size() - 40);
    EncipherBitmapBits(dib.data() + 40, &header);
    SetBitmapHook(0, &DecipherBitmapBits);
    CCBitmap bitmap(dib, false);
    SetBitmapHook(0, CCPixelLoadHook{nullptr});
    ASSERT_TRUE(bitmap.Valid);
    // At alpha 128 the colours are halved: 200 * 128 / 256 = 100, and 100 and 50 become 50 and 25.
    // Premultiplying before deciphering would not give these values.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(PixelOf(bitmap, x, y), (PixelBytes{100, 50, 25, 128}));
}

TEST(BitmapDecipher, EveryColourAtEveryAlphaLoadsPremultiplied) {
    // Row y holds alpha y; across the 259 columns (not a multiple of four pixels) each channel
    // takes every byte value.
    const int32_t width = 259, height = 256;
    std::vector<PixelBytes> pixels;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            pixels.push_back({uint8_t(x), uint8_t(255 - x), uint8_t(x * 7 + y), uint8_t(y)});
    auto dib = MakePackedDIB(width, height, 32, pixels);
    CCBitmapInfoHeader header;
    header.Read(dib);
    EncipherBitmapBits(dib.data() + 40, &header);
    SetBitmapHook(0, &DecipherBitmapBits);
    CCBitmap bitmap(dib, false);
    SetBitmapHook(0, CCPixelLoadHook{nullptr});
    ASSERT_TRUE(bitmap.Valid);
    // Alpha 255 is an exception, since 200 * 255 / 256 would give 199 and darken opaque pixels.
    // Other alphas divide by 256 and round down.
    auto scaled = [](uint8_t c, uint8_t a) { return a == 255 ? c : uint8_t(c * a / 256); };
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // The list holds the top row first, the same way up as PixelOf counts y.
            const PixelBytes& p = pixels[size_t(y * width + x)];
            ASSERT_EQ(PixelOf(bitmap, x, y),
                      (PixelBytes{scaled(p.B, p.A), scaled(p.G, p.A), scaled(p.R, p.A), p.A}))
                << x << ", " << y;
        }
}

} // namespace
