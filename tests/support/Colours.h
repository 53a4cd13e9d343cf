#pragma once

#include <cstdint>

// The plain colours the control tests paint their bitmaps with and look for on the screen.
inline constexpr uint32_t Red = 0xFF0000;
inline constexpr uint32_t Green = 0x00FF00;
inline constexpr uint32_t Blue = 0x0000FF;
inline constexpr uint32_t White = 0xFFFFFF;
inline constexpr uint32_t Yellow = 0xFFFF00;
