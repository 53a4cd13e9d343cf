/*
 * Builds the complete image in memory and opens the output file only at the end. Write turns the
 * pixels into filtered rows, wraps them in a zlib stream with its Adler-32 sum, and passes that to
 * Chunk, which adds the length and the CRC. Put32 supplies the big-endian numbers that the chunks
 * and the checksum need.
 */
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/CCBitmap.h"

// Writes a 32-bit bitmap (alpha ignored) as an RGB PNG of stored deflate blocks: large, but
// needs no library, and any viewer opens it.
namespace pagepng {

// The value is inverted on entry and again on return, so an earlier result can be passed as crc to
// continue over more data, and empty data returns crc unchanged.
inline uint32_t Crc(const uint8_t* data, size_t size, uint32_t crc = 0) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// The length counts the body alone, while the CRC covers type and body, hence the joined buffer.
// The type needs at least four characters.
inline void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
    Put32(out, static_cast<uint32_t>(body.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    Put32(out, Crc(typed.data(), typed.size()));
}

inline bool Write(const std::string& path, const CCBitmap& bitmap) {
    const int32_t width = bitmap.Width;
    const int32_t height = bitmap.Height;
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(height) * (static_cast<size_t>(width) * 3 + 1));
    for (int32_t y = 0; y < height; ++y) {
        // Every PNG row starts with its filter type; 0 means unfiltered.
        raw.push_back(0);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = bitmap.PixelAt(x, y);
            raw.push_back(p[2]);
            raw.push_back(p[1]);
            raw.push_back(p[0]);
        }
    }
    std::vector<uint8_t> zlib{0x78, 0x01};
    // A stored block's length has 16 bits, so 640 x 650 pixels, 1248650 bytes with the filter
    // bytes, take 19 full blocks and one of 3485. The test for at == 0 still emits a final block
    // when there are no pixels.
    for (size_t at = 0; at < raw.size() || at == 0;) {
        const size_t block = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + block >= raw.size();
        zlib.push_back(last ? 1 : 0);
        zlib.push_back(static_cast<uint8_t>(block));
        zlib.push_back(static_cast<uint8_t>(block >> 8));
        zlib.push_back(static_cast<uint8_t>(~block));
        zlib.push_back(static_cast<uint8_t>(~block >> 8));
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                    raw.begin() + static_cast<std::ptrdiff_t>(at + block));
        at += block;
        if (last)
            break;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    Put32(zlib, (b << 16) | a);

    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    Put32(header, static_cast<uint32_t>(width));
    Put32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", zlib);
    Chunk(png, "IEND", {});
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // Closing comes first so that it also happens after a short write; buffered data may fail only
    // here.
    return std::fclose(file) == 0 && written;
}

} // namespace pagepng
