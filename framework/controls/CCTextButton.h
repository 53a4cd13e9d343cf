/*
 * Declares a control whose label changes font with its value, press and hover state; the fonts are
 * plain pointers that the button does not delete.
 */
#pragma once

#include <cstdint>
#include <string>

#include "framework/controls/CControl.h"

class CCFont;

// A button that shows a text label in its normal, hover or "on" font; momentary or latching.
class CCTextButton : public CControl {
public:
    std::string Label;
    CCFont* HoverFont = nullptr;
    CCFont* OnFont = nullptr;
    // Set by a press inside and cleared by the release that follows, whether the pointer is still
    // inside or not.
    uint8_t Pressed = 0;
    uint8_t Hovering = 0;
    uint8_t Toggle = 0;

    CCTextButton(uint32_t id, const CCRect& rect, CCFont* font, CCFont* hoverFont,
                 uint32_t backgroundId, CCPageObject* listener, uint16_t groupBits);
    ~CCTextButton() override;

    void SetText(const char* text);
    void SetOnFont(CCFont* font);
    void SetToggle(uint8_t toggle);

    uint32_t GetCursor(const CCPoint& point) override;
    bool HandleMessage(CCMsg* message) override;
    bool HandleMouse(CCMouseMsg* message) override;
    void DrawContent(CCDrawContext* context) override;
    void GetText(char* text, size_t size) override;
};
