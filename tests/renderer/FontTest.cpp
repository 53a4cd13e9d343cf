/*
 * Checks text drawing and measuring by rendering into small in-memory bitmaps and examining the
 * pixels that come out. The FontTest fixture keeps a CCFontLibrary alive around each test body;
 * its tests either compare font metrics with the bounds of the drawn ink or compare two pictures
 * byte for byte. The font cache and the library are reached through free functions and so are
 * shared between tests, which is why cache counts depend on a clean start and one test runs
 * without the fixture. A second fixture builds a synthetic glyph strip whose colours reveal which
 * character was drawn where.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "framework/CCBitmap.h"
#include "framework/CCBitmapCache.h"
#include "framework/CCBitmapFont.h"
#include "framework/CCDrawContext.h"
#include "framework/CCFont.h"
#include "framework/CCFontCache.h"
#include "framework/CCImageStrip.h"
#include "resources/ResourceIds.h"
#include "resources/Resources.h"
#include "tests/renderer/PackedDIB.h"
#include "tests/support/Pixels.h"

namespace {

CCFontDesc Desc(uint8_t size = 12, uint32_t weight = 0) {
    CCFontDesc desc;
    desc.Size = size;
    desc.Weight = weight;
    return desc;
}

std::span<const uint8_t> DisplayFace(resources::FontId id = resources::FontId::DisplayBold) {
    return resources::FindResource(resources::ResourceType::Font, resources::ToId(id));
}

// White text on a black 200 x 60 buffer.
class FontTest : public ::testing::Test {
protected:
    // Each Buffer starts as a new bitmap, so two pictures differ only by what was drawn into them.
    struct Buffer : CCBitmap {
        Buffer() { CreateDIB(200, 60); }
    };
    FontTest() : Context(&Target) {}

    // The rows and columns that hold ink (green above 0).
    CCRect Ink(const CCBitmap& bitmap) const {
        // The bounds are inclusive: one inked column gives left equal to right, and a bitmap
        // without ink gives right = -1.
        return InkBounds({0, 0, bitmap.Width, bitmap.Height},
                         [&](int32_t x, int32_t y) { return bitmap.PixelAt(x, y)[1] != 0; });
    }
    std::vector<uint8_t> Pixels(const CCBitmap& bitmap) const {
        // Copies whole rows of RowBytes, not just Width pixels, so a comparison of two results
        // covers the entire buffer.
        return {bitmap.Pixels, bitmap.Pixels + bitmap.RowBytes() * bitmap.Height};
    }
    // Renders into a buffer of its own and returns the bytes, which lets two draws be compared
    // without one painting over the other.
    std::vector<uint8_t> Drawn(CCFont& font, const char* text, const CCRect& rect,
                               int32_t alignment) {
        Buffer buffer;
        CCDrawContext context(&buffer);
        font.DrawString(&context, text, rect, alignment);
        return Pixels(buffer);
    }

    // Declared first so that it is constructed before the other members and destroyed after them;
    // fonts local to a test body are gone before it is.
    CCFontLibrary Library;
    // Must stay ahead of Context, which is constructed with its address.
    Buffer Target;
    CCDrawContext Context;
};

TEST_F(FontTest, EmbeddedFacesArePresent) {
    for (auto id : {resources::FontId::SansRegular, resources::FontId::SansBold,
                    resources::FontId::SansItalic, resources::FontId::SansBoldItalic,
                    resources::FontId::DisplayRegular, resources::FontId::DisplayBold})
        EXPECT_GT(DisplayFace(id).size(), 10000u) << resources::ToId(id);
    // An id that no face has yields a null span rather than some default face.
    EXPECT_EQ(DisplayFace(static_cast<resources::FontId>(99)).data(), nullptr);
    CCFont display(Desc(), DisplayFace().data(), DisplayFace().size());
    EXPECT_TRUE(display.HasFace());
}

TEST_F(FontTest, CacheKeysOnTheWholeDescriptorAndTheFace) {
    CCFont* first = GetCachedBuiltinFont(Desc());
    EXPECT_EQ(GetCachedBuiltinFont(Desc()), first);
    CCFontDesc translucent = Desc();
    // Only the alpha changes, by the smallest step, so a cache key that left out any part of the
    // colour would return the first font here.
    translucent.Colour.A = 254;
    EXPECT_NE(GetCachedBuiltinFont(translucent), first);
    // The display face with an equal descriptor is a font of its own.
    CCFont* display = GetCachedFont(Desc(), DisplayFace().data(), DisplayFace().size());
    EXPECT_NE(display, first);
    EXPECT_NE(display->MeasureWidth("Brisko Pedal"), first->MeasureWidth("Brisko Pedal"));
    EXPECT_EQ(GetCachedFont(Desc(), DisplayFace().data(), DisplayFace().size()), display);
    // Three fonts: the plain one, the translucent one and the display one. The repeated requests
    // add nothing, and the count holds only if the cache was empty when the test began.
    EXPECT_EQ(CachedFontCount(), 3u);
}

TEST_F(FontTest, FaceThatDoesNotLoadIsCachedAndMeasuresNothing) {
    // Static storage keeps these bytes valid for as long as the cache may hold the font made from
    // them.
    static const uint8_t notAFont[64] = {1, 2, 3};
    CCFont* broken = GetCachedFont(Desc(), notAFont, sizeof notAFont);
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->HasFace());
    // The failed font is kept under its key, so asking again returns the same object instead of
    // trying to load the bytes a second time.
    EXPECT_EQ(GetCachedFont(Desc(), notAFont, sizeof notAFont), broken);
    EXPECT_EQ(CachedFontCount(), 1u);
    EXPECT_EQ(broken->Measure("abc"), (CCFontBox{0, 0, 0, 0}));
    // An empty box still measures one pixel: (0 + 63) / 64 + 1 = 1. Callers therefore never get a
    // width of zero from a font without a face.
    EXPECT_EQ(broken->MeasureWidth("abc"), 1);
    broken->DrawString(&Context, "abc", {0, 0, 200, 60}, TextAlignLeft);
    EXPECT_EQ(Ink(Target).right, -1);
}

// Weight is not a scale: 1 selects bold, and 2 must measure and draw exactly as 0 does.
TEST_F(FontTest, WeightOneIsBoldAndEveryOtherWeightRegular) {
    const char* text = "Compressor";
    CCFont regular(Desc(12, 0)), bold(Desc(12, 1)), two(Desc(12, 2));
    EXPECT_EQ(two.MeasureWidth(text), regular.MeasureWidth(text));
    EXPECT_EQ(Drawn(two, text, {0, 0, 200, 60}, 0), Drawn(regular, text, {0, 0, 200, 60}, 0));
    EXPECT_GT(bold.MeasureWidth(text), regular.MeasureWidth(text));
}

TEST_F(FontTest, WidthPercentScalesTheCharacterWidthOnly) {
    CCFontDesc narrow = Desc(10);
    narrow.WidthPercent = 50;
    CCFont half(narrow), full(Desc(10));
    // CharWidth is in 1/64 pixel: size 10 gives 10 * 64 = 640, and 50 percent of that is 320.
    EXPECT_EQ(half.CharWidth, 320);
    EXPECT_EQ(full.CharWidth, 640);
    // The limit is 60 rather than 50 percent of the full width, which leaves room for rounding to
    // whole pixels.
    EXPECT_LT(half.MeasureWidth("Limiter"), full.MeasureWidth("Limiter") * 6 / 10);
    // A width of no percent or less still gives a font that draws.
    for (int16_t percent : {0, -20}) {
        CCFontDesc odd = Desc(10);
        odd.WidthPercent = percent;
        CCFont font(odd);
        EXPECT_TRUE(font.HasFace()) << percent;
        EXPECT_GE(font.CharWidth, 1);
        EXPECT_GT(font.MeasureWidth("Gate"), 1) << percent;
    }
}

// Measure answers in 1/64 pixel with its origin at zero, while MeasureBox and MeasureWidth round
// up to whole pixels. The box starts at -1, so the width is one more than its right edge: an xMax
// of 2500 gives (2500 + 63) / 64 = 40 and a width of 41.
TEST_F(FontTest, MeasuresInWholePixelsAroundTheInk) {
    CCFont font(Desc(14));
    EXPECT_EQ(font.MeasureWidth(""), 1);
    const CCFontBox box = font.Measure("Volume");
    EXPECT_EQ(box.xMin, 0);
    EXPECT_EQ(box.yMin, 0);
    EXPECT_GT(box.xMax, 30 * 64);
    const CCRect pixels = font.MeasureBox("Volume");
    EXPECT_EQ(pixels, (CCRect{-1, -1, (box.xMax + 63) / 64, (box.yMax + 63) / 64}));
    EXPECT_EQ(font.MeasureWidth("Volume"), (box.xMax + 63) / 64 + 1);
    // Spaces advance but carry no ink: around the text they add nothing.
    EXPECT_EQ(font.MeasureWidth("  Volume  "), font.MeasureWidth("Volume"));
    // A space between letters does count, since it pushes the ink after it to the right.
    EXPECT_GT(font.MeasureWidth("Vol ume"), font.MeasureWidth("Volume"));
    CCFontDesc spaced = Desc(14);
    spaced.ExtraAdvancePercent = 20;
    EXPECT_GT(CCFont(spaced).MeasureWidth("Volume"), font.MeasureWidth("Volume"));
    EXPECT_EQ(font.GetSize(), 14);
}

// Recomputes the baseline by hand and compares it with the rows that received ink, so a change to
// the vertical placement in DrawString must be repeated here.
TEST_F(FontTest, GlyphCoverageLandsWhereTheMetricsSay) {
    CCFont font(Desc(20));
    const CCRect rect{10, 5, 190, 45};
    font.DrawString(&Context, "l", rect, TextAlignLeft);
    const CCRect ink = Ink(Target);
    // The baseline of DrawString: the pen's y offset, rounded down to whole pixels.
    const int32_t H = rect.Height(), s = 20;
    // With H = 40 and s = 20, a yMax of 960 would give (2560 - 640 - 960) / 2 = 480, so v = -480.
    const int32_t v = -((H * 64 - s * 32 - font.Measure("l").yMax) / 2);
    // The shift rounds towards minus infinity where a division would round towards zero: -480 >> 6
    // is -8, but -480 / 64 is -7. With v = -480 the baseline would be 5 + 20 + 8 = 33.
    const int32_t baseline = rect.top + s - ((v >> 6));
    // The ink bounds are inclusive, so the last row of a letter standing on the baseline is the
    // one just above it.
    EXPECT_EQ(ink.bottom, baseline - 1);
    EXPECT_EQ(ink.top, baseline - font.Ascent / 64);
    EXPECT_GE(ink.left, rect.left);
    EXPECT_LE(ink.right, rect.left + font.MeasureWidth("l"));
}

TEST_F(FontTest, AlignmentsPlaceTheText) {
    CCFont font(Desc(12));
    const CCRect rect{20, 10, 180, 40};
    const char* text = "Expression";
    const int32_t width = font.MeasureWidth(text);
    {
        Buffer right;
        CCDrawContext context(&right);
        font.DrawString(&context, text, rect, TextAlignRight);
        const CCRect ink = Ink(right);
        // The ink may stop up to three pixels short of the right edge but must not pass it.
        EXPECT_LE(ink.right, rect.right);
        EXPECT_GE(ink.right, rect.right - 3);
    }
    {
        Buffer centred;
        CCDrawContext context(&centred);
        font.DrawString(&context, text, rect, TextAlignCentre);
        const CCRect ink = Ink(centred);
        // The free space on both sides may differ by three pixels, which covers rounding and the
        // blank margins of the first and last glyph.
        EXPECT_NEAR(ink.left - rect.left, rect.right - ink.right, 3);
        EXPECT_NEAR(ink.right - ink.left + 1, width, 3);
    }
    // Text that fits its box is not shortened, so both centred modes must give the same picture.
    EXPECT_EQ(Drawn(font, text, rect, TextAlignCentreShortened),
              Drawn(font, text, rect, TextAlignCentre));
    // An alignment value outside the known ones falls back to left alignment.
    EXPECT_EQ(Drawn(font, text, rect, 5), Drawn(font, text, rect, TextAlignLeft));
}

// Over a black background a pixel's red value directly shows how much of the colour was applied.
// Pixels are stored blue, green, red, so index 2 is red, and indexes 0 and 1 must stay zero.
TEST_F(FontTest, ColourAndItsAlphaTintTheCoverage) {
    CCFontDesc red = Desc(16);
    red.Colour = {255, 0, 0, 255};
    CCFont opaque(red);
    red.Colour.A = 128;
    CCFont translucent(red);
    Buffer a, b;
    CCDrawContext contextA(&a), contextB(&b);
    opaque.DrawString(&contextA, "I", {0, 0, 200, 60}, 0);
    translucent.DrawString(&contextB, "I", {0, 0, 200, 60}, 0);
    int strongest = 0, strongestHalf = 0;
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            EXPECT_EQ(a.PixelAt(x, y)[0], 0);
            EXPECT_EQ(a.PixelAt(x, y)[1], 0);
            strongest = std::max<int>(strongest, a.PixelAt(x, y)[2]);
            strongestHalf = std::max<int>(strongestHalf, b.PixelAt(x, y)[2]);
        }
    // The strongest pixel stands for full glyph coverage; edge pixels are weaker and would say
    // nothing about the alpha.
    EXPECT_GE(strongest, 250);
    // Full coverage at alpha 128 gives about 255 * 128 / 255 = 128; the tolerance accepts 125 to
    // 129, whichever way the blend rounds.
    EXPECT_NEAR(strongestHalf, 127, 2);
}

// Tries each width from 1 up to one less than the full text and checks the shape of the result: a
// beginning at least half the width wide, an ellipsis, then the longest ending for which head and
// tail together stay below the width.
TEST_F(FontTest, ShortenedTextKeepsItsBeginningAndTheLongestEndingThatFits) {
    CCFont font(Desc(12));
    const std::string text = "The quick brown fox jumps over the lazy dog";
    const int32_t full = font.MeasureWidth(text.c_str());
    EXPECT_EQ(font.ShortenToWidth(text.c_str(), 0), "");
    EXPECT_EQ(font.ShortenToWidth(text.c_str(), -4), "");
    for (int32_t width = 1; width < full; ++width) {
        const std::string shown = font.ShortenToWidth(text.c_str(), width);
        // The sentence contains no dots of its own, so a match can only be the inserted ellipsis.
        const size_t dots = shown.find("...");
        if (dots == std::string::npos) {
            // Cut off before the ellipsis: a beginning that reaches the width.
            EXPECT_EQ(text.compare(0, shown.size(), shown), 0) << width;
            EXPECT_GE(font.MeasureWidth(shown.c_str()), width) << width;
            continue;
        }
        const std::string head = shown.substr(0, dots + 3), tail = shown.substr(dots + 3);
        EXPECT_EQ(text.compare(0, dots, shown, 0, dots), 0) << width;
        EXPECT_GE(font.MeasureWidth(shown.substr(0, dots).c_str()), width / 2) << width;
        // When not even one more character fits there is no ending, and nothing further to check.
        if (tail.empty())
            continue;
        EXPECT_EQ(text.compare(text.size() - tail.size(), tail.size(), tail), 0) << width;
        // The tail is judged by the sum of two separate measurements, head with ellipsis plus
        // tail, and not by measuring the joined string.
        const int32_t e = font.MeasureWidth(head.c_str());
        EXPECT_LT(font.MeasureWidth(tail.c_str()) + e, width) << width;
        // The ending with one more character, which must no longer fit. For the tail "dog" the
        // text has 43 characters, so this starts at 43 - 3 - 1 = 39 and gives " dog".
        const std::string longer = text.substr(text.size() - tail.size() - 1);
        EXPECT_GE(font.MeasureWidth(longer.c_str()) + e, width) << width;
    }
    const std::string half = font.ShortenToWidth(text.c_str(), full / 2);
    EXPECT_EQ(half.substr(0, 4), "The ");
    EXPECT_NE(half.find("..."), std::string::npos);
    EXPECT_EQ(half.back(), 'g');
}

TEST_F(FontTest, OverLongTextIsDrawnShortenedAndCentred) {
    CCFont font(Desc(12));
    const char* text = "Setlist fifty-two: Sunday gigs only";
    // Half the measured width guarantees that the text does not fit, whatever the exact metrics of
    // the face are.
    const CCRect rect{0, 10, font.MeasureWidth(text) / 2, 40};
    const std::string shortened = font.ShortenToWidth(text, rect.Width());
    ASSERT_NE(shortened.find("..."), std::string::npos);
    // The vertical position depends on yMax. If shortening dropped the tallest glyph, the two
    // pictures would sit on different rows and the comparison below would mean nothing.
    ASSERT_EQ(font.Measure(shortened.c_str()).yMax, font.Measure(text).yMax);
    EXPECT_EQ(Drawn(font, text, rect, TextAlignCentreShortened),
              Drawn(font, shortened.c_str(), rect, TextAlignCentre));
    // Plain centring leaves over-long text unshortened, so only the shortening mode may show the
    // ellipsis.
    EXPECT_NE(Drawn(font, text, rect, TextAlignCentreShortened),
              Drawn(font, text, rect, TextAlignCentre));
}

// Both threads draw the same text the same number of times into buffers of their own; the font is
// the only object they share while drawing. Any mix-up in its state would make the two pictures
// differ.
TEST_F(FontTest, DrawingFromTwoThreadsIsSerialisedByTheFontLock) {
    CCFont* font = GetCachedBuiltinFont(Desc(11));
    std::vector<uint8_t> results[2];
    auto draw = [&](int i) {
        Buffer buffer;
        CCDrawContext context(&buffer);
        for (int n = 0; n < 20; ++n)
            font->DrawString(&context, "Threshold -12 dB", {0, 0, 200, 30}, TextAlignCentre);
        results[i] = Pixels(buffer);
    };
    std::thread first(draw, 0), second(draw, 1);
    first.join();
    second.join();
    // The results are read only after both joins, so this comparison needs no lock.
    EXPECT_EQ(results[0], results[1]);
}

// Takes a reference picture while the small font is the only one made from these bytes, then
// repeats it with a size 40 font alive and used in between. A size left behind by one font would
// show up in the other's glyphs or widths.
TEST_F(FontTest, FontsOfOneFileKeepTheirOwnSizes) {
    const std::span<const uint8_t> face = DisplayFace();
    const CCRect rect{0, 0, 200, 30};
    std::vector<uint8_t> alone;
    int32_t aloneWidth = 0;
    {
        CCFont small(Desc(11), face.data(), face.size());
        alone = Drawn(small, "Threshold -12 dB", rect, TextAlignCentre);
        aloneWidth = small.MeasureWidth("AVAWAY");
    }
    CCFont small(Desc(11), face.data(), face.size());
    CCFont large(Desc(40), face.data(), face.size());
    // Runs with and without kept glyphs, because glyphs taken from the cache could hide a wrong
    // size that only appears when rendering anew.
    for (bool cached : {true, false}) {
        small.UseGlyphCache = large.UseGlyphCache = cached;
        const std::vector<uint8_t> big = Drawn(large, "F00", {0, 0, 200, 60}, TextAlignLeft);
        EXPECT_EQ(Drawn(small, "Threshold -12 dB", rect, TextAlignCentre), alone) << cached;
        EXPECT_EQ(small.MeasureWidth("AVAWAY"), aloneWidth) << cached;
        EXPECT_NE(Drawn(large, "F00", {0, 0, 200, 60}, TextAlignLeft), alone);
        // The large font is drawn again after the small one, which checks the interference in the
        // other direction.
        EXPECT_EQ(Drawn(large, "F00", {0, 0, 200, 60}, TextAlignLeft), big) << cached;
    }
}

// ReleaseAllFonts also reaches fonts that the cache does not own: this one belongs to the test,
// yet it loses its face. It must still answer calls and be destroyed without touching the released
// face.
TEST_F(FontTest, FontsOutlivingTheLibraryDrawNothingAndDoNotCrash) {
    auto font = std::make_unique<CCFont>(Desc());
    ASSERT_TRUE(font->HasFace());
    ReleaseAllFonts();
    EXPECT_FALSE(font->HasFace());
    EXPECT_EQ(font->MeasureWidth("x"), 1);
    // Destroyed explicitly, while the fixture's library still exists, to exercise the destructor
    // after the release.
    font.reset();
}

// A page object made before the framework starts asks for the page font with no library; the
// font the cache hands out once the library runs must still draw.
TEST(FontCache, AFontAskedForBeforeTheLibraryStartsDoesNotStayFaceless) {
    // Clears whatever earlier tests left in the cache; otherwise the first request could return a
    // font that already has a face.
    ReleaseAllFonts();
    CCFont* early = GetCachedBuiltinFont(Desc());
    ASSERT_NE(early, nullptr);
    EXPECT_FALSE(early->HasFace());
    CCFontLibrary library;
    // The pointer may or may not equal the early one; only a working face is required. Once it has
    // one, the last line demands that it stays the cached font.
    CCFont* later = GetCachedBuiltinFont(Desc());
    ASSERT_NE(later, nullptr);
    EXPECT_TRUE(later->HasFace());
    EXPECT_GT(later->MeasureWidth("Brisko"), 1);
    EXPECT_EQ(GetCachedBuiltinFont(Desc()), later);
}

// A glyph strip of 8-pixel frames; frame n is coloured 10 + n.
class BitmapFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<PixelBytes> pixels;
        // Rows run top-down and x runs fastest, as MakePackedDIB expects. The colour goes into the
        // blue byte, and the last frame gives 10 + 95 = 105, so each frame has its own value
        // within a byte.
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 96 * 8; ++x)
                pixels.push_back({uint8_t(10 + x / 8), 0, 0});
        Glyphs = MakePackedDIB(96 * 8, 6, 24, pixels);
        Module.Add(resources::ResourceType::Bitmap, 40, Glyphs);
        CreateBitmapCache()->AddModule(&Module);
    }
    // The cache goes before the fixture's members do, so it never outlives the module registered
    // with it.
    void TearDown() override { DeleteBitmapCache(); }

    // Declared before Module so that it is destroyed after it, because a lookup hands out the
    // registered bytes themselves and not a copy.
    std::vector<uint8_t> Glyphs;
    resources::ResourceModule Module;
};

TEST_F(BitmapFontTest, MeasuresDrawsAndGivesItsStripBack) {
    CCImageStrip* strip = GetBitmapCache()->GetImageStrip(40, 8);
    ASSERT_NE(strip, nullptr);
    {
        CCBitmapFont font(strip);
        // Plain measuring gives each character a full frame, the full stop included: 4 * 8 = 32.
        EXPECT_EQ(font.MeasureWidth("ab.c"), 32);
        // The size follows from the strip's height of 6 in integer arithmetic: 600 / 72 = 8.
        EXPECT_EQ(font.GetSize(), 6 * 100 / 72);
        CCBitmap buffer;
        buffer.CreateDIB(100, 20);
        CCDrawContext context(&buffer);
        // Compact, right-aligned: the full stop takes 3 pixels, so the text starts 27 left.
        font.DrawStringCompact(&context, "ab.c", {0, 0, 60, 20}, TextAlignRight);
        // The compact width is 8 + 8 + 3 + 8 = 27, so the text starts at x = 33. Frames begin at
        // character 32, which makes 'a' frame 65 with colour 75.
        EXPECT_EQ(buffer.PixelAt(60 - 27, 0)[0], 10 + 'a' - 32);
        EXPECT_EQ(buffer.PixelAt(60 - 27 - 1, 0)[0], 0);
        EXPECT_EQ(buffer.PixelAt(60 - 27 + 16, 0)[0], 10 + '.' - 32);
        // The 'c' starts at 16 + 3 = 19 pixels into the text, directly after the narrowed full
        // stop.
        EXPECT_EQ(buffer.PixelAt(60 - 27 + 19, 0)[0], 10 + 'c' - 32);
        // Normal drawing centres the strip's height (here one row down) and stops before a
        // character that would pass the usable right edge.
        font.DrawString(&context, "abcdef", {0, 10, 30, 16}, TextAlignLeft);
        EXPECT_EQ(buffer.PixelAt(16, 10)[0], 0);
        EXPECT_EQ(buffer.PixelAt(16, 11)[0], 10 + 'c' - 32);
        // The 'd' would cover columns 24 to 31 and pass the edge at 30, so it is left out whole
        // instead of being clipped.
        EXPECT_EQ(buffer.PixelAt(24, 11)[0], 0);
        // Characters outside the strip fall on its last frame.
        font.DrawString(&context, "\x01", {80, 0, 100, 6}, TextAlignLeft);
        EXPECT_EQ(buffer.PixelAt(80, 1)[0], 10 + 95);
        // The font took over the reference that GetImageStrip returned and added none. Its
        // destructor gives it back at the end of this scope, which the slot count below confirms.
        EXPECT_EQ(GetBitmapCache()->RefCountOf(strip), 1u);
    }
    EXPECT_EQ(GetBitmapCache()->UsedSlots(), 0);
}

} // namespace

namespace {

// One text drawn alone, white on black, at the same place.
struct DisplayCanvas : CCBitmap {
    DisplayCanvas(CCFont& font, const char* text) {
        CreateDIB(200, 60);
        CCDrawContext context(this);
        font.DrawString(&context, text, {10, 10, 190, 50}, TextAlignLeft);
    }
    CCRect Ink() const {
        return InkBounds({0, 0, Width, Height},
                         [&](int32_t x, int32_t y) { return PixelAt(x, y)[1] != 0; });
    }
    // The pixels of the columns left of x.
    std::vector<uint8_t> Left(int32_t x) const {
        std::vector<uint8_t> out;
        for (int32_t y = 0; y < Height; ++y)
            for (int32_t c = 0; c < x; ++c)
                out.push_back(PixelAt(c, y)[1]);
        return out;
    }
};

} // namespace

TEST_F(FontTest, TheDisplayFaceDrawsTheBarAsABarNotAnI) {
    // The display face's own "|" is an "I" to the eye; the bar is the sans face's, which
    // reaches below the baseline as a bar does, and the text around it keeps its place.
    for (resources::FontId id : {resources::FontId::DisplayRegular, resources::FontId::DisplayBold}) {
        SCOPED_TRACE(resources::ToId(id));
        const auto face = DisplayFace(id);
        CCFont font(Desc(16), face.data(), face.size());
        const CCRect bar = DisplayCanvas(font, "|").Ink();
        const CCRect letter = DisplayCanvas(font, "I").Ink();
        // The bar must reach at least two rows below the letter, so a difference of one row from
        // rounding does not pass.
        EXPECT_GT(bar.bottom, letter.bottom + 1);
        EXPECT_LE(bar.top, letter.top);
        const DisplayCanvas words(font, "OVW  Clean");
        const DisplayCanvas withBar(font, "OVW | Clean");
        // Text starts at x = 10, so this compares its first 30 columns, before the bar. They match
        // only if the bar moves the neighbouring letters neither sideways nor up or down.
        EXPECT_EQ(withBar.Left(40), words.Left(40));
        EXPECT_GT(withBar.Ink().bottom, words.Ink().bottom);
    }
}
