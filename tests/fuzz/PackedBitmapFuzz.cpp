// A bitmap resource as the framework loads it: the packed header and rows, deciphered by the
// pixel-load hook and premultiplied.
#include <cstddef>
#include <cstdint>
#include <span>

#include "framework/CCBitmap.h"
#include "framework/CCBitmapCache.h"
#include "framework/CCBitmapDecipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool hooked = [] {
        SetBitmapHook(0, DecipherBitmapBits);
        return true;
    }();
    (void)hooked;

    CCBitmap bitmap;
    if (bitmap.Load(std::span<const uint8_t>(data, size))) {
        // The first and the last byte the loader claims must lie in its store.
        const volatile uint8_t first = *bitmap.PixelAt(0, bitmap.Height - 1);
        const volatile uint8_t last = bitmap.PixelAt(bitmap.Width - 1, 0)[bitmap.BytesPerPixel() - 1];
        (void)first;
        (void)last;
    }
    return 0;
}
