/*
 * Offers a tree of items for choice, where a submenu is another selector of this same class, owned
 * by the item that opens it. The value is the id of the chosen item, not a position, so drawing,
 * stepping and checking all search the tree for that id. A press builds the whole platform menu
 * anew from the tree, waits for the command and turns it back into an id.
 */
#include "framework/controls/CCMenuSelectorEx.h"

#include <algorithm>

#include "framework/CCBitmap.h"
#include "framework/CCPageManager.h"
#include "platform/modal/PopupMenu.h"

CCMenuSelectorEx::CCMenuSelectorEx(uint32_t id, const CCRect& rect, uint32_t bitmapId,
                                   int32_t unused1, int32_t unused2, CCPageObject* listener,
                                   uint16_t groupBits)
    : CCMenuSelectorBase(id, rect, bitmapId, listener, groupBits) {
    (void)unused1;
    (void)unused2;
}

CCMenuSelectorEx::CCMenuSelectorEx(uint32_t id, const CCPoint& topLeft, uint32_t bitmapId,
                                   int32_t unused1, int32_t unused2, CCPageObject* listener,
                                   uint16_t groupBits)
    : CCMenuSelectorEx(id, CCRect{topLeft.x, topLeft.y, topLeft.x, topLeft.y}, bitmapId, unused1,
                       unused2, listener, groupBits) {
    if (Background)
        SetRect({topLeft.x, topLeft.y, topLeft.x + Background->Width,
                 topLeft.y + Background->Height});
    // The base constructor took the text rectangle from the empty starting frame, so it is worked
    // out again from the final one.
    OnMoved();
}

CCMenuSelectorEx::CCMenuSelectorEx() = default;

CCMenuSelectorEx::~CCMenuSelectorEx() {
    ClearItems();
}

// ---- Items ----

CCMenuSelectorEx* CCMenuSelectorEx::AddItem(const char* label, uint32_t id, int32_t type,
                                            const char* alternateText) {
    MenuItem item;
    item.Label = label ? label : "";
    if (alternateText)
        item.AlternateText = alternateText;
    CCMenuSelectorEx* submenu = nullptr;
    if (type == MenuItemSubmenu) {
        // Owned by this menu through the item: ClearItems and the destructor delete it.
        submenu = new CCMenuSelectorEx();
        // The submenu starts empty and the caller fills it through the returned pointer. That
        // pointer survives growth of Items, because the item holds only the address; it ends with
        // ClearItems or this menu's destruction.
        item.Submenu = submenu;
        item.Id = id;
    } else if (type == MenuItemSeparator) {
        // A separator gets the reserved id whatever id was passed.
        item.Id = MenuSeparatorId;
    } else {
        // Ids above the limit are all cut to it, so two such items would share one id.
        item.Id = std::min(id, MenuMaxItemId);
    }
    Items.push_back(std::move(item));
    ItemCount = static_cast<uint32_t>(Items.size());
    // The value holds an id, so its limit is the largest id and not the item count.
    Max = static_cast<int32_t>(MenuMaxItemId);
    ItemsChanged = 1;
    return submenu;
}

void CCMenuSelectorEx::ClearItems() {
    // Deleting a submenu runs its destructor, which clears its own items, so the whole tree below
    // goes. Pointers from FindItem or AddItem into it are dead afterwards.
    for (MenuItem& item : Items) {
        delete item.Submenu;
        item.Submenu = nullptr;
    }
    Items.clear();
    ItemCount = 0;
    ItemsChanged = 1;
}

void CCMenuSelectorEx::CopyItems(const CCMenuSelectorEx* source) {
    // Copying a menu onto itself would append to the list while walking it, so it is refused.
    // Otherwise the copies are added behind the items already here.
    if (!source || source == this)
        return;
    for (const MenuItem& item : source->Items) {
        if (item.Submenu) {
            const char* alternate = item.AlternateText.c_str();
            // Each submenu is rebuilt as a new selector and filled by recursion, so the two trees
            // share no pointers and can be destroyed in either order.
            if (CCMenuSelectorEx* copy =
                    AddItem(item.Label.c_str(), item.Id, MenuItemSubmenu, alternate))
                copy->CopyItems(item.Submenu);
        } else if (item.IsSeparator()) {
            AddItem(item.Label.c_str(), item.Id, MenuItemSeparator, item.AlternateText.c_str());
        } else {
            AddItem(item.Label.c_str(), item.Id, MenuItemNormal, item.AlternateText.c_str());
        }
    }
}

// Searches depth first in list order, and the first match wins where ids repeat. An item that
// opens a submenu is never returned itself, only what lies inside it. The pointer leads into
// Items, so adding or clearing items can make it invalid.
const MenuItem* CCMenuSelectorEx::FindItem(uint32_t id) const {
    for (const MenuItem& item : Items) {
        if (item.Submenu) {
            if (const MenuItem* found = item.Submenu->FindItem(id))
                return found;
        } else if (item.IsNormal() && item.Id == id) {
            return &item;
        }
    }
    return nullptr;
}

