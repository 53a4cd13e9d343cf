/*
 * Draws a page in two layers, the background first and the derived page's content over it, and
 * copies text into buffers of fixed size.
 */
#include "framework/CCPage.h"

#include <cstring>

#include "framework/CCDrawAdapter.h"

CCPage::CCPage(uint32_t pageId, int32_t left, int32_t top, int32_t right, int32_t bottom,
               uint32_t backgroundId)
    : CCPageObject(left, top, right, bottom), PageId(pageId), BackgroundId(backgroundId) {
    if (backgroundId != 0) {
        CCReleaseBackground(Background);
        Background = CCCachedBitmap(backgroundId);
    }
}

void CCPage::Draw(CCDrawContext* context) {
    // A page fills the window: its background starts at the window's corner, not the page's.
    if (Background)
        CCDrawAdapter(context).DrawBitmapAt(Background, {0, 0});
    DrawContent(context);
}

void CCPageCopyString(char* destination, const char* source, size_t size) {
    if (!destination || size == 0)
        return;
    size_t i = 0;
    if (source) {
        // One place is held back for the zero: with size 4, "Piano" stops at i = 3 and leaves
        // "Pia". A null source skips the loop and gives an empty text.
        for (; i + 1 < size && source[i]; ++i)
            destination[i] = source[i];
    }
    destination[i] = 0;
}
