#pragma once

#include <string>

#include "framework/CCPlatform.h"
#include "platform/modal/PopupMenu.h"

namespace services_test {

// The application name entry that titles the boxes.
inline std::string BriskoName() {
    return "Brisko";
}

// A page manager as far as the platform services need one: its window.
struct Host : CCPlatformHost {
    platform::WindowId Window = platform::NoWindow;
    platform::WindowId GetPlatformWindow() const override { return Window; }
};

// A preset menu in small: an item, a separator, a submenu of two user presets, an item. Its rows
// in the top window: 3..25, separator 25..34, submenu 34..56, last 56..78.
inline platform::PopupMenu PresetMenu() {
    platform::PopupMenu user;
    user.AppendString(101, "User 1");
    user.AppendString(102, "User 2");
    platform::PopupMenu menu;
    menu.AppendString(1, "Factory");
    menu.AppendSeparator();
    menu.AppendSubmenu("User", user);
    menu.AppendString(3, "Last");
    return menu;
}

} // namespace services_test
