/*
 * Loads a FreeType face at one size and uses it to measure, shorten and draw single lines of text.
 * Measure and DrawString walk the text alike: NextGlyph picks the font and glyph and applies
 * kerning, the glyph comes from the cache or straight from the face, and the pen moves on by its
 * advance. Positions are in 1/64 pixel with y pointing up until DrawString turns them into screen
 * pixels. The font lock guards the face, its active size and the glyph cache, and a face counts
 * only while the library generation it was made with is current.
 */
#include "framework/CCFont.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/CCBitmap.h"
#include "framework/CCDrawContext.h"
#include "framework/CCFontCache.h"
#include "framework/CCFontGlyphCache.h"
#include "framework/CCFontInternal.h"
#include "platform/Memory.h"
#include "resources/ResourceIds.h"
#include "resources/Resources.h"
#include FT_GLYPH_H
#include FT_BITMAP_H
#include FT_SIZES_H

namespace {

// Unfitted kerning keeps fractions of a pixel, which suits unhinted glyphs; the default mode
// rounds to whole pixels like hinted advances.
FT_UInt KerningMode(bool unhinted) {
    return unhinted ? FT_KERNING_UNFITTED : FT_KERNING_DEFAULT;
}

// Text is 8-bit Latin-1, which is also the first block of Unicode.
FT_ULong CharCode(char c) {
    // The cast matters where char is signed: byte 0xE9 must become 233, not a negative number
    // widened to a huge code.
    return static_cast<unsigned char>(c);
}

// Moves the pen by the kerning between two glyphs, when the face has kerning.
void Kern(FT_Face face, bool unhinted, FT_UInt previous, FT_UInt index, FT_Vector& pen) {
    // Index 0 stands for the start of the text, a change of face or a missing glyph, none of which
    // has a kerning pair.
    if (!FT_HAS_KERNING(face) || !previous || !index)
        return;
    FT_Vector delta;
    if (FT_Get_Kerning(face, previous, index, KerningMode(unhinted), &delta) == 0)
        pen.x += delta.x;
}

FT_Pos ExtraAdvance(FT_Pos advance, int16_t percent) {
    // With 10 percent, an advance of 640 (10 pixels) gains 64, one pixel; a negative percentage
    // tightens the text.
    return percent ? static_cast<FT_Pos>(percent) * advance / 100 : 0;
}

FT_UInt GlyphIndex(FT_Face face, CCGlyphCache* cache, char c) {
    return cache ? cache->CharIndex(static_cast<unsigned char>(c))
                 : FT_Get_Char_Index(face, CharCode(c));
}

// The pen's whole pixels, which a cached glyph lies from; the uncached glyph is loaded at the
// full position and lies from nothing.
FT_Vector WholePixels(const CCGlyphCache* cache, FT_Vector pen) {
    // Clearing the low six bits rounds down, for negative positions too: 100 becomes 64 and -10
    // becomes -64.
    return cache ? FT_Vector{pen.x & ~FT_Pos{63}, pen.y & ~FT_Pos{63}} : FT_Vector{0, 0};
}

CCGlyphMetrics MetricsAt(FT_Face face, bool unhinted, CCGlyphCache* cache, FT_UInt index,
                         FT_Vector pen) {
    CCGlyphMetrics metrics = cache ? cache->Metrics(index, pen)
                                   : CCGlyphCache::LoadMetrics(face, unhinted, index, pen);
    // A cached box is relative to the pen's whole pixel and is shifted here; an uncached one
    // already includes the pen, so its shift is zero. Callers get text coordinates either way.
    const FT_Vector whole = WholePixels(cache, pen);
    metrics.Box.xMin += int32_t(whole.x);
    metrics.Box.xMax += int32_t(whole.x);
    metrics.Box.yMin += int32_t(whole.y);
    metrics.Box.yMax += int32_t(whole.y);
    return metrics;
}

// Whether the image is the display face the program carries.
bool IsDisplayFace(const uint8_t* fileImage) {
    using resources::FontId;
    // Compares addresses, not contents: a copy of the same file elsewhere in memory does not
    // match.
    for (FontId id : {FontId::DisplayRegular, FontId::DisplayBold})
        if (resources::FindResource(resources::ResourceType::Font, ToId(id)).data() == fileImage)
            return true;
    return false;
}

// Whether the image is one of the font files the program carries.
bool IsEmbeddedFont(const uint8_t* fileImage) {
    using resources::FontId;
    for (FontId id : {FontId::SansRegular, FontId::SansBold, FontId::SansItalic,
                      FontId::SansBoldItalic, FontId::DisplayRegular, FontId::DisplayBold})
        if (resources::FindResource(resources::ResourceType::Font, ToId(id)).data() == fileImage)
            return true;
    return false;
}

} // namespace

