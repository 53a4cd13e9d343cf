// brisko-skin-png: writes one of the program's embedded skin bitmaps as a PNG, as the program
// loads it (deciphered and premultiplied). A strip comes out as the row of its frames; a cursor
// as its picture.
// Usage: brisko-skin-png <id | background | cursor-<id>> <out.png> [scale 1..8]
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "framework/CCBitmap.h"
#include "framework/CCBitmapCache.h"
#include "framework/CCBitmapDecipher.h"
#include "resources/CursorFile.h"
#include "resources/ResourceIds.h"
#include "resources/Resources.h"

namespace {

// Takes plain decimal digits only, so signs and spaces are refused. Nine digits reach at most
// 999999999, which fits 32 bits and keeps stoul from throwing; 4294967296 has ten and is refused.
// On failure the value is left as it was.
bool ParseNumber(const std::string& text, uint32_t& value) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != text.npos)
        return false;
    value = static_cast<uint32_t>(std::stoul(text));
    return true;
}

// Premultiplied 0xAARRGGBB rows, top row first, into a PNG (scaled up by whole pixels).
bool WritePng(const std::string& path, int width, int height, const uint32_t* pixels, int scale) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
    // Cairo returns an error surface rather than null, so the status must be checked before the
    // pixel data is used.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height * scale; ++y) {
        // The stride is in bytes and may be wider than the pixels of a row, so each row is located
        // through it before the cast.
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        // Integer division repeats each source pixel: at scale 3, columns 0 to 2 read source
        // column 0 and column 3 reads source column 1. Rows work the same way.
        for (int x = 0; x < width * scale; ++x)
            row[x] = pixels[size_t(y / scale) * width + x / scale];
    }
    // Cairo must be told that the pixels were changed behind its back.
    cairo_surface_mark_dirty(surface);
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

int Bitmap(uint32_t id, const std::string& path, int scale) {
    const std::span<const uint8_t> resource =
        resources::FindResource(resources::ResourceType::Bitmap, id);
    if (resource.empty()) {
        std::cerr << "brisko-skin-png: the program carries no bitmap " << id << "\n";
        return 1;
    }
    // The hook has to be set before the bitmap is constructed, since the stored bits are
    // enciphered and loading needs them deciphered.
    SetBitmapHook(0, &DecipherBitmapBits);
    CCBitmap bitmap(resource, false);
    if (!bitmap.Valid) {
        std::cerr << "brisko-skin-png: bitmap " << id << " does not load\n";
        return 1;
    }
    std::vector<uint32_t> pixels(size_t(bitmap.Width) * bitmap.Height);
    for (int32_t y = 0; y < bitmap.Height; ++y)
        for (int32_t x = 0; x < bitmap.Width; ++x) {
            // Bytes lie in the order blue, green, red, so 10 20 30 in hex becomes 0xFF302010. The
            // fourth byte is read as alpha only for 32-bit bitmaps; others are made opaque. No
            // multiplication is needed, as the loaded colours are already premultiplied.
            const uint8_t* p = bitmap.PixelAt(x, y);
            const uint32_t alpha = bitmap.Is32Bit ? p[3] : 255;
            pixels[size_t(y) * bitmap.Width + x] = alpha << 24 | uint32_t(p[2]) << 16 |
                                                   uint32_t(p[1]) << 8 | p[0];
        }
    if (!WritePng(path, bitmap.Width, bitmap.Height, pixels.data(), scale)) {
        std::cerr << "brisko-skin-png: cannot write " << path << "\n";
        return 1;
    }
    return 0;
}

int Cursor(uint32_t id, const std::string& path, int scale) {
    std::optional<resources::CursorPixels> cursor = resources::LoadCursor(id);
    if (!cursor) {
        std::cerr << "brisko-skin-png: the program carries no cursor " << id << "\n";
        return 1;
    }
    // WritePng expects premultiplied colour. Each channel is scaled by alpha and rounded down:
    // with alpha 128, red 200 gives 200 * 128 / 255 = 100, so 0x80C80000 becomes 0x80640000. Alpha
    // 0 clears the pixel and 255 leaves it unchanged.
    for (uint32_t& pixel : cursor->Pixels) { // straight to premultiplied
        const uint32_t a = pixel >> 24;
        uint32_t made = a << 24;
        for (int shift = 0; shift < 24; shift += 8)
            made |= (((pixel >> shift) & 0xFF) * a / 255) << shift;
        pixel = made;
    }
    if (!WritePng(path, cursor->Width, cursor->Height, cursor->Pixels.data(), scale)) {
        std::cerr << "brisko-skin-png: cannot write " << path << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    uint32_t scale = 1;
    // The scale is parsed only when a fourth argument is present; otherwise it stays 1.
    if ((argc != 3 && argc != 4) || (argc == 4 && (!ParseNumber(argv[3], scale) || scale < 1 ||
                                                   scale > 8))) {
        std::cerr << "usage: brisko-skin-png <bitmap id | background | cursor-<id>> <out.png> "
                     "[scale 1..8]\n";
        return 2;
    }
    const std::string which = argv[1];
    uint32_t id = 0;
    if (which == "background")
        return Bitmap(resources::ToId(resources::BitmapId::MainBackground), argv[2], int(scale));
    // The prefix is seven characters long, and the rest must be a number. Something like
    // "cursor-x" falls through, fails the plain number test too, and ends in the error below.
    if (which.rfind("cursor-", 0) == 0 && ParseNumber(which.substr(7), id))
        return Cursor(id, argv[2], int(scale));
    if (ParseNumber(which, id))
        return Bitmap(id, argv[2], int(scale));
    std::cerr << "brisko-skin-png: not a bitmap id: " << which << "\n";
    return 2;
}
