#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "framework/CCColour.h"
#include "base/CCRect.h"
#include "platform/Memory.h"

class CCDrawContext;

// The 40-byte header of a device-independent bitmap, as it stands (little-endian) at the start
// of a packed bitmap resource.
struct CCBitmapInfoHeader {
    static constexpr uint32_t HeaderSize = 40;
    static constexpr uint32_t CompressionNone = 0;

    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0; // positive: bottom-up rows
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;

    // Reads the header from the first bytes; false when fewer than 40 bytes are given or biSize
    // says the header is shorter than 40.
    bool Read(std::span<const uint8_t> bytes);
    void Write(uint8_t* out) const; // 40 bytes
};

// The framework's pixel buffer: a bitmap loaded from a packed DIB resource, a blank 32-bit
// buffer for a rendered glyph, or the 32-bit pixel store of a drawing context. Rows are
// bottom-up in memory, pixels are B, G, R (A); every coordinate given to an operation is
// top-down (y = 0 is the top row). The blitters are the software renderer.
class CCBitmap {
public:
    CCBitmap();
    // Loads the packed DIB with the pixel-load hook. The flag survives only when the resource is
    // empty: a load sets the depth from the header.
    CCBitmap(std::span<const uint8_t> packedDIB, bool flag);
    virtual ~CCBitmap();
    CCBitmap(const CCBitmap&) = delete;
    CCBitmap& operator=(const CCBitmap&) = delete;

    // Loads a packed DIB (a 40-byte header, then the pixel rows). Only bottom-up, uncompressed
    // 24- and 32-bit bitmaps whose pixels lie wholly inside the given bytes load; anything else
    // leaves the bitmap empty and not valid.
    bool LoadFromPackedDIB(std::span<const uint8_t> packedDIB, bool applyHook);
    bool Load(std::span<const uint8_t> packedDIB) { return LoadFromPackedDIB(packedDIB, true); }
    // Takes the header now (size, depth, validity as a load would give them) and decodes the
    // pixels, with the pixel-load hook, at the first EnsurePixels: for bitmaps that may never be
    // shown. The bytes must outlive the bitmap. With releaseSource, the bytes' pages are given
    // up at once and again once decoded (read-only data compiled into the program).
    bool DeferFromPackedDIB(std::span<const uint8_t> packedDIB, bool releaseSource);
    // Decodes deferred pixels; true when the bitmap has its pixels.
    bool EnsurePixels();

    // A 32-bit bottom-up buffer with its header filled in; the pixel store of drawing contexts.
    bool CreateDIB(int16_t width, int16_t height);
    // A 32-bit buffer of width * height pixels, every byte 0xFF; used for rendered glyphs.
    bool CreateBlank(int16_t width, int16_t height);
    // Fills a blank 32-bit bitmap from 8-bit coverage. topRow points at the coverage of the top
    // row; pitch is the byte offset from one row to the row below (negative for bottom-up data).
    void ColourGlyph(const uint8_t* topRow, int32_t pitch, const CCColour& colour);

    void Free();
    void Reset();

    bool HasAlpha() const { return Is32Bit && !AlphaIgnored; }
    bool CopyPixelsTo(CCBitmap& other) const;
    void ReplaceColour(const CCColour& colour, const CCColour& replacement);

    // Copies the pixels of the rectangle (its size, from the source point) into the context: into
    // its bitmap, or through its present function when it wraps a window. Colour bytes only;
    // clipped to both bitmaps. False when nothing could be copied.
    bool BlitToDC(CCDrawContext* context, const CCRect& destination, CCPoint source) const;

    // Blends the source rectangle of the destination's size, from the source point, into this
    // (32-bit) bitmap with the grey look, the context alpha and the tint. Clipped to both
    // bitmaps. Blit24 is the same call: both blend 24-bit sources by the rules for pixels
    // without alpha.
    void Blit32(const CCBitmap* source, const CCRect& destination, CCPoint sourcePoint, bool grey,
                uint8_t alpha, const CCColour* tint);
    void Blit24(const CCBitmap* source, const CCRect& destination, CCPoint sourcePoint, bool grey,
                uint8_t alpha, const CCColour* tint);

    // Shrinks a copy of the source rectangle so that the destination lies inside this bitmap and
    // the source rectangle inside the source, moving both alike. False when nothing is left.
    bool ClipBlit(const CCBitmap& source, CCRect& destination, CCPoint& sourcePoint) const;

    int32_t BytesPerPixel() const { return Is32Bit ? 4 : 3; }
    int32_t RowBytes() const { return (BytesPerPixel() * Width + 3) & ~3; }
    // The first byte of the pixel at (x, y), y counted from the top. No bounds check.
    uint8_t* PixelAt(int32_t x, int32_t y) {
        return Pixels + static_cast<size_t>(Height - 1 - y) * RowBytes() +
               static_cast<size_t>(x) * BytesPerPixel();
    }
    const uint8_t* PixelAt(int32_t x, int32_t y) const {
        return const_cast<CCBitmap*>(this)->PixelAt(x, y);
    }
    CCRect Bounds() const { return {0, 0, Width, Height}; }

    uint8_t* Pixels = nullptr;
    int32_t Width = 0;
    int32_t Height = 0;
    bool Is32Bit = false;
    // Selects the colour multiplier of the general blend: true for bitmaps loaded from resources
    // (premultiplied), false for drawing-context stores and blank buffers.
    bool MultiplierFlag = true;
    // Set by off-screen contexts: their alpha bytes are never written and count as opaque.
    bool AlphaIgnored = false;
    bool Valid = false;
    CCBitmapInfoHeader BitmapInfo;

private:
    void Blend24(const CCBitmap& source, const CCRect& destination, CCPoint sourcePoint, bool grey,
                 uint8_t alpha, const CCColour* tint);

    platform::FilledArray<uint8_t> Storage;
    std::span<const uint8_t> Deferred;
    bool ReleaseDeferred = false;
};
