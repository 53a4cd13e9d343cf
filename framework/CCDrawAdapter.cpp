/*
 * Forwards drawing calls to a context and bitmap and font requests to the shared caches. The
 * adapter keeps a bare context pointer and uses it unchecked, so the context has to exist and
 * outlive it. CCStartRenderer creates the bitmap cache if there is none; without one, lookups
 * return null and releases do nothing.
 */
#include "framework/CCDrawAdapter.h"

#include <memory>

#include "framework/CCBitmap.h"
#include "framework/CCBitmapCache.h"
#include "framework/CCDrawContext.h"
#include "framework/CCFontCache.h"
#include "framework/CCFontDesc.h"

void CCDrawAdapter::PushClip() {
    Context->PushClip();
}

void CCDrawAdapter::PopClip() {
    Context->PopClip();
}

void CCDrawAdapter::IntersectClip(const CCRect& rect) {
    Context->IntersectClip(rect);
}

bool CCDrawAdapter::ClipEmpty() const {
    return Context->ClipRect.left == Context->ClipRect.right ||
           Context->ClipRect.top == Context->ClipRect.bottom;
}

CCRect CCDrawAdapter::GetClip() const {
    return Context->ClipRect;
}

uint8_t CCDrawAdapter::MultiplyAlpha(uint8_t alpha) {
    return Context->MultiplyAlpha(alpha);
}

uint8_t CCDrawAdapter::GetAlpha() const {
    return Context->Alpha;
}

void CCDrawAdapter::SetAlpha(uint8_t alpha) {
    Context->Alpha = alpha;
}

CCRect CCDrawAdapter::Bounds() const {
    return {0, 0, Context->Width, Context->Height};
}

// The zero size makes DrawBitmap take the whole bitmap; the context's clip rectangle and alpha
// still apply.
void CCDrawAdapter::DrawBitmapAt(CCBitmap* bitmap, const CCPoint& topLeft) {
    Context->DrawBitmap(bitmap, topLeft, {0, 0}, {0, 0});
}

bool CCBitmapHasAlpha(const CCBitmap* bitmap) {
    return bitmap && bitmap->HasAlpha();
}

void CCReleaseBackground(CCBitmap* bitmap) {
    if (!bitmap)
        return;
    if (CCBitmapCache* cache = GetBitmapCache())
        cache->Release(bitmap);
}

CCBitmap* CCCachedBitmap(uint32_t id) {
    CCBitmapCache* cache = GetBitmapCache();
    return cache ? cache->GetBitmap(id) : nullptr;
}

CCBitmap* CCCachedBitmapWhenDrawn(uint32_t id) {
    CCBitmapCache* cache = GetBitmapCache();
    return cache ? cache->GetBitmapWhenDrawn(id) : nullptr;
}

CCFont* CCDefaultPageFont() {
    return GetCachedBuiltinFont(CCFontDesc{});
}

CCFont* CCCachedFont(const CCFontDesc& descriptor, const uint8_t* fontData, uint32_t dataSize) {
    return GetCachedFont(descriptor, fontData, dataSize);
}

namespace {

// The static is built at the first call, so it does not depend on the initialisation order of
// other files. The pointer stays empty until CCStartRenderer fills it.
std::unique_ptr<CCFontLibrary>& FontLibrary() {
    static std::unique_ptr<CCFontLibrary> library;
    return library;
}

} // namespace

void CCStartRenderer() {
    if (!GetBitmapCache())
        CreateBitmapCache();
    if (!FontLibrary())
        FontLibrary() = std::make_unique<CCFontLibrary>();
}

// The reset leaves the library pointer null, which is what lets a later CCStartRenderer build a
// new one.
void CCStopRenderer() {
    DeleteBitmapCache();
    FontLibrary().reset();
}
