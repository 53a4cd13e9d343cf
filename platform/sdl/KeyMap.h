#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// The translation of SDL key codes (given as their numbers, so that this header needs no SDL)
// into Windows virtual-key codes, and of typed text into code points.
namespace platform::sdl {

// 0 for a key the program has no code for.
uint32_t VirtualKeyFromSdl(int32_t sdlKeycode);

// Code points of UTF-8 text; a malformed sequence gives U+FFFD and decoding goes on.
std::vector<uint32_t> DecodeUtf8(std::string_view text);

} // namespace platform::sdl
