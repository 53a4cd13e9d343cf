/*
 * Checks how packed bitmaps are loaded or refused, how glyphs are coloured, how strips are cut
 * into frames and how one bitmap is blended onto another. Sources are built in memory from pixels
 * given as blue, green, red and alpha, top row first, and results are read back with PixelOf in
 * the same order. The blend tests fill a target with known pixels, draw on it and compare each
 * result with worked numbers or with ReferenceChannel, a plain integer version of the blend. The
 * target's alpha byte is expected to survive each blend.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "framework/CCBitmap.h"
#include "framework/CCBitmapCache.h"
#include "framework/CCDrawContext.h"
#include "framework/CCImageStrip.h"
#include "tests/renderer/PackedDIB.h"

namespace {

TEST(Bitmap, PremultipliesThirtyTwoBitPixelsAsTheyLoad) {
    const auto dib =
        MakePackedDIB(3, 1, 32, {{200, 100, 50, 128}, {200, 100, 50, 255}, {9, 8, 7, 0}});
    // Loading scales each colour by alpha / 256: 200 at alpha 128 becomes 100. Alpha 255 leaves
    // the colours exactly as they are, and alpha 0 clears them.
    CCBitmap bitmap(dib, false);
    ASSERT_TRUE(bitmap.Valid);
    EXPECT_TRUE(bitmap.Is32Bit);
    EXPECT_TRUE(bitmap.MultiplierFlag);
    EXPECT_EQ(PixelOf(bitmap, 0, 0), (PixelBytes{100, 50, 25, 128}));
    EXPECT_EQ(PixelOf(bitmap, 1, 0), (PixelBytes{200, 100, 50, 255}));
    EXPECT_EQ(PixelOf(bitmap, 2, 0), (PixelBytes{0, 0, 0, 0}));
}

TEST(Bitmap, RowsAreBottomUpAndTwentyFourBitRowsArePadded) {
    const auto dib = MakePackedDIB(
        3, 2, 24, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {11, 12, 13}, {14, 15, 16}, {17, 18, 19}});
    CCBitmap bitmap(dib, true);
    ASSERT_TRUE(bitmap.Valid);
    EXPECT_FALSE(bitmap.Is32Bit);
    // Three pixels of 3 bytes take 9 bytes, rounded up to the next multiple of four, 12; two such
    // rows make the 24 bytes of biSizeImage.
    EXPECT_EQ(bitmap.RowBytes(), 12);
    EXPECT_EQ(bitmap.BitmapInfo.biSizeImage, 24u);
    // The first row in memory is the bottom row of the image.
    EXPECT_EQ(bitmap.Pixels[0], 11);
    // Offset 12 is the second row in memory and holds the top row of the image. An offset of 9
    // would land in the padding.
    EXPECT_EQ(bitmap.Pixels[12], 1);
    // A 24-bit bitmap stores no alpha, and PixelOf reports 255 for it.
    EXPECT_EQ(PixelOf(bitmap, 2, 0), (PixelBytes{7, 8, 9, 255}));
    EXPECT_EQ(PixelOf(bitmap, 1, 1), (PixelBytes{14, 15, 16, 255}));
}

// What the hook was given at its latest call, and how often it has been called.
struct HookRecord {
    int Calls = 0;
    uint32_t SizeImage = 0;
    uint16_t BitCount = 0;
    uint8_t FirstBlue = 0;
};
// Global because the hook is a plain function pointer with nowhere to keep a result.
HookRecord Record;

// Notes its arguments and then changes the green byte of the first stored pixel, so the test can
// tell from the finished bitmap whether the change came before or after premultiplication.
void RecordingHook(uint8_t* pixels, CCBitmapInfoHeader* header) {
    ++Record.Calls;
    Record.SizeImage = header->biSizeImage;
    Record.BitCount = header->biBitCount;
    Record.FirstBlue = pixels[0];
    pixels[1] = 0x40; // rewritten before premultiplication
}

TEST(Bitmap, PixelLoadHookRunsOnceBeforePremultiplication) {
    // The record outlives the test, so counts from an earlier run are cleared first.
    Record = {};
    SetBitmapHook(0, &RecordingHook);
    const auto dib = MakeSolidDIB(2, 2, 32, {200, 100, 50, 128});
    CCBitmap hooked(dib, false);
    EXPECT_EQ(Record.Calls, 1);
    // 2 x 2 pixels of 4 bytes.
    EXPECT_EQ(Record.SizeImage, 16u);
    EXPECT_EQ(Record.BitCount, 32);
    EXPECT_EQ(Record.FirstBlue, 200); // not yet premultiplied
    // Rows are stored bottom up, so the first pixel in memory is (0, 1). Its green 0x40 is 64, and
    // 64 * 128 / 256 = 32.
    EXPECT_EQ(PixelOf(hooked, 0, 1).G, 0x40 * 128 / 256);

    CCBitmap plain;
    // Loading through this method does not call the hook, although it is still installed. The
    // green therefore stays 100 and becomes 100 * 128 / 256 = 50.
    plain.LoadFromPackedDIB(dib, false);
    EXPECT_EQ(Record.Calls, 1);
    SetBitmapHook(0, CCPixelLoadHook{nullptr});
    EXPECT_EQ(PixelOf(plain, 0, 1).G, 50);
}

TEST(Bitmap, MalformedResourcesAreRefused) {
    // Rows of 4 pixels take 12 bytes, so the resource is 40 + 24 = 64 bytes long.
    auto good = MakeSolidDIB(4, 2, 24, {1, 2, 3});
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
    };
    // Applies one change to the header of a fresh copy and writes it back, so that each edited
    // case differs from a loadable resource in that change alone.
    auto edit = [&](auto change) {
        auto bytes = good;
        CCBitmapInfoHeader header;
        header.Read(bytes);
        change(header, bytes);
        header.Write(bytes.data());
        return bytes;
    };
    // The cut-off cases test the length: 30 bytes do not hold the 40-byte header, and one byte
    // less than 64 leaves the last row short. Four colour table entries of 4 bytes would move the
    // pixels 16 bytes on, past the end.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
        {"pixels cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"top-down", edit([](auto& h, auto&) { h.biHeight = -2; })},
        {"no width", edit([](auto& h, auto&) { h.biWidth = 0; })},
        {"8 bits", edit([](auto& h, auto&) { h.biBitCount = 8; })},
        {"16 bits", edit([](auto& h, auto&) { h.biBitCount = 16; })},
        {"bit fields", edit([](auto& h, auto&) { h.biCompression = 3; })},
        {"header size below 40", edit([](auto& h, auto&) { h.biSize = 12; })},
        {"colour table past the end", edit([](auto& h, auto&) { h.biClrUsed = 4; })},
        {"huge", edit([](auto& h, auto&) {
             // At 24 bits this size asks for 90,000 x 30,000 = 2,700,000,000 bytes, more than a
             // signed 32-bit number holds, while the resource has 24 bytes of pixels.
             h.biWidth = 30000;
             h.biHeight = 30000;
         })},
    };
    for (const Case& c : cases) {
        CCBitmap bitmap(c.Bytes, false);
        EXPECT_FALSE(bitmap.Valid) << c.Name;
        // A refused bitmap holds no pixels, so code can test either field.
        EXPECT_EQ(bitmap.Pixels, nullptr) << c.Name;
    }
    // The unedited bytes load, so the refusals above come from the edits and not from the starting
    // resource.
    CCBitmap bitmap(good, false);
    EXPECT_TRUE(bitmap.Valid);
}

TEST(Bitmap, ColourGlyphHonoursPitchAndStandsUpright) {
    // Two rows of coverage, three bytes apart (one byte of padding).
    const uint8_t coverage[] = {128, 255, 0xEE, 0, 64, 0xEE};
    const CCColour colour{200, 100, 50, 255};
    CCBitmap glyph;
    ASSERT_TRUE(glyph.CreateBlank(2, 2));
    // The pitch of 3 steps over the 0xEE byte at the end of each row; a pitch of 2 would read it
    // as coverage.
    glyph.ColourGlyph(coverage, 3, colour);
    // Coverage becomes the alpha and scales the colour: blue 50 * 128 / 256 = 25, green 100 gives
    // 50 and red 200 gives 100.
    EXPECT_EQ(PixelOf(glyph, 0, 0), (PixelBytes{25, 50, 100, 128}));
    // Unlike loading, full coverage is scaled too, so each non-zero colour ends up one lower: 50 *
    // 255 / 256 = 49.
    EXPECT_EQ(PixelOf(glyph, 1, 0), (PixelBytes{49, 99, 199, 255}));
    EXPECT_EQ(PixelOf(glyph, 0, 1), (PixelBytes{0, 0, 0, 0}));
    EXPECT_EQ(PixelOf(glyph, 1, 1), (PixelBytes{12, 25, 50, 64}));
    // Rows stored upwards: the top row is the last in memory and the pitch is negative.
    const uint8_t upwards[] = {0, 64, 128, 255};
    CCBitmap flipped;
    ASSERT_TRUE(flipped.CreateBlank(2, 2));
    // The pointer names the top row, {128, 255}, and the pitch of -2 steps back to {0, 64} below
    // it.
    flipped.ColourGlyph(upwards + 2, -2, colour);
    EXPECT_EQ(PixelOf(flipped, 0, 0), PixelOf(glyph, 0, 0));
    EXPECT_EQ(PixelOf(flipped, 1, 1), PixelOf(glyph, 1, 1));
}

TEST(ImageStrip, FramesAreCutByWidthOrCount) {
    const auto dib = MakeSolidDIB(600, 1, 24, {1, 2, 3});
    // The argument types pick the constructor: a number before the flag is a frame width, a number
    // after it a frame count. Here 600 / 64 gives 9 frames, with 24 pixels left over.
    CCImageStrip byWidth(dib, 64, false);
    EXPECT_TRUE(byWidth.Valid);
    EXPECT_EQ(byWidth.FrameCount, 9);
    CCImageStrip byCount(dib, false, 7);
    EXPECT_TRUE(byCount.Valid);
    // 600 / 7 rounds down to 85, leaving 5 pixels outside the frames.
    EXPECT_EQ(byCount.FrameWidth, 85);
}

TEST(ImageStrip, StripWithoutFramesIsNotValid) {
    const auto dib = MakeSolidDIB(20, 1, 24, {1, 2, 3});
    // No frame can be cut at width or count 0, nor at 21 in a bitmap of 20 pixels, where either
    // the count or the width would round down to 0.
    EXPECT_FALSE(CCImageStrip(dib, 0, false).Valid);
    EXPECT_FALSE(CCImageStrip(dib, 21, false).Valid);
    EXPECT_FALSE(CCImageStrip(dib, false, 0).Valid);
    EXPECT_FALSE(CCImageStrip(dib, false, 21).Valid);
}

// One blend of one source pixel onto a target pixel of (40, 80, 120) whose alpha byte is 7.
struct BlendCase {
    const char* Name;
    // Given as blue, green, red, alpha. For a 32-bit source the colours are taken as already
    // premultiplied.
    PixelBytes Source;
    bool Source32;
    // Chooses the factor for the source colour in a translucent blend: the factor k worked out in
    // ReferenceChannel when set, the overall alpha when not.
    bool Multiplier;
    // Treats the source pixel as opaque whatever its alpha byte says.
    bool AlphaIgnored;
    bool Grey;
    // The overall alpha of the blit, which acts on top of the pixel's own.
    uint8_t Alpha;
    // Red, green, blue, alpha, the reverse colour order of the pixels. A black tint means no tint.
    CCColour Tint;
    PixelBytes Expected;
};

// Writes a 32-bit pixel straight into the bitmap, because the loader would premultiply it a second
// time. A 24-bit pixel goes through the loader, which lays out its row. The flags come last, so
// that nothing done while creating or loading replaces the values of the case.
std::unique_ptr<CCBitmap> MakeSource(const BlendCase& c) {
    auto bitmap = std::make_unique<CCBitmap>();
    CCBitmap& source = *bitmap;
    if (c.Source32) {
        source.CreateDIB(1, 1);
        uint8_t* p = source.PixelAt(0, 0);
        p[0] = c.Source.B;
        p[1] = c.Source.G;
        p[2] = c.Source.R;
        p[3] = c.Source.A;
    } else {
        source.LoadFromPackedDIB(MakePackedDIB(1, 1, 24, {c.Source}), false);
    }
    source.MultiplierFlag = c.Multiplier;
    source.AlphaIgnored = c.AlphaIgnored;
    return bitmap;
}

TEST(Blitters, EveryCaseMatchesItsIntegerFormula) {
    // Half pixel over this target: blue is 40 * (255 - 128) / 256 = 19, plus 50, which makes 69.
    // The source is added whole since it is already premultiplied.
    const PixelBytes target{40, 80, 120, 7};
    const CCColour none{};
    // Tinting scales the source first. For the opaque 32-bit case blue becomes 200 * 128 / 256 =
    // 100; the general blend then has e = 254 and gives (40 * 1 + 100 * 254) / 256 = 99. The
    // 24-bit copy at alpha 255 skips that blend and keeps 100.
    const CCColour tint{255, 0, 128, 0}; // R, G, B, A; its alpha does not count
    // Name, source, 32-bit, multiplier, alpha ignored, grey, alpha, tint, expected.
    // clang-format off
    const std::vector<BlendCase> cases = {
        // Straight over (not grey, not tinted, alpha 255).
        {"opaque pixel copies", {10, 20, 30, 255}, true, true, false, false, 255, none, {10, 20, 30, 7}},
        {"clear pixel keeps target", {0, 0, 0, 0}, true, true, false, false, 255, none, target},
        {"half pixel blends", {50, 60, 70, 128}, true, true, false, false, 255, none, {69, 99, 129, 7}},
        {"alpha-ignored source copies", {100, 50, 25, 0}, true, false, true, false, 255, none, {100, 50, 25, 7}},
        {"black tint is no tint", {10, 20, 30, 255}, true, true, false, false, 255, {0, 0, 0, 77}, {10, 20, 30, 7}},
        // Grey look at alpha 255.
        {"grey black", {0, 0, 0, 255}, true, true, false, true, 255, none, {112, 112, 112, 7}},
        {"grey white", {255, 255, 255, 255}, true, true, false, true, 255, none, {239, 239, 239, 7}},
        {"grey ignores tint", {255, 255, 255, 255}, true, true, false, true, 255, tint, {239, 239, 239, 7}},
        {"grey half pixel", {64, 64, 64, 128}, true, true, false, true, 255, none, {107, 127, 147, 7}},
        // General blend.
        {"translucent", {100, 50, 25, 128}, true, true, false, false, 128, none, {79, 84, 102, 7}},
        {"grey translucent blends in colour", {100, 50, 25, 128}, true, true, false, true, 128, none, {79, 84, 102, 7}},
        {"multiplier k", {3, 3, 3, 3}, true, true, false, false, 254, none, {41, 81, 120, 7}},
        {"multiplier alpha", {3, 3, 3, 3}, true, false, false, false, 254, none, {42, 82, 121, 7}},
        {"alpha-ignored translucent", {100, 50, 25, 0}, true, false, true, false, 128, none, {70, 65, 72, 7}},
        {"tinted opaque", {200, 100, 50, 255}, true, true, false, false, 255, tint, {99, 0, 49, 7}},
        // Nothing at alpha 0, whatever the look.
        {"alpha 0", {10, 20, 30, 255}, true, true, false, false, 0, none, target},
        {"grey alpha 0", {10, 20, 30, 255}, true, true, false, true, 0, none, target},
        // 24-bit sources.
        {"24 grey white", {255, 255, 255}, false, true, false, true, 255, none, {239, 239, 239, 7}},
        {"24 grey black", {0, 0, 0}, false, true, false, true, 128, none, {112, 112, 112, 7}},
        {"24 alpha 0", {200, 100, 50}, false, true, false, false, 0, none, target},
        {"24 grey alpha 0", {200, 100, 50}, false, true, false, true, 0, none, target},
        {"24 copy", {200, 100, 50}, false, true, false, false, 255, none, {200, 100, 50, 7}},
        {"24 tinted", {200, 100, 50}, false, true, false, false, 255, tint, {100, 0, 49, 7}},
        {"24 translucent", {200, 100, 50}, false, true, false, false, 128, none, {119, 89, 84, 7}},
        {"24 tinted translucent", {200, 100, 50}, false, true, false, false, 128, tint, {69, 39, 84, 7}},
    };
    // clang-format on
    for (const BlendCase& c : cases) {
        // The expected grey values run from 112 for black to 239 for white, which is 112 plus half
        // the colour. A 32-bit grey pixel of 64 at alpha 128 adds 56 + 32 = 88 to the target's
        // remaining 19, giving 107. Below overall alpha 255, the 32-bit source is expected in
        // colour while the 24-bit one stays grey.
        const auto source = MakeSource(c);
        CCBitmap destination;
        destination.CreateDIB(1, 1);
        FillTarget(destination, target);
        // The tint is passed by address in each case, so the cases without one rely on black
        // counting as no tint.
        destination.Blit32(source.get(), {0, 0, 1, 1}, {0, 0}, c.Grey, c.Alpha, &c.Tint);
        EXPECT_EQ(PixelOf(destination, 0, 0), c.Expected) << c.Name;
    }
}

TEST(Blitters, A24BitCopyTakesEveryPixelOfTheRowAndKeepsTheTargetsAlpha) {
    constexpr int32_t SourceWidth = 40;
    std::vector<PixelBytes> pixels;
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < SourceWidth; ++x)
            pixels.push_back({uint8_t(x * 11 + 1), uint8_t(y * 7 + 2), uint8_t(x + y + 3)});
    CCBitmap source(MakePackedDIB(SourceWidth, 2, 24, pixels), false);
    ASSERT_TRUE(source.Valid);
    // The values differ from the source's, so a pixel written outside the rectangle or left out
    // inside it shows up.
    const PixelBytes around{250, 251, 252, 77};
    // Widths on both sides of each step of four, from each source column near the row's end.
    for (int32_t width = 1; width <= 21; ++width)
        for (int32_t from : {0, 1, 2, SourceWidth - width}) {
            CCBitmap target;
            // Even the widest copy, 21 pixels from column 5, ends before column 26. That leaves
            // untouched pixels on both sides and a row above and below to check.
            target.CreateDIB(30, 3);
            FillTarget(target, around);
            CCDrawContext context(&target);
            // The last start column, SourceWidth - width, makes the copy end exactly at the last
            // pixel of the source row.
            ASSERT_TRUE(source.BlitToDC(&context, {5, 1, 5 + width, 2}, {from, 1}));
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < 30; ++x) {
                    // The right edge is exclusive: at width 1 only column 5 is written.
                    const bool inside = y == 1 && x >= 5 && x < 5 + width;
                    PixelBytes expected = around;
                    if (inside) {
                        // The list is top row first, so adding SourceWidth skips row 0. With from
                        // = 2, target column 5 takes entry 40 + 2, which is pixel (2, 1).
                        const PixelBytes& p =
                            pixels[static_cast<size_t>(SourceWidth + from + x - 5)];
                        expected = PixelBytes{p.B, p.G, p.R, around.A};
                    }
                    EXPECT_EQ(PixelOf(target, x, y), expected)
                        << "width " << width << " from " << from << " at " << x << "," << y;
                }
        }
}

TEST(Blitters, ZeroAlphaDrawsNothingForBothDepths) {
    // A 32-bit and a 24-bit bitmap of the same colours agree at alpha 0: nothing is drawn.
    for (uint16_t bits : {24, 32}) {
        const auto dib = MakeSolidDIB(2, 2, bits, {9, 9, 9, 255});
        CCBitmap source(dib, false);
        for (bool grey : {false, true}) {
            CCBitmap target;
            target.CreateDIB(2, 2);
            FillTarget(target, {1, 2, 3, 4});
            // Alpha 0 has to be caught before the grey look is applied, or the pixels would turn
            // grey instead of staying as they were.
            target.Blit32(&source, {0, 0, 2, 2}, {0, 0}, grey, 0, nullptr);
            EXPECT_EQ(PixelOf(target, 1, 1), (PixelBytes{1, 2, 3, 4})) << bits << " grey " << grey;
        }
    }
}

// The blend of one colour channel as the formulas state it, for a source pixel of alpha a.
uint8_t ReferenceChannel(uint32_t t, uint32_t s, uint32_t a, uint32_t A, bool hasAlpha,
                         bool multiplier) {
    // A source without usable alpha counts as opaque.
    if (!hasAlpha)
        a = 255;
    if (A == 255) { // straight over
        // Needed as a case of its own: the formula below would turn a target of 40 into 40 * 255 /
        // 256 = 39 and would add any colour left in a clear pixel.
        if (a == 0)
            return uint8_t(t);
        // Capped because a colour larger than its alpha can push the sum past 255.
        return uint8_t(std::min<uint32_t>(255, t * (255 - a) / 256 + s));
    }
    // The combined alpha, rounded down: A = 254 and a = 3 give 762 / 256 = 2.
    const uint32_t e = A * a / 256;
    // Also covers a = 0, which would otherwise be the divisor below.
    if (e == 0)
        return uint8_t(t);
    // The factor that takes the premultiplied colour from alpha a to alpha e. With e = 2 and a = 3
    // it is 512 / 3 = 170, noticeably less than A = 254, because e was rounded down.
    const uint32_t k = e * 256 / a;
    // For target 40 and source 3 with those numbers, k gives (40 * 253 + 3 * 170) / 256 = 41, and
    // A gives 42.
    return uint8_t(std::min<uint32_t>(255, (t * (255 - e) + s * (multiplier ? k : A)) / 256));
}

TEST(Blitters, LongRowsMatchTheFormulasForEveryAlpha) {
    // Long rows go through the eight- and four-pixel paths; every pixel alpha, odd widths and the
    // source kinds are covered.
    for (int32_t width : {256, 259, 263})
        for (uint32_t A : {255u, 254u, 128u, 1u})
            for (bool multiplier : {true, false})
                for (bool alphaIgnored : {false, true}) {
                    CCBitmap source, target;
                    source.CreateDIB(static_cast<int16_t>(width), 1);
                    target.CreateDIB(static_cast<int16_t>(width), 1);
                    source.MultiplierFlag = multiplier;
                    source.AlphaIgnored = alphaIgnored;
                    std::vector<PixelBytes> before;
                    for (int32_t x = 0; x < width; ++x) {
                        // The widths are at least 256, so each alpha from 0 to 255 occurs in every
                        // row. Widths 259 and 263 leave 3 and 7 pixels after the last group of
                        // eight.
                        const uint8_t a = uint8_t(x % 256);
                        // Premultiplied colours, and at alpha 0 a colour that must not show.
                        PixelBytes s{uint8_t(a * 200 / 255), uint8_t(a * (x % 7) / 6), a, a};
                        // A blend that adds the source without looking at its alpha would let this
                        // blue through.
                        if (a == 0)
                            s.B = 99;
                        const PixelBytes t{uint8_t(x * 13), uint8_t(255 - x), uint8_t(x * 5 + 1),
                                           uint8_t(x)};
                        // Copied in directly, so that the loader does not premultiply the colours
                        // again.
                        std::memcpy(source.PixelAt(x, 0), &s, 4);
                        std::memcpy(target.PixelAt(x, 0), &t, 4);
                        // The blit overwrites the target, and the formula needs the pixel as it
                        // was.
                        before.push_back(t);
                    }
                    target.Blit32(&source, {0, 0, width, 1}, {0, 0}, false, uint8_t(A), nullptr);
                    for (int32_t x = 0; x < width; ++x) {
                        const uint8_t* s = source.PixelAt(x, 0);
                        const PixelBytes& t = before[size_t(x)];
                        // The alpha is taken from the old target pixel, since blending leaves that
                        // byte alone.
                        const PixelBytes expected{
                            ReferenceChannel(t.B, s[0], s[3], A, !alphaIgnored, multiplier),
                            ReferenceChannel(t.G, s[1], s[3], A, !alphaIgnored, multiplier),
                            ReferenceChannel(t.R, s[2], s[3], A, !alphaIgnored, multiplier), t.A};
                        ASSERT_EQ(PixelOf(target, x, 0), expected)
                            << "width " << width << " A " << A << " multiplier " << multiplier
                            << " alpha ignored " << alphaIgnored << " x " << x;
                    }
                }
}

// A 3 x 3 source whose pixel (x, y) is (x, y, 100 + x + 10 y).
std::unique_ptr<CCBitmap> NumberedSource(uint16_t bits) {
    // The colour tells where a pixel came from: (2, 1) is blue 2, green 1, red 112. Alpha 255
    // keeps the loader from changing these values at 32 bits.
    std::vector<PixelBytes> pixels;
    for (uint8_t y = 0; y < 3; ++y)
        for (uint8_t x = 0; x < 3; ++x)
            pixels.push_back({x, y, uint8_t(100 + x + 10 * y), 255});
    auto source = std::make_unique<CCBitmap>();
    source->LoadFromPackedDIB(MakePackedDIB(3, 3, bits, pixels), false);
    return source;
}

TEST(Blitters, BlitsAreClippedToBothBitmaps) {
    struct Case {
        const char* Name;
        CCRect Destination;
        CCPoint Source;
    };
    // The rectangles and points reach past the 4 x 4 target, the 3 x 3 source or both. Clipping
    // one side has to move the other along with it, or the right pixels would land in the wrong
    // place.
    const std::vector<Case> cases = {
        {"past the target's top left", {-1, -1, 5, 5}, {0, 0}},
        {"past the target's bottom right", {2, 2, 9, 9}, {0, 0}},
        {"source point before the source", {0, 0, 4, 4}, {-1, -2}},
        {"source extent past the source", {0, 0, 4, 4}, {1, 1}},
        {"wholly outside", {10, 10, 12, 12}, {0, 0}},
        {"source wholly outside", {0, 0, 2, 2}, {5, 0}},
    };
    for (uint16_t bits : {24, 32}) {
        const auto source = NumberedSource(bits);
        for (const Case& c : cases) {
            for (uint8_t alpha : {255, 128}) {
                CCBitmap target;
                target.CreateDIB(4, 4);
                FillTarget(target, {0, 0, 0, 0});
                target.Blit32(source.get(), c.Destination, c.Source, false, alpha, nullptr);
                for (int32_t y = 0; y < 4; ++y)
                    for (int32_t x = 0; x < 4; ++x) {
                        // Maps a target pixel back to the source. For the rectangle starting at
                        // (-1, -1), target (0, 0) shows source (1, 1); for the source point (-1,
                        // -2), source (0, 0) appears at target (1, 2).
                        const int32_t sx = x - c.Destination.left + c.Source.x;
                        const int32_t sy = y - c.Destination.top + c.Source.y;
                        const bool inside = RectContainsPoint(c.Destination, {x, y}) && sx >= 0 &&
                                            sy >= 0 && sx < 3 && sy < 3;
                        PixelBytes expected{0, 0, 0, 0};
                        if (inside) {
                            expected = {uint8_t(sx), uint8_t(sy), uint8_t(100 + sx + 10 * sy), 0};
                            // At alpha 128 an opaque 32-bit pixel keeps e = 127 of 255 (the
                            // general blend), a 24-bit pixel 128.
                            const uint32_t factor = bits == 32 ? 127 : 128;
                            // The target is black, so only the scaled source remains: red 112
                            // becomes 112 * 127 / 256 = 55 from a 32-bit source and 56 from a
                            // 24-bit one.
                            if (alpha == 128)
                                for (uint8_t* channel : {&expected.B, &expected.G, &expected.R})
                                    *channel = uint8_t(*channel * factor / 256);
                        }
                        EXPECT_EQ(PixelOf(target, x, y), expected)
                            << c.Name << " bits " << bits << " alpha " << int(alpha) << " at " << x
                            << "," << y;
                    }
            }
        }
    }
}

} // namespace
