/*
 * Converts cursors to and from their resource bytes. Encoding writes what it is given unchecked,
 * while decoding tests the magic, the sizes and the exact length before it reads a pixel, so a
 * cursor outside the limits encodes but does not decode.
 */
#include "resources/CursorFile.h"

#include <algorithm>

namespace resources {

namespace {

constexpr uint8_t Magic[4] = {'B', 'C', 'U', 'R'};
constexpr size_t HeaderSize = 12;

// Keeps the low 16 bits, low byte first: 300 becomes 0x2C, 0x01.
void Put16(std::vector<uint8_t>& out, int32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

int32_t Get16(std::span<const uint8_t> bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8;
}

} // namespace

std::vector<uint8_t> EncodeCursor(const CursorPixels& cursor) {
    std::vector<uint8_t> out(Magic, Magic + 4);
    Put16(out, cursor.Width);
    Put16(out, cursor.Height);
    Put16(out, cursor.HotX);
    Put16(out, cursor.HotY);
    for (uint32_t pixel : cursor.Pixels)
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<uint8_t>(pixel >> shift));
    return out;
}

std::optional<CursorPixels> DecodeCursor(std::span<const uint8_t> bytes) {
    // The size test comes first because the comparison and the header reads below rely on it.
    if (bytes.size() < HeaderSize || !std::equal(Magic, Magic + 4, bytes.begin()))
        return std::nullopt;
    CursorPixels cursor;
    cursor.Width = Get16(bytes, 4);
    cursor.Height = Get16(bytes, 6);
    cursor.HotX = Get16(bytes, 8);
    cursor.HotY = Get16(bytes, 10);
    if (cursor.Width <= 0 || cursor.Height <= 0 || cursor.Width > CursorMaxSide ||
        cursor.Height > CursorMaxSide || cursor.HotX >= cursor.Width ||
        cursor.HotY >= cursor.Height)
        return std::nullopt;
    // The limits on the sides keep this at 65536 or less. A 32 by 32 cursor must be exactly 12 +
    // 4096 = 4108 bytes.
    const size_t count = size_t(cursor.Width) * cursor.Height;
    if (bytes.size() != HeaderSize + 4 * count)
        return std::nullopt;
    cursor.Pixels.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes.data() + HeaderSize + 4 * i;
        cursor.Pixels[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                           uint32_t(p[3]) << 24;
    }
    return cursor;
}

} // namespace resources
