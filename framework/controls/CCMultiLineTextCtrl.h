#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/controls/CControl.h"

// Lines of text, one band of the line height each, in the control's font and alignment.
class CCMultiLineTextCtrl : public CControl {
public:
    std::vector<std::string> Lines;
    uint32_t LineCount = 0;
    int32_t LineHeight = 16;

    CCMultiLineTextCtrl(uint32_t id, const CCRect& rect, CCPageObject* listener,
                        uint16_t groupBits);
    ~CCMultiLineTextCtrl() override;

    void SetLines(const char* const* texts, uint32_t count);
    void DrawContent(CCDrawContext* context) override;
};
