#pragma once

#include "resources/skin/SkinPainter.h"

// The skin's colours: a dark graphite panel, pale display-like fields, amber and green as the
// only lit colours. The text colours the program draws on them are given beside.
namespace skin::palette {

inline constexpr Colour Magenta = Rgb(0xFF00FF); // the main window's transparent colour

inline constexpr Colour Body = Rgb(0x2C2E31);      // the pedal's panel
inline constexpr Colour BodyDark = Rgb(0x1D1E20);
inline constexpr Colour Page = Rgb(0x25272A);      // a tab page, pressed into the panel
inline constexpr Colour Section = Rgb(0x303236);   // raised sections on a page
inline constexpr Colour Metal = Rgb(0x9A9DA1);     // knob caps, bezels
inline constexpr Colour MetalDark = Rgb(0x55585C);
inline constexpr Colour Edge = Rgb(0x0E0F10);

inline constexpr Colour Caption = Rgb(0xFFFFFF, 0xB5 / 255.0); // label text (drawn by the program)
inline constexpr Colour BarText = Rgb(0xE0E0E0);
inline constexpr Colour Engraved = Rgb(0xC8CACC);  // texts in the art
inline constexpr Colour Dim = Rgb(0x8C8F93);

inline constexpr Colour Field = Rgb(0xC6D0BC);     // backlit display fields: dark green text
inline constexpr Colour FieldDark = Rgb(0xA9B59F);
inline constexpr Colour FieldText = Rgb(0x1E321E);

inline constexpr Colour Amber = Rgb(0xFFAD00);
inline constexpr Colour Green = Rgb(0x3CE65A);
inline constexpr Colour LcdBlack = Rgb(0x121314);

} // namespace skin::palette
