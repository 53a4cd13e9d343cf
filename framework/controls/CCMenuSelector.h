#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/controls/CCMenuSelectorBase.h"

class CCMouseMsg;

// A selector over a flat list of labels: it shows the current label on a stretchable background
// and offers the labels in a popup menu; its value is the index of the chosen label. The range
// stays 1, so a notification's normalized value is the index itself.
class CCMenuSelector : public CCMenuSelectorBase {
public:
    std::vector<std::string> Items;
    uint32_t ItemCount = 0;

    // The two arguments after the bitmap id are not used by the selector.
    CCMenuSelector(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   uint32_t bitmapId, int32_t unused1, int32_t unused2, CCPageObject* listener,
                   uint16_t groupBits);
    ~CCMenuSelector() override;

    // Replaces the labels with copies of count strings (a null array or count 0 empties it).
    void SetItems(const char* const* items, uint32_t count);
    void AddItem(const char* item);

    bool HandleMouse(CCMouseMsg* message) override;
    void DrawContent(CCDrawContext* context) override;
    void GetText(char* text, size_t size) override;

    // The current label, or the empty string when the value is no valid index.
    virtual const char* GetCurrentItemText();

private:
    void ItemsReplaced();
    // The chosen index, or -1 when the popup was dismissed or could not open.
    int32_t Popup(const CCMouseMsg* message);
};
