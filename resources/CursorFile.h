#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/Cursor.h"
#include "resources/Resources.h"

// The program's cursor resources: "BCUR", then width, height, hot spot x and y (little-endian
// 16-bit each), then width * height pixels, top row first, each a little-endian 0xAARRGGBB with
// straight (not premultiplied) alpha.
namespace resources {

using CursorPixels = platform::CursorImage;

constexpr int32_t CursorMaxSide = 256;

std::vector<uint8_t> EncodeCursor(const CursorPixels& cursor);
// nullopt for bytes that are not a whole cursor of a sensible size with its hot spot inside.
std::optional<CursorPixels> DecodeCursor(std::span<const uint8_t> bytes);
// The embedded cursor of this id.
inline std::optional<CursorPixels> LoadCursor(uint32_t id) {
    return DecodeCursor(FindResource(ResourceType::Cursor, id));
}

} // namespace resources