CCFont::CCFont(const CCFontDesc& desc, const uint8_t* fileImage, size_t fileSize)
    : Desc(desc), GlyphColour(desc.Colour) {
    LoadFace(fileImage, fileSize);
}

CCFont::CCFont(const CCFontDesc& desc) : CCFont(desc, nullptr, 0) {}

CCFont::CCFont() = default;

CCFont::~CCFont() {
    CCAutoLock guard(GetFontLock());
    // A face made with a library that has ended went with it.
    Glyphs.reset();
    BarFont.reset();
    if (HasFace()) {
        // The size belongs to the face, so it has to go before the face is released.
        FT_Done_Size(Size);
        ReleaseFace(Face);
    }
    Face = nullptr;
    Size = nullptr;
}

void CCFont::UseSize() const {
    // A face has one active size at a time, and another font on the same face may have switched
    // it, so this runs before glyphs are loaded.
    FT_Activate_Size(Size);
}

void CCFont::LoadFace(const uint8_t* fileImage, size_t fileSize) {
    CCAutoLock guard(GetFontLock());
    FT_Library library = FontLibraryHandle();
    if (!library)
        return;
    // Without a font file the embedded sans face is chosen from Weight and Italic; only a Weight
    // of exactly 1 counts as bold.
    if (!fileImage || fileSize == 0) {
        using resources::FontId;
        const bool bold = Desc.Weight == 1;
        const FontId id = bold && Desc.Italic ? FontId::SansBoldItalic
                          : bold              ? FontId::SansBold
                          : Desc.Italic       ? FontId::SansItalic
                                              : FontId::SansRegular;
        const auto file = resources::FindResource(resources::ResourceType::Font, ToId(id));
        fileImage = file.data();
        fileSize = file.size();
        if (!fileImage)
            return;
    }
    bool madeFace = false;
    FT_Face face = AcquireFace(fileImage, fileSize, madeFace);
    if (!face)
        return;
    FT_Size size = nullptr;
    // Each failure from here on gives back what was acquired and leaves Face null, so HasFace
    // stays false and the font measures and draws nothing.
    if (FT_New_Size(face, &size) != 0) {
        ReleaseFace(face);
        return;
    }
    FT_Activate_Size(size);
    // A width of 0 would mean "as high as wide" to FreeType and a negative one fails: the
    // narrowest font is 1 percent wide.
    const int32_t percent = std::max<int32_t>(Desc.WidthPercent, 1);
    // In 1/64 pixel: size 12 at 80 percent gives 12 * 64 * 80 / 100 = 614. The outer minimum
    // catches size 1 at 1 percent, which divides down to 0.
    CharWidth = std::max<int32_t>(Desc.Size * 64 * percent / 100, 1);
    // At 72 dots per inch a point is one pixel, so Desc.Size is a pixel height; the vertical
    // resolution of 0 means the same as the horizontal one.
    if (FT_Set_Char_Size(face, CharWidth, Desc.Size * 64, 72, 0) != 0) {
        FT_Done_Size(size);
        ReleaseFace(face);
        return;
    }
    Ascent = 0;
    Descent = 0;
    // The tall "l" and the descending "y" set the line's extent. Both values start at 0, so Ascent
    // never falls below the baseline and Descent never rises above it, even when a letter fails to
    // load.
    for (char letter : {'l', 'y'}) {
        const FT_UInt index = FT_Get_Char_Index(face, CharCode(letter));
        if (FT_Load_Glyph(face, index, LoadFlags(Desc.Unhinted)) != 0)
            continue;
        FT_Glyph glyph = nullptr;
        if (FT_Get_Glyph(face->glyph, &glyph) != 0)
            continue;
        FT_BBox box;
        FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_GRIDFIT, &box);
        Descent = std::min<int32_t>(Descent, static_cast<int32_t>(box.yMin));
        Ascent = std::max<int32_t>(Ascent, static_cast<int32_t>(box.yMax));
        FT_Done_Glyph(glyph);
    }
    Face = face;
    Size = size;
    LibraryGeneration = FontLibraryGeneration();
    Glyphs = std::make_unique<CCGlyphCache>(face, Desc.Unhinted);
    // The bar font is built from Desc alone and so loads a sans face, which keeps this from
    // nesting further.
    if (IsDisplayFace(fileImage))
        BarFont = std::make_unique<CCFont>(Desc);
    // FreeType has read the tables it keeps of the file and reads the glyphs in place as they
    // are drawn: the pages of the embedded file need not stay resident meanwhile.
    if (madeFace && IsEmbeddedFont(fileImage))
        platform::ReleaseReadOnlyPages(fileImage, fileSize);
}

