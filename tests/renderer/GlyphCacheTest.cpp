/*
 * Compares fonts that keep rendered glyphs with fonts that render each glyph anew, and demands
 * identical pixels and measurements. The parameterised fixture builds two fonts from one
 * description, switches the cache off in one and draws the same texts with both. A further test
 * lets two threads fill a single font's cache together and compares the outcome with pictures
 * drawn beforehand on one thread without a cache.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "framework/CCBitmap.h"
#include "framework/CCDrawContext.h"
#include "framework/CCFont.h"
#include "framework/CCFontCache.h"
#include "resources/ResourceIds.h"
#include "resources/Resources.h"

namespace {

struct FontCase {
    const char* Name;
    uint8_t Size;
    uint32_t Weight;
    bool Italic;
    bool Unhinted;
    int16_t WidthPercent;
    int16_t ExtraAdvance;
    bool Display;
};

// GoogleTest finds this through the argument's namespace and prints the name; without it, it would
// dump the raw bytes of the struct.
void PrintTo(const FontCase& c, std::ostream* out) {
    *out << c.Name;
}

// Kept glyphs draw and measure exactly what rendering them anew draws and measures: every face
// and style, hinted and unhinted, widths and extra advances that put the pen between pixels,
// every alignment, text that is shortened or wider than its box.
class GlyphCacheTest : public ::testing::TestWithParam<FontCase> {
protected:
    // Each call makes a separate font object with the same description, so the two fonts of a test
    // share settings but not their glyphs.
    std::unique_ptr<CCFont> MakeFont() const {
        const FontCase& c = GetParam();
        CCFontDesc desc;
        desc.Size = c.Size;
        desc.Weight = c.Weight;
        desc.Italic = c.Italic;
        desc.Unhinted = c.Unhinted;
        desc.WidthPercent = c.WidthPercent;
        desc.ExtraAdvancePercent = c.ExtraAdvance;
        desc.Colour = {230, 200, 120, 255};
        if (!c.Display)
            return std::make_unique<CCFont>(desc);
        const auto face = resources::FindResource(
            resources::ResourceType::Font, resources::ToId(resources::FontId::DisplayRegular));
        return std::make_unique<CCFont>(desc, face.data(), face.size());
    }
    static std::vector<uint8_t> Draw(CCFont& font, const char* text, const CCRect& rect,
                                     int32_t alignment, uint8_t alpha = 255) {
        CCBitmap buffer;
        buffer.CreateDIB(240, 40);
        // A grey background instead of black makes errors in blending visible, since glyph edges
        // then mix with something other than zero.
        std::fill(buffer.Pixels, buffer.Pixels + buffer.RowBytes() * buffer.Height, 0x20);
        CCDrawContext context(&buffer);
        context.Alpha = alpha;
        font.DrawString(&context, text, rect, alignment);
        return {buffer.Pixels, buffer.Pixels + buffer.RowBytes() * buffer.Height};
    }

    CCFontLibrary Library;
};

// The texts cover kerning pairs, outer and repeated spaces, single bytes above 0x7F, and a caption
// too long for its box. A hex escape takes in all hex digits that follow it, so a letter from a to
// f directly after one would change the character.
const char* const Texts[] = {
    "Attack time 25.00 ms", "AVAWAY To Ta kerning", "  spaced  out  ", "\xe9t\xe9 \xfc\xdf \xb5s",
    "x", "-72", "a much longer caption that does not fit its box at all",
};
// A box with room to spare, a narrow one that forces shortening or overflow, and one that starts
// outside the bitmap so that glyphs are clipped at the left and top.
const CCRect Boxes[] = {{4, 6, 236, 30}, {10, 2, 60, 20}, {-7, -3, 30, 12}};

TEST_P(GlyphCacheTest, KeptGlyphsDrawAndMeasureTheSamePixels) {
    std::unique_ptr<CCFont> kept = MakeFont();
    std::unique_ptr<CCFont> fresh = MakeFont();
    ASSERT_TRUE(kept->HasFace());
    // Must be set before the first use, since the check further down expects that this font never
    // kept a glyph.
    fresh->UseGlyphCache = false;
    for (const char* text : Texts) {
        EXPECT_EQ(kept->Measure(text), fresh->Measure(text)) << text;
        for (const CCRect& box : Boxes)
            for (int32_t alignment = 0; alignment <= 4; ++alignment) {
                const std::vector<uint8_t> expected = Draw(*fresh, text, box, alignment);
                // Once to fill the cache, once from it.
                EXPECT_EQ(Draw(*kept, text, box, alignment), expected)
                    << text << " alignment " << alignment << " box " << box.left;
                EXPECT_EQ(Draw(*kept, text, box, alignment), expected)
                    << text << " alignment " << alignment << " box " << box.left << ", kept";
            }
    }
    // Shows that the comparison was a real one: one font did keep glyphs and the other kept none.
    EXPECT_GT(kept->CachedGlyphCount(), 0u);
    EXPECT_EQ(fresh->CachedGlyphCount(), 0u);
    // A new colour and a translucent context reach the kept glyphs too.
    kept->GlyphColour = fresh->GlyphColour = {20, 240, 90, 160};
    EXPECT_EQ(Draw(*kept, Texts[0], Boxes[0], TextAlignCentre, 128),
              Draw(*fresh, Texts[0], Boxes[0], TextAlignCentre, 128));
}

// GoogleTest requires test names to be unique and made of letters and digits, so each FontCase
// needs its own plain Name.
INSTANTIATE_TEST_SUITE_P(
    Fonts, GlyphCacheTest,
    ::testing::Values(FontCase{"Sans9Bold", 9, 1, false, false, 100, 0, false},
                      FontCase{"Sans11", 11, 0, false, false, 100, 0, false},
                      FontCase{"Sans12Italic", 12, 0, true, false, 100, 0, false},
                      FontCase{"Sans10Unhinted", 10, 0, false, true, 100, 0, false},
                      FontCase{"Sans11Narrow", 11, 0, false, true, 83, 0, false},
                      FontCase{"Sans10Spaced", 10, 1, true, false, 100, 7, false},
                      FontCase{"Sans13UnhintedSpaced", 13, 0, false, true, 91, -3, false},
                      FontCase{"Display14", 14, 0, false, false, 100, 0, true}),
    [](const ::testing::TestParamInfo<FontCase>& info) { return std::string(info.param.Name); });

// The fade thread may draw while the window thread does: the font lock guards the glyphs they
// both fill and read.
TEST(GlyphCacheThreads, TwoThreadsFillingOneCacheDrawWhatOneThreadDraws) {
    CCFontLibrary library;
    CCFontDesc desc;
    desc.Size = 11;
    // Unhinted glyphs with extra advance put the pen at fractions of a pixel, so one character can
    // need several kept versions.
    desc.Unhinted = true;
    desc.ExtraAdvancePercent = 5;
    CCFont reference(desc);
    reference.UseGlyphCache = false;
    // Not used before the threads start, so its cache is empty and both threads fill it at the
    // same time.
    CCFont shared(desc);
    // Mostly different characters, so one thread adds glyphs while the other is looking its own
    // up.
    const char* texts[2] = {"Threshold -12 dB 0123456789", "Release 250 ms ABCDEFGHIJK"};
    std::vector<uint8_t> expected[2], results[2];
    auto draw = [&](CCFont& font, int i, std::vector<uint8_t>& out) {
        CCBitmap buffer;
        buffer.CreateDIB(240, 40);
        CCDrawContext context(&buffer);
        for (int n = 0; n < 30; ++n)
            font.DrawString(&context, texts[i], {n % 5, 0, 230, 30}, TextAlignLeft);
        out.assign(buffer.Pixels, buffer.Pixels + buffer.RowBytes() * buffer.Height);
    };
    // The expected pictures are finished before any thread starts, from a font that the threads
    // never touch.
    draw(reference, 0, expected[0]);
    draw(reference, 1, expected[1]);
    std::thread first([&] { draw(shared, 0, results[0]); });
    std::thread second([&] { draw(shared, 1, results[1]); });
    first.join();
    second.join();
    EXPECT_EQ(results[0], expected[0]);
    EXPECT_EQ(results[1], expected[1]);
}

} // namespace
