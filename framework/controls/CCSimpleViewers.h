#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/controls/CControl.h"

class CCBitmap;

// A bare list control: a value of 0 and nothing else.
class CCListBox : public CControl {
public:
    CCListBox(uint32_t id, const CCRect& rect, int32_t min, int32_t max, CCPageObject* listener,
              uint16_t groupBits);
    ~CCListBox() override;
};

// Shows one bitmap given as a packed DIB in memory, whole at its top-left.
class CCImageViewer : public CControl {
public:
    std::unique_ptr<CCBitmap> Image;

    CCImageViewer(uint32_t id, const CCRect& rect, CCPageObject* listener, uint16_t groupBits);
    ~CCImageViewer() override;

    // Replaces the image; bytes that hold no loadable bitmap leave none.
    void SetImage(const uint8_t* packedDIB, size_t size);
    void DrawContent(CCDrawContext* context) override;
};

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
