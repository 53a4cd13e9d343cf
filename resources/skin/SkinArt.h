#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "resources/CursorFile.h"
#include "resources/SkinIds.h"
#include "resources/skin/SkinImage.h"

// The art of every skin resource, drawn with cairo. Build-time code: the generator stores what
// these draw, and the resource tests compare the program's loaded bitmaps with it.
namespace skin {

// The bitmap of this id at the size of its entry in SkinBitmaps; nullopt for an unknown id.
std::optional<Image> DrawBitmap(uint32_t id);

// One cursor: straight (not premultiplied) 0xAARRGGBB pixels, top row first.
std::optional<resources::CursorPixels> DrawCursor(uint32_t id);

// The carried firmware image: the magic, the version, then opaque filler.
std::vector<uint8_t> MakeFirmwareImage();

// Per area of the skin (one source file each).
Image DrawMainBackground();
std::optional<Image> DrawFrameBitmap(const resources::BitmapLayout& layout);
std::optional<Image> DrawControlBitmap(const resources::BitmapLayout& layout);
std::optional<Image> DrawPanelBitmap(const resources::BitmapLayout& layout);

} // namespace skin
