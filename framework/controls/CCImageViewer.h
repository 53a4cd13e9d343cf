#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "framework/controls/CControl.h"

class CCBitmap;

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
