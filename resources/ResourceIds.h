#pragma once

#include <cstdint>

#include "resources/SkinIds.h"

namespace resources {

// Font files (ResourceType::Font). The sans face comes in four styles, the display face in two
// weights.
enum class FontId : uint32_t {
    SansRegular = 1,
    SansBold = 2,
    SansItalic = 3,
    SansBoldItalic = 4,
    DisplayRegular = 11,
    DisplayBold = 12,
};

constexpr uint32_t ToId(FontId id) {
    return static_cast<uint32_t>(id);
}

// The window's icon (ResourceType::Icon), and the sizes of the desktop's icon files that the
// build draws and installs in the hicolor theme.
constexpr uint32_t WindowIconId = 1;
constexpr int32_t WindowIconSide = 64;
inline constexpr int32_t DesktopIconSizes[] = {48, 64, 128, 256};

} // namespace resources
