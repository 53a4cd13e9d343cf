/*
 * Factories for the knobs, menus, captions and number fields that the page builders place. The
 * knob and text functions add what they make to the given parent, while the menu and number field
 * functions return a control that still has to be added. Knob sets are composed from single knobs,
 * which all go through one helper that pairs a knob with its value display. The two fill functions
 * put nested submenus into an extended menu made earlier. Fonts come from the page, so its label
 * font and menu font descriptor should be set before these run.
 */
#include "editor/PageFactories.h"

#include <cstdio>
#include <string>

#include "editor/CBackPage.h"
#include "editor/PageLayout.h"
#include "editor/PageOptions.h"
#include "framework/CCBitmapCache.h"
#include "framework/CCFont.h"
#include "framework/controls/CCMenuSelector.h"
#include "framework/controls/CCMenuSelectorEx.h"
#include "framework/controls/CCPotControl.h"
#include "framework/controls/CCTextCtrl.h"
#include "model/EditorIds.h"
#include "model/ParameterIndex.h"

namespace {

// Without a cache the width counts as 0, which puts a value display's left edge near the knob's
// middle.
int32_t BitmapWidth(uint32_t id) {
    CCBitmapCache* cache = GetBitmapCache();
    return cache ? cache->GetBitmapSize(id).Width : 0;
}

// Makes two siblings in the parent, the knob and the text field for its value, with the same
// groups so that both belong together.
void MakeKnobWithDisplay(CBackPage* page, uint32_t id, const CCPoint& at, CCPageObject* parent,
                         uint16_t groups, uint32_t valueBitmapId, int32_t displayOffset) {
    auto* knob = new CCPotControl(id, at.x, at.y, at.x + KnobFrameWidth, at.y + KnobHeight, 0, 1,
                                  KnobStripId, 0, true, nullptr, groups, 0);
    knob->AllocateValueText(32);
    knob->ShowValueText = 1;
    knob->ValueTextColour = {0, 0, 0, 255};
    parent->AddChild(knob);
    // Centres the display under the knob and shifts it one pixel left. With a frame 30 wide and a
    // bitmap 40 wide, it starts at -5 - 1, or 6 pixels left of the knob.
    const CCPoint displayAt{at.x + (KnobFrameWidth - BitmapWidth(valueBitmapId)) / 2 - 1,
                            at.y + displayOffset};
    // The parameter's id stays with the knob; the display gets DisplayOnlyId and is tied to the
    // knob by SetValueDisplay.
    auto* display = new CCTextCtrl(DisplayOnlyId, displayAt, valueBitmapId, nullptr, groups);
    display->TextAlign = 2;
    SetMenuFont(page, display);
    knob->SetValueDisplay(display);
    parent->AddChild(display);
}

// A missing font gives an empty box, so a caption measured with it has no width or height.
CCRect Measured(CCFont* font, const char* text) {
    return font ? font->MeasureBox(text) : CCRect{};
}

} // namespace

CCStaticTextCtrl* AddText(CCPageObject* parent, const char* text, CCFont* font, const CCRect& rect,
                          uint32_t align, uint16_t groups) {
    auto* caption = new CCStaticTextCtrl(DisplayOnlyId, rect, font, 0, nullptr, groups);
    caption->SetText(text);
    caption->TextAlign = align;
    parent->AddChild(caption);
    return caption;
}

void SetMenuFont(CBackPage* page, CCPageObject* object) {
    const std::span<const uint8_t> face = CBackPage::MenuFace();
    object->SetFontFromDescriptor(page->MenuFontDesc, face.data(),
                                  static_cast<uint32_t>(face.size()));
}

// The rectangle is exactly the measured text, with its top left corner at x, y.
void AddCaption(CCPageObject* parent, const char* text, CCFont* font, uint16_t groups, int32_t x,
                int32_t y) {
    const CCRect box = Measured(font, text);
    AddText(parent, text, font, {x, y, x + box.Width(), y + box.Height()}, 0, groups);
}