// Steps within the list that holds the id and never crosses into a parent or submenu. With the
// normal items 5 and 9 around a separator, forward from 5 gives 9, and forward from 9 gives 9
// again with true. False means that the id was not found, and stepped is then left untouched.
bool CCMenuSelectorEx::StepItem(uint32_t id, bool forward, uint32_t* stepped) const {
    for (size_t i = 0; i < Items.size(); ++i) {
        const MenuItem& item = Items[i];
        if (item.Submenu) {
            if (item.Submenu->StepItem(id, forward, stepped))
                return true;
            continue;
        }
        if (!item.IsNormal() || item.Id != id)
            continue;
        *stepped = id;
        if (forward) {
            for (size_t j = i + 1; j < Items.size(); ++j)
                if (Items[j].IsNormal()) {
                    *stepped = Items[j].Id;
                    break;
                }
        } else {
            // The index is unsigned, so it is tested before it is lowered: the walk starts at i -
            // 1 and ends after 0.
            for (size_t j = i; j-- > 0;)
                if (Items[j].IsNormal()) {
                    *stepped = Items[j].Id;
                    break;
                }
        }
        return true;
    }
    return false;
}

// ---- Look ----

void CCMenuSelectorEx::GetText(char* text, size_t size) {
    if (!text || size == 0)
        return;
    // A negative value means no choice; the test keeps it from being cast to a huge id.
    const MenuItem* item = Value >= 0 ? FindItem(static_cast<uint32_t>(Value)) : nullptr;
    CopyText(item ? item->Label.c_str() : "", text, size);
}

void CCMenuSelectorEx::DrawContent(CCDrawContext* context) {
    if (!IsShown())
        return;
    const MenuItem* item = Value >= 0 ? FindItem(static_cast<uint32_t>(Value)) : nullptr;
    const char* text = nullptr;
    // The alternate text replaces the label on the closed selector only; GetText and the popup
    // keep to the label.
    if (item)
        text = item->AlternateText.empty() ? item->Label.c_str() : item->AlternateText.c_str();
    DrawSelector(context, text);
}

// ---- Popup ----

void CCMenuSelectorEx::BuildSubmenu(platform::PopupMenu& menu, int32_t value) const {
    // The value is handed down from the top menu, as the choice is stored there. The search covers
    // this submenu and those below it, so current is null when the choice lies elsewhere, and
    // nothing is checked.
    const MenuItem* current = value >= 0 ? FindItem(static_cast<uint32_t>(value)) : nullptr;
    for (size_t position = 0; position < Items.size(); ++position) {
        const MenuItem& item = Items[position];
        if (item.Submenu) {
            platform::PopupMenu submenu;
            item.Submenu->BuildSubmenu(submenu, value);
            // The child menu is complete before it is moved into its parent.
            menu.AppendSubmenu(item.Label, std::move(submenu));
        } else if (item.IsSeparator()) {
            menu.AppendSeparator();
            continue;
        } else {
            menu.AppendString(item.Id + 1, item.Label);
        }
        if (current && item.Label == current->Label && static_cast<int64_t>(item.Id) == value)
            menu.CheckByPosition(position, true);
    }
}

int32_t CCMenuSelectorEx::Popup(const CCPoint& screen) {
    if (PopupOpen || Items.empty())
        return -1;
    const MenuItem* current = Value >= 0 ? FindItem(static_cast<uint32_t>(Value)) : nullptr;
    platform::PopupMenu menu;
    for (size_t position = 0; position < Items.size(); ++position) {
        const MenuItem& item = Items[position];
        // Compared in 64 bits, so that a large unsigned id cannot equal a negative value.
        const bool hasValue = static_cast<int64_t>(item.Id) == Value;
        bool checked = false;
        if (item.Submenu) {
            platform::PopupMenu submenu;
            item.Submenu->BuildSubmenu(submenu, Value);
            menu.AppendSubmenu(item.Label, std::move(submenu));
            checked = current && item.Label == current->Label && hasValue;
        } else if (item.IsSeparator()) {
            menu.AppendSeparator();
        } else {
            menu.AppendString(item.Id + 1, item.Label);
            // By label, every item that shares the current item's label is checked.
            checked = CheckById ? hasValue : current && item.Label == current->Label;
        }
        if (checked)
            menu.CheckByPosition(position, true);
    }
    // Undoes the 1 added to each id: id 7 is offered as command 8 and returns as 7, and a
    // dismissal's 0 becomes -1.
    return static_cast<int32_t>(TrackMenu(menu, screen)) - 1;
}

// Only returns the chosen id. The value stays as it was and no notification is sent, unlike a
// press on the selector.
int32_t CCMenuSelectorEx::PopupAt(const CCPoint& screen) {
    return Popup(screen);
}

// ---- Mouse ----

bool CCMenuSelectorEx::HandleMouse(CCMouseMsg* message) {
    if (!Enabled || !IsShown() || !RectContainsPoint(Frame, {message->X, message->Y}))
        return false;
    if (message->Code == CCMSG_LBUTTONDOWN) {
        if (CCPageManager* manager = GetManager())
            manager->SetHover(this);
        TakeChoice(Popup({message->ScreenX, message->ScreenY}));
        return true;
    }
    if (message->Code == CCMSG_MOUSEWHEEL) {
        const auto delta = static_cast<int32_t>(message->Param1);
        uint32_t stepped = 0;
        // A negative delta moves forward. At either end StepItem returns the same id, so the value
        // stays; the wheel message counts as handled even when the id is not in the menu.
        if (Value >= 0 && StepItem(static_cast<uint32_t>(Value), delta < 0, &stepped))
            SetValue(static_cast<int32_t>(stepped),
                     {.Notify = true, .Redraw = true, .SelfOnly = true});
        return true;
    }
    return false;
}
