#pragma once

// For tests of the real program: the close request a window manager sends when the user closes
// a window (WM_DELETE_WINDOW), sent over a connection of its own to any X window.
namespace platform::sdl {

// True when the request was sent to the window.
bool SendCloseRequest(unsigned long xWindow);

} // namespace platform::sdl
