#pragma once

#include <cairo.h>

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

// The cap of a knob, as every knob of the skin has it: centre, radius in the context's units.
void PaintKnobCap(cairo_t* cr, double cx, double cy, double r);

// The program's icon, a knob of the skin on the pedal's panel, filling size x size units.
void PaintIcon(cairo_t* cr, double size);
// The icon at side x side pixels: straight (not premultiplied) 0xAARRGGBB, top row first.
resources::CursorPixels DrawIcon(int32_t side);

// Per area of the skin (one source file each).
Image DrawMainBackground();
std::optional<Image> DrawFrameBitmap(const resources::BitmapLayout& layout);
std::optional<Image> DrawControlBitmap(const resources::BitmapLayout& layout);
std::optional<Image> DrawPanelBitmap(const resources::BitmapLayout& layout);

} // namespace skin
