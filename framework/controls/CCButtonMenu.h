#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/controls/CCOnOffButton.h"

// A button that opens a popup menu of its owner's strings; every choice is reported, a repeated
// one too, and the value goes back to -1 (nothing chosen) in between.
class CCButtonMenu : public CCOnOffButton {
public:
    std::vector<std::string> Strings;
    uint32_t StringCount = 0;
    uint8_t PopupOpen = 0;

    CCButtonMenu(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 uint32_t stripId, int32_t ignored, bool bitmapFlag, CCPageObject* listener,
                 uint16_t groupBits);
    ~CCButtonMenu() override;

    void SetStrings(const char* const* strings, uint32_t count);
    // The chosen string's index, or -1 when the menu was dismissed, is already open or would
    // be empty.
    int32_t Popup(CCMouseMsg* message);

    uint32_t GetCursor(const CCPoint& point) override;
    bool HandleMessage(CCMsg* message) override;
    bool HandleMouse(CCMouseMsg* message) override;
    void DrawContent(CCDrawContext* context) override;
};
