/*
 * Measures and draws text from an image strip holding one equally wide frame per character. The
 * font takes over one cache reference to the strip and gives it back when destroyed. Without a
 * strip, sizes are 0 and nothing is drawn.
 */
#include "framework/CCBitmapFont.h"

#include <cstring>

#include "framework/CCBitmapCache.h"
#include "framework/CCDrawContext.h"
#include "framework/CCImageStrip.h"

namespace {

int32_t Length(const char* text) {
    return text ? static_cast<int32_t>(std::strlen(text)) : 0;
}

// Frame 0 is the space; characters outside 32..127 fall on the strip's last frame.
uint16_t FrameOf(char c) {
    // For example, 'A' (65) gives frame 33. Going through unsigned char keeps codes above 127
    // positive.
    return static_cast<uint16_t>(static_cast<unsigned char>(c) - 32);
}

} // namespace

CCBitmapFont::CCBitmapFont(CCImageStrip* strip) : Strip(strip) {}

CCBitmapFont::~CCBitmapFont() {
    if (Strip)
        if (CCBitmapCache* cache = GetBitmapCache())
            cache->Release(Strip);
}

int32_t CCBitmapFont::MeasureWidth(const char* text) {
    return Strip ? Strip->FrameWidth * Length(text) : 0;
}

int32_t CCBitmapFont::MeasureWidthOf(CCDrawContext*, const char* text) {
    return MeasureWidth(text);
}

int32_t CCBitmapFont::GetSize() {
    // Integer division rounds down: a height of 12 gives 1200 / 72 = 16.
    return Strip ? Strip->Height * 100 / 72 : 0;
}

// A full stop takes 3 pixels in compact text.
int32_t CCBitmapFont::CompactWidth(const char* text) const {
    // Callers check Strip first; null text gives 0.
    int32_t width = 0;
    for (const char* c = text; c && *c; ++c)
        width += *c == '.' ? 3 : Strip->FrameWidth;
    return width;
}

void CCBitmapFont::DrawString(CCDrawContext* context, const char* text, const CCRect& rect,
                              int32_t alignment) {
    if (!context || !Strip || !text)
        return;
    const int32_t usableRight = rect.right - 2;
    const int32_t width = MeasureWidth(text);
    int32_t x = rect.left;
    if (alignment == TextAlignRight)
        x = usableRight - width;
    else if (alignment == TextAlignCentre)
        x = rect.left + (usableRight - rect.left - width) / 2;
    // The added 2 moves the text one pixel below centre: a strip 12 high in a rectangle from 0 to
    // 20 starts at (8 + 2) / 2 = 5.
    const int32_t y = rect.top + (rect.bottom - Strip->Height - rect.top + 2) / 2;
    for (const char* c = text; *c; ++c) {
        // Drawing stops at the first character that would not fit whole.
        if (x + Strip->FrameWidth > usableRight)
            break;
        context->DrawImageStripFrame(Strip, {x, y}, FrameOf(*c));
        x += Strip->FrameWidth;
    }
}

void CCBitmapFont::DrawStringCompact(CCDrawContext* context, const char* text, const CCRect& rect,
                                     int32_t alignment) {
    if (!context || !Strip || !text)
        return;
    int32_t x = rect.left;
    if (alignment == TextAlignRight)
        x = rect.right - CompactWidth(text);
    else if (alignment == TextAlignCentre)
        x = rect.left + (rect.right - rect.left - MeasureWidth(text)) / 2;
    // Unlike DrawString, this draws from the top edge and does not stop at the right one.
    for (const char* c = text; *c; ++c) {
        context->DrawImageStripFrame(Strip, {x, rect.top}, FrameOf(*c));
        x += *c == '.' ? 3 : Strip->FrameWidth;
    }
}
