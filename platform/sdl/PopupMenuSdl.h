#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Event.h"

namespace platform::sdl {

// While it lives, a press of a mouse button on any of the program's desktop windows other than
// the menu's own calls onPress, also when the nested loop withholds that press from its window.
// The desktop gives a menu no other word of a click on the window it blocks. Does nothing unless
// the desktop backend runs.
class PopupMenuPressWatch {
public:
    PopupMenuPressWatch(std::function<std::vector<WindowId>()> menuWindows,
                        std::function<void()> onPress);
    ~PopupMenuPressWatch();
    PopupMenuPressWatch(const PopupMenuPressWatch&) = delete;
    PopupMenuPressWatch& operator=(const PopupMenuPressWatch&) = delete;

    // From the desktop's event watch: a press arrived at this SDL window.
    void Check(uint32_t sdlWindowId);

private:
    std::function<std::vector<WindowId>()> MenuWindows;
    std::function<void()> OnPress;
    bool Watching = false;
};

} // namespace platform::sdl
