#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/controls/CCMenuSelectorBase.h"
#include "framework/controls/MenuItem.h"

class CCMouseMsg;

// A selector over a tree of items (labels, ids, separators, submenus, alternate texts): it shows
// the current item on a stretchable background and offers the tree in a popup menu; its value is
// the id of the chosen item. The range stays 1, so a notification's normalized value is the id.
class CCMenuSelectorEx : public CCMenuSelectorBase {
public:
    std::vector<MenuItem> Items;
    uint32_t ItemCount = 0;
    // 0: the popup checks every item that bears the current item's label; 1: only the item
    // whose id is the value.
    uint8_t CheckById = 0;

    // The two arguments after the bitmap id are not used by the selector.
    CCMenuSelectorEx(uint32_t id, const CCRect& rect, uint32_t bitmapId, int32_t unused1,
                     int32_t unused2, CCPageObject* listener, uint16_t groupBits);
    // The size comes from the background bitmap.
    CCMenuSelectorEx(uint32_t id, const CCPoint& topLeft, uint32_t bitmapId, int32_t unused1,
                     int32_t unused2, CCPageObject* listener, uint16_t groupBits);
    // An empty menu: the form of a submenu.
    CCMenuSelectorEx();
    ~CCMenuSelectorEx() override;

    // Appends an item of the given kind (MenuItemNormal, MenuItemSubmenu, MenuItemSeparator);
    // returns the new, empty submenu for a submenu item, else null. A null label is empty; a
    // normal item's id is capped at MenuMaxItemId, a separator's is MenuSeparatorId.
    CCMenuSelectorEx* AddItem(const char* label, uint32_t id, int32_t type,
                              const char* alternateText);
    // Deletes every submenu and removes every item.
    void ClearItems();
    // Appends copies of the source's items, its submenus copied deeply.
    void CopyItems(const CCMenuSelectorEx* source);
    void SetCheckById(bool byId) { CheckById = byId ? 1 : 0; }
    // Opens the popup at a screen point and returns the chosen id, or -1, leaving the value.
    int32_t PopupAt(const CCPoint& screen);

    bool HandleMouse(CCMouseMsg* message) override;
    void DrawContent(CCDrawContext* context) override;
    void GetText(char* text, size_t size) override;

    // The item of the tree (submenus searched depth first) whose id is the given one; null when
    // none is. Separators and submenu entries are never found.
    const MenuItem* FindItem(uint32_t id) const;
    // The id of the nearest normal item before (forward false) or after the one with the given
    // id, within that item's own level; the id itself at either end. False when no item has
    // the id.
    bool StepItem(uint32_t id, bool forward, uint32_t* stepped) const;

private:
    int32_t Popup(const CCPoint& screen);
    // The popup of a submenu, checked against the value of the selector that opens it.
    void BuildSubmenu(platform::PopupMenu& menu, int32_t value) const;
};
