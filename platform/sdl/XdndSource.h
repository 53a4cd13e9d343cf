#pragma once

#include "platform/Event.h"

#include <string>
#include <vector>

// For tests of the SDL backend: a drag-and-drop source that speaks XDND to a window of ours over
// its own X connection, as a file manager would. It runs on its own thread while the window
// thread keeps delivering (the window's side of the protocol runs in the loop).
namespace platform::sdl {

// The X window behind a platform window, for the source to aim at; 0 when there is none.
unsigned long XWindowOf(WindowId window);

// Drags the files (absolute paths) onto the X window at the screen point and drops them. Returns
// true when the target took the drop and said it finished, within about two seconds.
bool DropByXdnd(unsigned long target, int screenX, int screenY,
                const std::vector<std::string>& files);

} // namespace platform::sdl
