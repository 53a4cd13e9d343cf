#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Event.h"
#include "platform/NativeBackend.h"

namespace platform::sdl {

// The desktop's press watch (NativeBackend::WatchPresses): while it lives, a press of a mouse
// button on any of the program's desktop windows other than the menu's own calls onPress.
class PopupMenuPressWatch final : public detail::PressWatch {
public:
    PopupMenuPressWatch(std::function<std::vector<WindowId>()> menuWindows,
                        std::function<void()> onPress);
    ~PopupMenuPressWatch() override;
    PopupMenuPressWatch(const PopupMenuPressWatch&) = delete;
    PopupMenuPressWatch& operator=(const PopupMenuPressWatch&) = delete;

    // From the desktop's event watch: a press arrived at this SDL window.
    void Check(uint32_t sdlWindowId);

private:
    std::function<std::vector<WindowId>()> MenuWindows;
    std::function<void()> OnPress;
};

} // namespace platform::sdl
