#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/CCRect.h"
#include "platform/modal/ModalTypes.h"

namespace platform {

enum class PopupMenuItemKind { String, Separator, Submenu };

struct PopupMenuItem {
    PopupMenuItemKind Kind = PopupMenuItemKind::String;
    uint32_t Command = 0; // String items: what TrackPopupMenu returns when it is chosen
    std::string Label;
    bool Checked = false;
    std::vector<PopupMenuItem> Submenu; // Submenu items
    bool operator==(const PopupMenuItem&) const = default;
};

// A popup menu as the program builds it: string items, separators, submenus, check marks set
// by position.
class PopupMenu {
public:
    void AppendString(uint32_t command, std::string label);
    void AppendSeparator();
    void AppendSubmenu(std::string label, PopupMenu submenu);
    // False when there is no item at that position.
    bool CheckByPosition(size_t position, bool checked);

    const std::vector<PopupMenuItem>& Items() const { return Entries; }
    bool Empty() const { return Entries.empty(); }

private:
    std::vector<PopupMenuItem> Entries;
};

// Opens the menu with its top-left corner at the screen point (moved to stay on the screen),
// waits in a nested loop and returns the chosen item's command, or 0 when the user dismissed it
// (Escape, or a click outside). Arrow keys, Return and the wheel move through it; a menu taller
// than the screen scrolls. On the headless backend the choice comes from the test's script.
uint32_t TrackPopupMenu(const PopupMenu& menu, WindowId owner, CCPoint screen);

} // namespace platform
