#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/controls/CControl.h"

namespace platform {
class PopupMenu;
}

// The cursor over a menu selector: the same id as the buttons', for which no cursor exists, so
// the pointer keeps its shape.
constexpr uint32_t CCCURSOR_MENU = 300;

// What the two menu selectors share: the current choice written on a stretchable background
// in a text rectangle, the popup that offers the choices, and the model updates.
class CCMenuSelectorBase : public CControl {
public:
    CCRect TextRect;
    // Horizontal and vertical inset of the text, stored negated.
    CCPoint TextInsets;
    // Width of the background's right end kept when the selector is narrower than its bitmap.
    int32_t EndCap = 3;
    // Set when the items change, cleared by each draw.
    uint8_t ItemsChanged = 0;
    // Set while the popup is open, so that a second one never opens over it.
    uint8_t PopupOpen = 0;

    void SetTextInsets(int32_t dx, int32_t dy);
    void SetEndCapWidth(int32_t width) { EndCap = width; }

    void OnMoved() override;
    uint32_t GetCursor(const CCPoint& point) override;
    // An integer parameter's number travels in Param2, any other value as the float.
    bool HandleMessage(CCMsg* message) override;
    bool IsContentChanged() override;

protected:
    CCMenuSelectorBase() = default;
    CCMenuSelectorBase(uint32_t id, const CCRect& rect, uint32_t bitmapId, CCPageObject* listener,
                       uint16_t groupBits);

    // The background, then the text (none for null or empty).
    void DrawSelector(CCDrawContext* context, const char* text);
    // Shows the menu at the screen point and waits: the chosen command, 0 when dismissed. Any
    // endless drag ends first, and the page manager knows that a nested loop runs meanwhile.
    uint32_t TrackMenu(const platform::PopupMenu& menu, const CCPoint& screen);
    // The popup's answer to a press inside: the value it chose, notified, and a redraw.
    void TakeChoice(int32_t chosen);
    // Copies at most size - 1 characters of text and terminates.
    static void CopyText(const char* text, char* buffer, size_t size);
};
