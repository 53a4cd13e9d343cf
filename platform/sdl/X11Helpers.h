#pragma once

#include "base/CCRect.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace platform::sdl {

// The bytes of a row of the flags that ShapeRuns keeps: one bit a pixel, pixel x in bit x & 7 of
// byte x >> 3, each row starting on a byte.
size_t ShapeRowBytes(int32_t width);

// Whether any pixel of the rectangle changed between key colour and not against the flags that
// ShapeRuns keeps: the cheap test made on every present.
bool ShapeChanged(const uint32_t* pixels, int32_t stride, uint32_t key, const CCRect& rect,
                  const uint8_t* transparent, int32_t width);

// Works out the colour-keyed shape of a rectangle of a window's image (pixels 0x..RRGGBB, top row
// first, stride in pixels). transparent holds the flags of the whole window (width wide, rows of
// ShapeRowBytes) and is brought up to date; opaque receives the runs of the rectangle that are not
// of the key colour, row by row. Returns whether any flag in the rectangle changed.
bool ShapeRuns(const uint32_t* pixels, int32_t stride, uint32_t key, const CCRect& rect,
               uint8_t* transparent, int32_t width, std::vector<CCRect>& opaque);

// Replaces the window's shape inside the rectangle by the opaque runs (X Shape extension on the
// X window behind the SDL window). False when the window is not an X window.
bool ApplyShape(SDL_Window* window, const CCRect& rect, const std::vector<CCRect>& opaque);

// The pointer's position on the screen, and whether the left button is down, asked of the X
// server of the window.
bool QueryPointer(SDL_Window* window, CCPoint& screen, bool* leftDown);

// For an X event that SDL passes on as it is (SDL_SYSWMEVENT): whether it is a press of the left
// button, and its X window and point in that window as the server saw them. SDL's own button
// events give the point of the last motion, which is stale once the window moved under a pointer
// that stood still.
bool LeftPressOf(const SDL_Event& event, uint64_t& xwindow, CCPoint& inWindow);

// The X window behind an SDL window; 0 when it is not an X window.
uint64_t X11WindowOf(SDL_Window* window);

// Marks a window that is not yet mapped as a modal window of the one it is transient for
// (_NET_WM_STATE_MODAL), so that a window manager keeps it above that window and hands it the
// focus when that window is activated. False when the window is not an X window.
bool SetModalState(SDL_Window* window);

// Keeps a wake-up that SDL sends from another thread to a window that has just been destroyed
// (SDL sends it on a connection of its own, which the server may serve after the destruction)
// from ending the process: that one error is ignored, every other goes to the handler before.
void IgnoreLateWakeUps();

} // namespace platform::sdl
