#pragma once

// For code inside platform/sdl/ only (the modal pieces' desktop side): the SDL window behind a
// platform window, and a first look at its raw SDL events.

#include "platform/Event.h"

#include <SDL.h>

#include <functional>

namespace platform::sdl {

// The SDL window of a top-level window; null for a child window, an unknown window or when the
// SDL backend does not run.
SDL_Window* GetSdlWindow(WindowId window);

// The hook sees every SDL event of the window (by its SDL window id) before the translation;
// returning true consumes it. An empty hook removes it. The hook ends with the window.
using RawEventHook = std::function<bool(const SDL_Event&)>;
bool SetRawEventHook(WindowId window, RawEventHook hook);

} // namespace platform::sdl
