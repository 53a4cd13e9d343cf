#pragma once

#include <sys/types.h>

struct SDL_Window;

namespace platform::sdl {

// Another program's windows kept with one of ours: the shown top-level windows of the processes
// of a process group (a chooser program and whatever it started), known by the desktop's word of
// whose they are (_NET_WM_PID, on this machine).

// Makes each of them that stands over no window yet transient for the owner, and modal, as the
// program's own boxes are, so that a window manager keeps it above the owner. True when at least
// one of the group's windows is shown.
bool StandOver(SDL_Window* owner, pid_t group);

// Raises them and gives the keyboard to the last: through the window manager where one runs,
// else directly. True when there was one.
bool BringUp(SDL_Window* owner, pid_t group);

} // namespace platform::sdl
