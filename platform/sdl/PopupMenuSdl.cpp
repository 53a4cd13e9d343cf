/*
 * Reports mouse presses outside an open popup menu. The constructor registers the object with SDL,
 * whose event watch hands each button press to Check, and the destructor takes it out again.
 */
#include "platform/sdl/PopupMenuSdl.h"

#include <algorithm>

#include "platform/sdl/SdlAccess.h"

namespace platform::sdl {

namespace {

int WatchPresses(void* data, SDL_Event* event) {
    if (event->type != SDL_MOUSEBUTTONDOWN)
        return 1;
    auto* watch = static_cast<PopupMenuPressWatch*>(data);
    watch->Check(event->button.windowID);
    return 1;
}

} // namespace

PopupMenuPressWatch::PopupMenuPressWatch(std::function<std::vector<WindowId>()> menuWindows,
                                         std::function<void()> onPress)
    : MenuWindows(std::move(menuWindows)), OnPress(std::move(onPress)) {
    SDL_AddEventWatch(WatchPresses, this);
}

PopupMenuPressWatch::~PopupMenuPressWatch() {
    // Needs the same function and pointer as the registration, or SDL would go on calling into a
    // destroyed object.
    SDL_DelEventWatch(WatchPresses, this);
}

void PopupMenuPressWatch::Check(uint32_t sdlWindowId) {
    // Asked anew at each press, so the answer follows the windows the menu has now.
    const std::vector<WindowId> own = MenuWindows();
    const bool onMenu = std::any_of(own.begin(), own.end(), [&](WindowId id) {
        SDL_Window* window = GetSdlWindow(id);
        return window && SDL_GetWindowID(window) == sdlWindowId;
    });
    if (!onMenu && OnPress)
        OnPress();
}

} // namespace platform::sdl
