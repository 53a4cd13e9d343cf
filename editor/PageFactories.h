#pragma once

#include <cstdint>

#include "base/CCRect.h"
#include "resources/SkinIds.h"

class CBackPage;
class CCFont;
class CCMenuSelector;
class CCMenuSelectorEx;
class CCPageObject;
class CCStaticTextCtrl;
class CCTextCtrl;

// The standard shapes the tab builders make their controls in. Positions are relative to the
// parent the result is added to.

// Knobs are frames of the knob strip; menus are 16 high on the stretchable menu field; number
// fields sit on the number field.
inline constexpr uint32_t KnobStripId = resources::ToId(resources::BitmapId::Knob);
inline constexpr int32_t KnobFrameWidth = resources::KnobFrameWidth;
inline constexpr int32_t KnobHeight = resources::KnobFrameHeight;
inline constexpr uint32_t MenuBackgroundId = resources::ToId(resources::BitmapId::MenuField);
inline constexpr int32_t MenuHeight = 16;
inline constexpr int32_t MenuEndCap = resources::MenuFieldEndCap;
inline constexpr uint32_t NumberFieldBitmapId = resources::ToId(resources::BitmapId::NumberField);
inline constexpr uint32_t WideNumberFieldBitmapId =
    resources::ToId(resources::BitmapId::WideNumberField);

// A text of the page (DisplayOnlyId) in the given box, font and alignment.
CCStaticTextCtrl* AddText(CCPageObject* parent, const char* text, CCFont* font, const CCRect& rect,
                          uint32_t align, uint16_t groups);
// The menu font: the page's menu descriptor with the display face's regular weight.
void SetMenuFont(CBackPage* page, CCPageObject* object);

// A left-aligned caption sized to its text.
void AddCaption(CCPageObject* parent, const char* text, CCFont* font, uint16_t groups, int32_t x,
                int32_t y);
// Up to two centred lines above a knob whose top-left corner is (x, y); a null line is left out.
void AddKnobCaption(CBackPage* page, CCPageObject* parent, const char* line1, const char* line2,
                    uint16_t groups, int32_t x, int32_t y);
// The right-aligned label left of a toggle at (x, y); null when text is null.
CCStaticTextCtrl* AddToggleCaption(CBackPage* page, CCPageObject* parent, const char* text,
                                   int32_t x, int32_t y);
// A row label: the caption with " :" after it (or as it stands), in the page's label font,
// right-aligned so that it ends at right, its top at top.
CCStaticTextCtrl* AddRowLabel(CBackPage* page, CCPageObject* parent, const char* caption,
                              bool withColon, int32_t right, int32_t top, uint16_t groups);

// A knob with its value display 30 (narrow: 28) pixels under it.
void MakeKnob(CBackPage* page, uint32_t id, const CCPoint& topLeft, CCPageObject* parent,
              uint16_t groups, uint32_t valueBitmapId);
void MakeKnobNarrow(CBackPage* page, uint32_t id, const CCPoint& topLeft, CCPageObject* parent,
                    uint16_t groups, uint32_t valueBitmapId);
// The Hi knob (Param::Hi(id)) at (x, y), the Lo knob (Param::Lo(id)) 48 lower and the fixed knob
// (id) at (x, y), made last so that it lies above the Hi knob.
void MakeKnobSet(CBackPage* page, uint32_t id, CCPageObject* parent, uint32_t valueBitmapId,
                 uint16_t extraGroups, int32_t x, int32_t y);
// The same of narrow knobs, the Lo knob 44 lower, on the number field.
void MakeKnobSetNarrow(CBackPage* page, uint32_t id, CCPageObject* parent, int32_t x, int32_t y);

// A menu of a fixed list; not yet added to any parent.
CCMenuSelector* MakeMenu(CBackPage* page, uint32_t id, int32_t width, const char* const* labels,
                         uint32_t count, uint16_t groups, int32_t x, int32_t y);
// An empty item-tree menu for the caller to fill; not yet added.
CCMenuSelectorEx* MakeMenuEx(CBackPage* page, uint32_t id, int32_t width, uint16_t groups,
                             int32_t x, int32_t y);
// The MIDI controllers in four submenus, with an optional first item of value 0 (the
// controllers then count from 1); shortText shows the number alone in the closed menu.
void FillControllerMenu(CCMenuSelectorEx* menu, bool shortText, bool first, const char* firstText);
// The programs 1..128 in eight submenus of sixteen.
void FillProgramChangeMenu(CCMenuSelectorEx* menu);
// A number field on the number field bitmap; not yet added.
CCTextCtrl* MakeNumberField(CBackPage* page, uint32_t id, const CCPoint& topLeft);
