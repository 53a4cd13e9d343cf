#pragma once

#include <cstdint>

// The translation of SDL key codes (given as their numbers, so that this header needs no SDL)
// into Windows virtual-key codes.
namespace platform::sdl {

// 0 for a key the program has no code for.
uint32_t VirtualKeyFromSdl(int32_t sdlKeycode);

} // namespace platform::sdl