CCGlyphCache* CCFont::ActiveGlyphCache() const {
    return UseGlyphCache ? Glyphs.get() : nullptr;
}

CCFont::GlyphSource CCFont::NextGlyph(char c, CCGlyphCache* cache, FT_UInt& previous,
                                      FT_Vector& pen) {
    // The display face takes its vertical bar from BarFont. The returned source names the font and
    // cache that the index belongs to; an index means nothing in another face.
    if (c == '|' && BarFont && BarFont->HasFace()) {
        BarFont->UseGlyphCache = UseGlyphCache;
        BarFont->UseSize();
        CCGlyphCache* barCache = BarFont->ActiveGlyphCache();
        // Glyphs of two faces have no kerning between them.
        previous = 0;
        return {BarFont.get(), barCache, GlyphIndex(BarFont->Face, barCache, c)};
    }
    const FT_UInt index = GlyphIndex(Face, cache, c);
    Kern(Face, Desc.Unhinted, previous, index, pen);
    previous = index;
    return {this, cache, index};
}

size_t CCFont::CachedGlyphCount() const {
    CCAutoLock guard(GetFontLock());
    return Glyphs ? Glyphs->Size() : 0;
}

bool CCFont::HasFace() const {
    CCAutoLock guard(GetFontLock());
    // Measure and DrawString call this with the font lock held, so the lock must allow the same
    // thread to take it again.
    return Face && FontLibraryHandle() && LibraryGeneration == FontLibraryGeneration();
}

CCFontBox CCFont::Measure(const char* text) {
    CCAutoLock guard(GetFontLock());
    CCFontBox box;
    if (!HasFace() || !text)
        return box;
    UseSize();
    FT_Vector pen{0, 0};
    FT_UInt previous = 0;
    bool first = true;
    CCGlyphCache* cache = ActiveGlyphCache();
    for (const char* c = text; *c; ++c) {
        const GlyphSource from = NextGlyph(*c, cache, previous, pen);
        const bool own = from.Font == this;
        CCGlyphCache* fromCache = from.Cache;
        CCGlyphMetrics glyph = MetricsAt(from.Font->Face, Desc.Unhinted, fromCache, from.Index, pen);
        if (!glyph.Loaded)
            continue;
        // A glyph of the other face does not move the text up or down: only its width counts.
        if (!own) {
            glyph.Box.yMin = std::max(glyph.Box.yMin, Descent);
            glyph.Box.yMax = std::min(glyph.Box.yMax, Ascent);
        }
        // Glyphs without ink, such as spaces, only move the pen, so a trailing space adds nothing
        // to the measured width.
        if (glyph.HasInk) {
            // The first inked glyph replaces the box rather than extending it, so that the box's
            // starting corner does not count as part of the text.
            if (first) {
                box = glyph.Box;
                first = false;
            } else {
                box.xMin = std::min(box.xMin, glyph.Box.xMin);
                box.yMin = std::min(box.yMin, glyph.Box.yMin);
                box.xMax = std::max(box.xMax, glyph.Box.xMax);
                box.yMax = std::max(box.yMax, glyph.Box.yMax);
            }
        }
        pen.x += glyph.AdvanceX + ExtraAdvance(glyph.AdvanceX, Desc.ExtraAdvancePercent);
    }
    // Stretching to the font's own extent gives "a" and "ly" the same height, so lines do not
    // shift with their letters.
    box.yMin = std::min(box.yMin, Descent);
    box.yMax = std::max(box.yMax, Ascent);
    // Moved to the origin: xMax is now the width and yMax the height, which DrawString relies on.
    return {0, 0, box.xMax - box.xMin, box.yMax - box.yMin};
}

CCRect CCFont::MeasureBox(const char* text) {
    const CCFontBox box = Measure(text);
    return {(box.xMin - 63) >> 6, (box.yMin - 63) >> 6, (box.xMax + 63) >> 6, (box.yMax + 63) >> 6};
}

int32_t CCFont::MeasureWidth(const char* text) {
    const CCFontBox box = Measure(text);
    // Both edges round outwards. Measure puts the left edge at 0, which becomes -1 here, so a
    // width of 640 gives 10 + 1 = 11 pixels.
    return ((box.xMax + 63) >> 6) - ((box.xMin - 63) >> 6);
}

int32_t CCFont::MeasureWidthOf(CCDrawContext*, const char* text) {
    return MeasureWidth(text);
}

int32_t CCFont::GetSize() {
    return Desc.Size;
}

