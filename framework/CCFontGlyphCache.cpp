/*
 * Measures and renders single glyphs through FreeType and keeps the results in two maps, one for
 * metrics and one for images. A lookup reduces the pen to its position inside a pixel and loads
 * the glyph only on a miss; failed loads are stored too, so they are not tried again at each draw.
 * The caller has to add the pen's whole pixels to the box or offsets it gets back.
 */
#include "framework/CCFontGlyphCache.h"

#include <cstdlib>

#include FT_GLYPH_H
#include FT_BITMAP_H

namespace {

// The coverage stays beside the bitmap, so a new colour needs no new rendering.
void Colour(CCGlyphImage& image, const CCColour& colour) {
    image.Colour = colour;
    if (image.Bitmap)
        image.Bitmap->ColourGlyph(image.Coverage.data(), image.Width, colour);
}

} // namespace

CCGlyphCache::CCGlyphCache(FT_Face face, bool unhinted) : Face(face), Unhinted(unhinted) {}

uint64_t CCGlyphCache::Key(FT_UInt index, FT_Vector pen) {
    const FT_Vector inside = InsidePixel(pen);
    // Both pen parts are 0 to 63 and fit their 6 bits, so different entries never share a key.
    // Glyph 36 at pen (70, 0) gives 36 << 12 | 6 << 6 = 147840, the same as at pen (6, 0).
    return uint64_t{index} << 12 | uint64_t(inside.x) << 6 | uint64_t(inside.y);
}

FT_UInt CCGlyphCache::CharIndex(unsigned char c) {
    if (!IndexKnown[c]) {
        Indices[c] = FT_Get_Char_Index(Face, c);
        IndexKnown[c] = true;
    }
    return Indices[c];
}

const CCGlyphMetrics& CCGlyphCache::Metrics(FT_UInt index, FT_Vector pen) {
    const uint64_t key = Key(index, pen);
    auto found = MetricsEntries.find(key);
    if (found != MetricsEntries.end())
        return found->second;
    // Clearing ends every reference returned from this map, so a caller must be done with one
    // before it asks for the next.
    if (MetricsEntries.size() >= MaxEntries)
        MetricsEntries.clear();
    return MetricsEntries.emplace(key, LoadMetrics(Face, Unhinted, index, InsidePixel(pen)))
        .first->second;
}

const CCGlyphImage& CCGlyphCache::Image(FT_UInt index, FT_Vector pen, const CCColour& colour) {
    const uint64_t key = Key(index, pen);
    auto found = Images.find(key);
    if (found == Images.end()) {
        if (Images.size() >= MaxEntries)
            Images.clear();
        found = Images.emplace(key, LoadImage(Face, Unhinted, index, InsidePixel(pen), colour)).first;
    } else if (!(found->second.Colour == colour)) {
        Colour(found->second, colour);
    }
    return found->second;
}

CCGlyphMetrics CCGlyphCache::LoadMetrics(FT_Face face, bool unhinted, FT_UInt index,
                                         FT_Vector pen) {
    CCGlyphMetrics metrics;
    if (FT_Load_Glyph(face, index, LoadFlags(unhinted)) != 0)
        return metrics;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face->glyph, &glyph) != 0)
        return metrics;
    // The outline moves before its box is rounded outwards to whole pixels: a left edge at 50 with
    // the pen at 20 becomes 70 and rounds down to 64, while the unmoved edge would round to 0.
    FT_Glyph_Transform(glyph, nullptr, &pen);
    FT_BBox box;
    FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_GRIDFIT, &box);
    metrics.Loaded = true;
    metrics.HasInk = box.xMax - box.xMin >= 1 && box.yMax - box.yMin >= 1;
    metrics.Box = {int32_t(box.xMin), int32_t(box.yMin), int32_t(box.xMax), int32_t(box.yMax)};
    metrics.AdvanceX = face->glyph->advance.x;
    FT_Done_Glyph(glyph);
    return metrics;
}

CCGlyphImage CCGlyphCache::LoadImage(FT_Face face, bool unhinted, FT_UInt index, FT_Vector pen,
                                     const CCColour& colour) {
    CCGlyphImage image;
    FT_Set_Transform(face, nullptr, &pen);
    const FT_Error error = FT_Load_Glyph(face, index, FT_LOAD_RENDER | LoadFlags(unhinted));
    // Reset even when the load failed: the face is shared, and an offset left on it would shift
    // the glyphs of later loads, those of LoadMetrics included.
    FT_Set_Transform(face, nullptr, nullptr);
    if (error != 0)
        return image;
    const FT_GlyphSlot slot = face->glyph;
    image.Loaded = true;
    image.Left = slot->bitmap_left;
    image.Top = slot->bitmap_top;
    image.Advance = slot->advance;
    const FT_Bitmap* coverage = &slot->bitmap;
    FT_Bitmap converted;
    FT_Bitmap_Init(&converted);
    // Embedded strikes may come as one bit a pixel: they are widened to 8-bit coverage.
    FT_Library library = FontLibraryHandle();
    if (coverage->pixel_mode == FT_PIXEL_MODE_MONO && library &&
        FT_Bitmap_Convert(library, coverage, &converted, 1) == 0) {
        // The conversion yields 0 or 1 for each pixel, which as coverage would be almost
        // transparent.
        for (unsigned i = 0; i < converted.rows * unsigned(std::abs(converted.pitch)); ++i)
            converted.buffer[i] = converted.buffer[i] ? 255 : 0;
        coverage = &converted;
    }
    if (coverage->pixel_mode == FT_PIXEL_MODE_GRAY && coverage->width > 0 && coverage->rows > 0 &&
        coverage->buffer && coverage->width <= 0x7FFF && coverage->rows <= 0x7FFF) {
        image.Width = int32_t(coverage->width);
        image.Rows = int32_t(coverage->rows);
        // The pitch may be wider than the row, or negative for rows stored upwards.
        const uint8_t* top = coverage->pitch >= 0
                                 ? coverage->buffer
                                 : coverage->buffer - ptrdiff_t(coverage->rows - 1) * coverage->pitch;
        image.Coverage.resize(size_t(image.Width) * size_t(image.Rows));
        // With a pitch of -8 and 3 rows, top is buffer + 16 and the rows are read at 16, 8 and 0.
        for (int32_t row = 0; row < image.Rows; ++row)
            std::copy_n(top + ptrdiff_t(row) * coverage->pitch, image.Width,
                        image.Coverage.begin() + ptrdiff_t(row) * image.Width);
        auto bitmap = std::make_unique<CCBitmap>();
        if (bitmap->CreateBlank(int16_t(image.Width), int16_t(image.Rows)))
            image.Bitmap = std::move(bitmap);
    }
    // Not earlier, since coverage may point into converted until the rows are copied.
    if (library)
        FT_Bitmap_Done(library, &converted);
    Colour(image, colour);
    return image;
}
