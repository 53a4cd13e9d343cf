#pragma once

#include "framework/CCFont.h"

class CCImageStrip;

// A fixed-width font drawn from an image strip of glyphs, one frame per character from the
// space on (frame = character code - 32). The strip comes from the bitmap cache and is given
// back by the destructor.
class CCBitmapFont : public CCFont {
public:
    explicit CCBitmapFont(CCImageStrip* strip);
    ~CCBitmapFont() override;

    void DrawString(CCDrawContext* context, const char* text, const CCRect& rect,
                    int32_t alignment) override;
    void DrawStringCompact(CCDrawContext* context, const char* text, const CCRect& rect,
                           int32_t alignment) override;
    int32_t MeasureWidthOf(CCDrawContext* context, const char* text) override;
    int32_t MeasureWidth(const char* text) override;
    int32_t GetSize() override;

    CCImageStrip* Strip = nullptr;

private:
    int32_t CompactWidth(const char* text) const;
};