// x and y are the knob's corner, and the two lines stand above it, each 12 high. For y = 184 they
// cover 158 to 170 and 171 to 183. A null line is left out without moving the other.
void AddKnobCaption(CBackPage* page, CCPageObject* parent, const char* line1, const char* line2,
                    uint16_t groups, int32_t x, int32_t y) {
    if (line1)
        AddText(parent, line1, page->LabelFont, {x - 12, y - 26, x + 41, y - 14}, 2, groups);
    if (line2)
        AddText(parent, line2, page->LabelFont, {x - 12, y - 13, x + 41, y - 1}, 2, groups);
}

CCStaticTextCtrl* AddToggleCaption(CBackPage* page, CCPageObject* parent, const char* text,
                                   int32_t x, int32_t y) {
    if (!text)
        return nullptr;
    // The box is the 53 pixels left of the toggle, starting 3 below its top: a toggle at 140, 60
    // gets 87 to 140 across and 63 to 75 down.
    return AddText(parent, text, page->LabelFont, {x - 53, y + 3, x, y + 15}, 1, 0);
}

CCStaticTextCtrl* AddRowLabel(CBackPage* page, CCPageObject* parent, const char* caption,
                              bool withColon, int32_t right, int32_t top, uint16_t groups) {
    const std::string text = withColon ? std::string(caption) + " :" : std::string(caption);
    const CCRect box = Measured(page->LabelFont, text.c_str());
    // Fixed at its right edge, so longer text grows to the left: with right = 174, text 22 wide
    // starts at 152.
    return AddText(parent, text.c_str(), page->LabelFont,
                   {right - box.Width(), top, right, top + box.Height()}, 1, groups);
}

void MakeKnob(CBackPage* page, uint32_t id, const CCPoint& topLeft, CCPageObject* parent,
              uint16_t groups, uint32_t valueBitmapId) {
    // The display starts 30 pixels below the knob's top; the narrow knob uses 28.
    MakeKnobWithDisplay(page, id, topLeft, parent, groups, valueBitmapId, 30);
}

void MakeKnobNarrow(CBackPage* page, uint32_t id, const CCPoint& topLeft, CCPageObject* parent,
                    uint16_t groups, uint32_t valueBitmapId) {
    MakeKnobWithDisplay(page, id, topLeft, parent, groups, valueBitmapId, 28);
}

// The Hi and the plain knob share one place and the Lo knob is 48 below. Their group bits tell
// them apart, and extraGroups is added to all three. The casts are there because | on uint16_t
// gives an int.
void MakeKnobSet(CBackPage* page, uint32_t id, CCPageObject* parent, uint32_t valueBitmapId,
                 uint16_t extraGroups, int32_t x, int32_t y) {
    MakeKnob(page, Param::Hi(id), {x, y}, parent, static_cast<uint16_t>(extraGroups | GroupHi),
             valueBitmapId);
    MakeKnob(page, Param::Lo(id), {x, y + 48}, parent, static_cast<uint16_t>(extraGroups | GroupLo),
             valueBitmapId);
    MakeKnob(page, id, {x, y}, parent, static_cast<uint16_t>(extraGroups | GroupFixed),
             valueBitmapId);
}

// Same arrangement with a step of 44, but with no extra groups and always the number field bitmap.
void MakeKnobSetNarrow(CBackPage* page, uint32_t id, CCPageObject* parent, int32_t x, int32_t y) {
    MakeKnobNarrow(page, Param::Hi(id), {x, y}, parent, GroupHi, NumberFieldBitmapId);
    MakeKnobNarrow(page, Param::Lo(id), {x, y + 44}, parent, GroupLo, NumberFieldBitmapId);
    MakeKnobNarrow(page, id, {x, y}, parent, GroupFixed, NumberFieldBitmapId);
}

CCMenuSelector* MakeMenu(CBackPage* page, uint32_t id, int32_t width, const char* const* labels,
                         uint32_t count, uint16_t groups, int32_t x, int32_t y) {
    auto* menu = new CCMenuSelector(id, x, y, x + width, y + MenuHeight, MenuBackgroundId, 0, 0,
                                    nullptr, groups);
    // The items go in before RefreshValue, so the refresh already sees them.
    menu->SetItems(labels, count);
    menu->RefreshValue();
    menu->TextAlign = 2;
    SetMenuFont(page, menu);
    menu->SetEndCapWidth(MenuEndCap);
    return menu;
}

