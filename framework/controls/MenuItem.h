#pragma once

#include <cstdint>
#include <string>

class CCMenuSelectorEx;

// The id that marks a separator, and the highest id a normal item may carry: the popup's
// commands are the ids plus one, and the ids above this one are kept for the menu itself.
constexpr uint32_t MenuSeparatorId = 65535;
constexpr uint32_t MenuMaxItemId = 61439;

// The kinds of item that CCMenuSelectorEx::AddItem makes.
constexpr int32_t MenuItemNormal = 0;
constexpr int32_t MenuItemSubmenu = 1;
constexpr int32_t MenuItemSeparator = 2;

// One entry of a CCMenuSelectorEx item tree. A copy shares the submenu: only the menu that holds
// the item deletes it (ClearItems, destructor).
struct MenuItem {
    uint32_t Id = 0;
    std::string Label;
    // Shown in the closed selector in place of the label when not empty.
    std::string AlternateText;
    CCMenuSelectorEx* Submenu = nullptr;

    bool IsSeparator() const { return Submenu == nullptr && Id == MenuSeparatorId; }
    // An item that can be chosen: neither a separator nor a submenu's entry.
    bool IsNormal() const { return Submenu == nullptr && Id != MenuSeparatorId; }
};