void CCFont::DrawStringCompact(CCDrawContext*, const char*, const CCRect&, int32_t) {}

// Keeps the beginning up to about half the width, then dots, then as much of the ending as fits.
// Meant for text that is too wide: text that passes half the width gets dots even if it would fit.
std::string CCFont::ShortenToWidth(const char* text, int32_t width) {
    std::string result;
    if (!text || width <= 0)
        return result;
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    int32_t read = 0;
    int32_t current = 0;
    bool ellipsis = false;
    while (read < length) {
        if (current < width / 2 || ellipsis) {
            result += text[read++];
        } else {
            result += "...";
            ellipsis = true;
            const int32_t withEllipsis = MeasureWidth(result.c_str());
            // The longest ending whose width with the rest stays below the width.
            int32_t from = length;
            bool tooWide = false;
            // Tries longer and longer endings, starting from the empty one, and steps back from
            // the first that is too wide. With width 100 and 62 used up to the dots, the ending
            // must measure below 38. If even the empty one fails, read passes length and the loop
            // ends.
            for (; from >= read; --from)
                if (MeasureWidth(text + from) + withEllipsis >= width) {
                    tooWide = true;
                    break;
                }
            read = tooWide ? from + 1 : read;
        }
        current = MeasureWidth(result.c_str());
        if (current >= width)
            break;
    }
    return result;
}

void CCFont::DrawString(CCDrawContext* context, const char* text, const CCRect& rect,
                        int32_t alignment) {
    if (!context || !text || !*text)
        return;
    CCAutoLock guard(GetFontLock());
    const CCFontBox box = Measure(text);
    const int32_t W = rect.right - rect.left, H = rect.bottom - rect.top, s = Desc.Size;
    // Baseline shift, negative meaning down. With H 20, s 12 and a text height of 640: (1280 - 384
    // - 640) / 2 = 128, so v is -128 and the baseline lies 12 + 2 = 14 pixels below the top.
    const int32_t v = -((H * 64 - s * 32 - box.yMax) / 2);
    int32_t u = 0;
    std::string shortened;
    const char* shown = text;
    switch (alignment) {
    case TextAlignRight:
        u = W * 64 - box.xMax - 1;
        break;
    case TextAlignCentre:
        u = (W * 64 - box.xMax) / 2;
        break;
    case TextAlignCentreShortened:
        // The width is rounded down to whole pixels, so up to 63/64 of a pixel too much still
        // counts as fitting.
        if ((box.xMax >> 6) <= W) {
            u = (W * 64 - box.xMax) / 2;
        } else {
            shortened = ShortenToWidth(text, W);
            shown = shortened.c_str();
            u = (W * 64 - Measure(shown).xMax) / 2;
        }
        break;
    default:
        break;
    }
    if (!HasFace())
        return;
    UseSize();
    // Starts on a whole pixel: a W of 100 and a width of 640, right-aligned, give u = 5759 and a
    // start at pixel 89.
    FT_Vector pen{(u >> 6) * 64, (v >> 6) * 64};
    FT_UInt previous = 0;
    CCGlyphCache* cache = ActiveGlyphCache();
    for (const char* c = shown; *c; ++c) {
        const GlyphSource from = NextGlyph(*c, cache, previous, pen);
        CCGlyphCache* fromCache = from.Cache;
        // Declared outside the expression so that the reference below stays valid for the whole
        // iteration when there is no cache.
        CCGlyphImage uncached;
        const CCGlyphImage& glyph =
            fromCache ? fromCache->Image(from.Index, pen, GlyphColour)
                      : (uncached = CCGlyphCache::LoadImage(from.Font->Face, Desc.Unhinted,
                                                            from.Index, pen, GlyphColour));
        // Skipped without moving the pen, as in Measure, so that the drawn text keeps the measured
        // width.
        if (!glyph.Loaded)
            continue;
        if (glyph.Bitmap) {
            const FT_Vector whole = WholePixels(fromCache, pen);
            // The colour's alpha scales the context's for this glyph only; the saved value is put
            // back after drawing.
            const uint8_t previousAlpha = context->MultiplyAlpha(GlyphColour.A);
            context->DrawBitmap(glyph.Bitmap.get(),
                                {rect.left + int32_t(whole.x >> 6) + glyph.Left,
                                 rect.top + s - (int32_t(whole.y >> 6) + glyph.Top)},
                                {0, 0}, {0, 0});
            context->Alpha = previousAlpha;
        }
        pen.x += glyph.Advance.x + ExtraAdvance(glyph.Advance.x, Desc.ExtraAdvancePercent);
        pen.y += glyph.Advance.y;
    }
}