// Starts without items; the caller adds them or passes the menu to one of the fill functions.
CCMenuSelectorEx* MakeMenuEx(CBackPage* page, uint32_t id, int32_t width, uint16_t groups,
                             int32_t x, int32_t y) {
    auto* menu = new CCMenuSelectorEx(id, CCRect{x, y, x + width, y + MenuHeight}, MenuBackgroundId,
                                      0, 0, nullptr, groups);
    menu->RefreshValue();
    menu->TextAlign = 3;
    SetMenuFont(page, menu);
    menu->SetEndCapWidth(MenuEndCap);
    menu->SetTextInsets(2, 0);
    return menu;
}

// Adds four submenus of 32 controllers, covering 0 to 127. firstText is used only when first is
// set, and then takes value 0 ahead of the submenus.
void FillControllerMenu(CCMenuSelectorEx* menu, bool shortText, bool first, const char* firstText) {
    if (!menu)
        return;
    if (first)
        menu->AddItem(firstText, 0, MenuItemNormal, nullptr);
    struct Range {
        const char* Title;
        uint32_t From;
        uint32_t To;
    };
    char title[64];
    // Both ends of a range are included. A null title is built from the range, such as "7-bit
    // controllers (64 - 95)".
    for (const Range range :
         {Range{"14-bit controllers (Coarse)", 0, 31}, Range{"14-bit controllers (Fine)", 32, 63},
          Range{nullptr, 64, 95}, Range{nullptr, 96, 127}}) {
        const char* name = range.Title;
        if (!name) {
            std::snprintf(title, sizeof title, "7-bit controllers (%d - %d)",
                          static_cast<int>(range.From), static_cast<int>(range.To));
            name = title;
        }
        CCMenuSelectorEx* submenu = menu->AddItem(name, 0, MenuItemSubmenu, nullptr);
        // If a submenu can't be had, its whole range is left out and the next one is still tried.
        if (!submenu)
            continue;
        for (uint32_t c = range.From; c <= range.To; ++c) {
            const char* controllerName = ControllerName(c);
            char label[48];
            // snprintf cuts a label to 47 characters, so a long controller name is shortened
            // instead of overrunning the buffer.
            std::snprintf(label, sizeof label, "%d:%s", static_cast<int>(c),
                          controllerName ? controllerName : "(undefined)");
            char number[8];
            std::snprintf(number, sizeof number, "%d", static_cast<int>(c));
            // With a first entry, values move up by one to keep 0 free: controller 127 gets 128.
            // The short text is the bare controller number, without that shift.
            submenu->AddItem(label, first ? c + 1 : c, MenuItemNormal,
                             shortText ? number : nullptr);
        }
    }
}

void FillProgramChangeMenu(CCMenuSelectorEx* menu) {
    if (!menu)
        return;
    // Eight submenus of 16 programs, starting at 1, 17 and so on; the last, from 113, ends at 128.
    for (unsigned from = 1; from <= 113; from += 16) {
        char title[24];
        std::snprintf(title, sizeof title, "%u - %u", from, from + 15);
        CCMenuSelectorEx* submenu = menu->AddItem(title, 0, MenuItemSubmenu, nullptr);
        if (!submenu)
            continue;
        for (unsigned program = from; program < from + 16; ++program) {
            char label[8];
            std::snprintf(label, sizeof label, "%u", program);
            // The value is the number shown, counted from 1, so it runs from 1 to 128.
            submenu->AddItem(label, program, MenuItemNormal, nullptr);
        }
    }
}

// Sized by its bitmap, in no group, and returned without a parent.
CCTextCtrl* MakeNumberField(CBackPage* page, uint32_t id, const CCPoint& topLeft) {
    auto* field = new CCTextCtrl(id, topLeft, NumberFieldBitmapId, nullptr, 0);
    SetMenuFont(page, field);
    field->TextAlign = 2;
    return field;
}
