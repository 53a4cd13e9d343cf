#pragma once

#include <cstdint>

#include "base/CCRect.h"

class CCBitmap;
class CCDrawContext;
class CCFont;
struct CCFontDesc;

// The few drawing-context, bitmap-cache and font-cache calls that the page tree makes, in one
// place.
class CCDrawAdapter {
public:
    explicit CCDrawAdapter(CCDrawContext* context) : Context(context) {}

    void PushClip();
    void PopClip();
    void IntersectClip(const CCRect& rect);
    bool ClipEmpty() const;
    CCRect GetClip() const;
    // Multiplies the context alpha by alpha / 255 and returns the alpha it had before.
    uint8_t MultiplyAlpha(uint8_t alpha);
    uint8_t GetAlpha() const;
    void SetAlpha(uint8_t alpha);
    // The context's whole area, for clipping what is copied to the screen.
    CCRect Bounds() const;
    void DrawBitmapAt(CCBitmap* bitmap, const CCPoint& topLeft);

private:
    CCDrawContext* Context;
};

bool CCBitmapHasAlpha(const CCBitmap* bitmap);
// Gives a counted reference back to the bitmap cache; null does nothing.
void CCReleaseBackground(CCBitmap* bitmap);
// A new counted reference to a bitmap of the cache; null when there is none.
CCBitmap* CCCachedBitmap(uint32_t id);
// The same, its pixels decoded when it is first drawn.
CCBitmap* CCCachedBitmapWhenDrawn(uint32_t id);
// The font every page object starts with.
CCFont* CCDefaultPageFont();
CCFont* CCCachedFont(const CCFontDesc& descriptor, const uint8_t* fontData, uint32_t dataSize);

// Framework start and stop of the bitmap cache and the font library (each only when missing).
void CCStartRenderer();
void CCStopRenderer();
