/*
 * Checks the program's own artwork, cursors and firmware image as the resource lookup delivers
 * them. The bitmap tests load through a CCBitmapCache with the deciphering hook installed and
 * compare sizes, frames and pixels with a table of expected values or with freshly drawn art.
 * Other tests check properties the window relies on, such as the magenta outside its outline and
 * the lit arc of the knob. Cursors are also damaged on purpose to see that the decoder refuses
 * them. Strips and bitmaps taken from the cache are released again after use.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "framework/CCBitmap.h"
#include "framework/CCBitmapCache.h"
#include "framework/CCBitmapDecipher.h"
#include "framework/CCImageStrip.h"
#include "resources/CursorFile.h"
#include "resources/CursorSource.h"
#include "resources/ResourceIds.h"
#include "resources/FirmwareImage.h"
#include "resources/Resources.h"
#include "resources/skin/SkinArt.h"

namespace {

using resources::ResourceType;

// The bitmaps the program asks for, with the sizes and frame counts its layout is built on.
struct Expected {
    uint32_t Id;
    int32_t Width; // 0: open (the knob strip)
    int32_t Height;
    // 0: open, taken from the layout table (the knob strip)
    uint16_t Frames;
};

// The width is that of the whole strip, not of one frame: {212, 60, 30, 2} is two frames of 30 by
// 30 pixels.
const Expected Bitmaps[] = {
    {200, 640, 650, 1}, {212, 60, 30, 2},   {213, 60, 30, 2},   {214, 60, 30, 2},
    {255, 110, 38, 1},  {230, 90, 29, 2},   {235, 90, 29, 2},   {234, 90, 29, 2},
    {231, 90, 29, 2},   {565, 297, 59, 1},  {242, 128, 20, 1},  {216, 46, 22, 2},
    {162, 36, 18, 2},   {161, 36, 18, 2},   {163, 56, 28, 2},   {203, 0, 34, 0},
    {240, 300, 16, 1},  {252, 28, 14, 1},   {253, 40, 14, 1},   {250, 99, 16, 1},
    {572, 512, 205, 1}, {573, 512, 137, 1}, {201, 407, 41, 1},  {202, 398, 31, 1},
    {165, 48, 24, 2},   {164, 48, 24, 2},   {166, 48, 24, 2},   {217, 40, 24, 2},
    {218, 40, 24, 2},   {160, 36, 18, 2},   {170, 228, 40, 2},  {171, 228, 40, 2},
    {172, 228, 40, 2},  {173, 228, 40, 2},  {174, 228, 40, 2},  {180, 21, 130, 1},
    {181, 21, 130, 1},  {185, 21, 130, 1},  {184, 21, 130, 1},  {182, 44, 164, 1},
    {183, 44, 164, 1},  {186, 140, 164, 1}, {581, 593, 2, 1},   {241, 34, 22, 2},
    {215, 56, 22, 2},   {400, 561, 527, 1}, {403, 556, 391, 1}, {590, 396, 78, 1},
    {591, 432, 78, 1},  {592, 140, 17, 1},  {593, 263, 88, 1},  {594, 219, 195, 1},
    {595, 343, 78, 1},  {582, 80, 8, 1},    {586, 56, 36, 1},   {566, 24, 11, 1},
    {568, 33, 10, 1},   {569, 61, 72, 1},   {571, 1, 246, 1},   {575, 30, 10, 1},
    {577, 10, 8, 1},    {578, 10, 8, 1},    {583, 285, 40, 1},  {584, 24, 8, 1},
    {585, 51, 23, 1},   {587, 55, 23, 1},   {588, 33, 10, 1},   {589, 32, 9, 1},
};

class SkinTest : public testing::Test {
protected:
    // The hook is global and has to be in place before the first bitmap is loaded. TearDown clears
    // it, so tests that load plain bitmaps in the same process are not affected.
    void SetUp() override { SetBitmapHook(0, &DecipherBitmapBits); }
    void TearDown() override { SetBitmapHook(0, CCPixelLoadHook{nullptr}); }
    // New for each test, so the slot count starts from zero.
    CCBitmapCache Cache;
};

// The premultiplied 0xAARRGGBB of a loaded pixel.
uint32_t Loaded(const CCBitmap& bitmap, int32_t x, int32_t y) {
    const uint8_t* p = bitmap.PixelAt(x, y);
    // Bitmaps without an alpha channel count as opaque. The bytes 10, 20, 30 with alpha 128 become
    // 0x801E140A.
    const uint32_t alpha = bitmap.Is32Bit ? p[3] : 255;
    return alpha << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

TEST_F(SkinTest, EveryBitmapLoadsAtItsSizeWithItsFrames) {
    for (const Expected& expected : Bitmaps) {
        SCOPED_TRACE(expected.Id);
        const resources::BitmapLayout* layout = resources::FindBitmapLayout(expected.Id);
        ASSERT_NE(layout, nullptr);
        // A frame count of 0 in the table means that the layout decides, so the number of knob
        // frames can change without touching this test.
        const uint16_t frames = expected.Frames ? expected.Frames : layout->Frames;
        CCImageStrip* strip = Cache.GetImageStripByCount(expected.Id, false, frames);
        ASSERT_NE(strip, nullptr);
        if (expected.Width) {
            EXPECT_EQ(strip->Width, expected.Width);
        } else {
            EXPECT_GE(strip->FrameCount, 64); // a knob drag looks smooth
            EXPECT_EQ(strip->FrameWidth, 32);
            EXPECT_EQ(strip->Width, 32 * strip->FrameCount);
        }
        EXPECT_EQ(strip->Height, expected.Height);
        EXPECT_EQ(strip->FrameCount, frames);
        // Frames must divide the strip evenly, or the later ones would drift sideways.
        EXPECT_EQ(strip->Width % frames, 0);
        // Released within the loop; the check after it finds any reference that was not given
        // back.
        Cache.Release(strip);
    }
    EXPECT_EQ(Cache.UsedSlots(), 0);
}

TEST_F(SkinTest, LoadedPixelsAreTheArtAfterEncipherDecipherAndPremultiplication) {
    for (const resources::BitmapLayout& layout : resources::SkinBitmaps) {
        const uint32_t id = resources::ToId(layout.Id);
        SCOPED_TRACE(id);
        // Draws the art again from its source as the reference, so nothing here depends on stored
        // pictures.
        std::optional<skin::Image> art = skin::DrawBitmap(id);
        ASSERT_TRUE(art);
        CCBitmap* bitmap = Cache.GetBitmap(id);
        ASSERT_NE(bitmap, nullptr);
        ASSERT_EQ(bitmap->Is32Bit, layout.BitCount == 32);
        ASSERT_EQ(bitmap->Width, art->Width);
        ASSERT_EQ(bitmap->Height, art->Height);
        int wrong = 0;
        for (int32_t y = 0; y < art->Height; ++y)
            for (int32_t x = 0; x < art->Width; ++x) {
                const uint32_t want = art->Pixels[size_t(y) * art->Width + x];
                const uint32_t got = Loaded(*bitmap, x, y);
                // Where no stored colour multiplies back exactly, the loader lands one below.
                bool same = (want >> 24) == (got >> 24);
                // The shifts 0, 8 and 16 pick blue, green and red.
                for (int shift = 0; shift < 24; shift += 8)
                    same = same && std::abs(int((want >> shift) & 0xFF) -
                                            int((got >> shift) & 0xFF)) <= 1;
                // Each mismatch is counted, but only the first three are printed, so a completely
                // wrong bitmap does not flood the log.
                if (!same && wrong++ < 3)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << std::hex << got
                                  << " instead of " << want;
            }
        EXPECT_EQ(wrong, 0);
        Cache.Release(bitmap);
    }
}

// Works in two steps: a flood fill from the border finds magenta enclosed by the window, then the
// corner cuts are measured and compared with one another.
TEST_F(SkinTest, MainBackgroundIsMagentaExactlyOutsideTheWindowOutline) {
    CCBitmap* background = Cache.GetBitmap(resources::ToId(resources::BitmapId::MainBackground));
    ASSERT_NE(background, nullptr);
    const int32_t w = background->Width, h = background->Height;
    const auto magenta = [&](int32_t x, int32_t y) {
        return (Loaded(*background, x, y) & 0xFFFFFF) == 0xFF00FF;
    };
    // Every magenta pixel must be reachable from the border through magenta: none inside.
    std::vector<uint8_t> outside(size_t(w) * h, 0);
    // An explicit stack instead of recursion, since a large magenta area could otherwise nest
    // calls very deeply.
    std::vector<std::pair<int32_t, int32_t>> todo;
    for (int32_t x = 0; x < w; ++x)
        todo.insert(todo.end(), {{x, 0}, {x, h - 1}});
    for (int32_t y = 0; y < h; ++y)
        todo.insert(todo.end(), {{0, y}, {w - 1, y}});
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        // The range checks come first because the lookups after them index with x and y. Skipping
        // pixels already marked is what ends the loop.
        if (x < 0 || y < 0 || x >= w || y >= h || outside[size_t(y) * w + x] || !magenta(x, y))
            continue;
        outside[size_t(y) * w + x] = 1;
        todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
    }
    int stray = 0, total = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (magenta(x, y)) {
                ++total;
                stray += outside[size_t(y) * w + x] ? 0 : 1;
            }
    EXPECT_EQ(stray, 0);
    // The corners are cut, the same at all four, a staircase that ends within the radius; the
    // window reaches its edges everywhere else.
    std::vector<int32_t> cut;
    // Measures the magenta run at the left of each row in the upper half and looks for its mirror
    // image in the other three corners.
    for (int32_t y = 0; y < h / 2; ++y) {
        int32_t run = 0;
        while (run < w / 2 && magenta(run, y))
            ++run;
        for (int32_t x = 0; x < run; ++x) {
            EXPECT_TRUE(magenta(w - 1 - x, y)) << x << ", " << y;
            EXPECT_TRUE(magenta(x, h - 1 - y)) << x << ", " << y;
            EXPECT_TRUE(magenta(w - 1 - x, h - 1 - y)) << x << ", " << y;
        }
        // The first pixel after the run must belong to the window on the other side too; otherwise
        // a longer cut there would go unnoticed.
        EXPECT_FALSE(magenta(w - 1 - run, y)) << y;
        EXPECT_FALSE(magenta(run, h - 1 - y)) << y;
        if (!cut.empty()) {
            // Going down, a run may stay equal or shrink but never grow, which gives the
            // staircase.
            EXPECT_LE(run, cut.back()) << y;
        }
        cut.push_back(run);
    }
    // Stops the test here if there are too few rows, before cut[0] is read.
    ASSERT_GE(cut.size(), 2u);
    EXPECT_GE(cut[0], 3);  // a rounded corner, not a square one
    EXPECT_LT(cut[0], 20); // and not a bite out of the title bar
    size_t rounded = 0;
    while (rounded < cut.size() && cut[rounded] > 0)
        ++rounded;
    EXPECT_LT(rounded, 20u);
    int corner = 0;
    for (int32_t run : cut)
        corner += run;
    // All magenta must lie in the four equal corners. With runs of 5, 3, 2, 1 and 1 one corner has
    // 12 pixels and the whole bitmap 48; a single one elsewhere breaks the sum.
    EXPECT_EQ(total, 4 * corner);
    Cache.Release(background);
}

TEST_F(SkinTest, NoOtherBitmapCarriesTheTransparentColour) {
    // The window's colour key would punch a hole wherever a control showed it.
    for (const resources::BitmapLayout& layout : resources::SkinBitmaps) {
        if (layout.Id == resources::BitmapId::MainBackground)
            continue;
        SCOPED_TRACE(resources::ToId(layout.Id));
        std::optional<skin::Image> art = skin::DrawBitmap(resources::ToId(layout.Id));
        ASSERT_TRUE(art);
        int magenta = 0;
        for (uint32_t pixel : art->Pixels)
            magenta += (pixel & 0xFFFFFF) == 0xFF00FF;
        EXPECT_EQ(magenta, 0);
    }
}

TEST_F(SkinTest, TitleBarButtonsKeepTheirArtInsideTheMiddleOfEachFrame) {
    for (resources::BitmapId id : {resources::BitmapId::CloseButton,
                                   resources::BitmapId::TopmostButton,
                                   resources::BitmapId::MinimiseButton}) {
        SCOPED_TRACE(resources::ToId(id));
        CCImageStrip* strip = Cache.GetImageStripByCount(resources::ToId(id), false, 2);
        ASSERT_NE(strip, nullptr);
        for (int frame = 0; frame < strip->FrameCount; ++frame)
            for (int32_t y = 0; y < strip->Height; ++y)
                for (int32_t x : {0, 1, 2, 27, 28, 29})
                    EXPECT_EQ(strip->PixelAt(frame * strip->FrameWidth + x, y)[3], 0)
                        << frame << ": " << x << ", " << y;
        Cache.Release(strip);
    }
}

TEST_F(SkinTest, KnobFramesDifferAndTheLitArcFollowsTheValue) {
    CCImageStrip* knob =
        Cache.GetImageStripByCount(resources::ToId(resources::BitmapId::Knob), false,
                                   resources::KnobFrames);
    ASSERT_NE(knob, nullptr);
    const int32_t fw = knob->FrameWidth;
    const auto frameEqual = [&](int a, int b) {
        for (int32_t y = 0; y < knob->Height; ++y)
            if (std::memcmp(knob->PixelAt(a * fw, y), knob->PixelAt(b * fw, y), size_t(fw) * 4))
                return false;
        return true;
    };
    for (int frame = 1; frame < knob->FrameCount; ++frame)
        EXPECT_FALSE(frameEqual(frame - 1, frame)) << frame;
    // Amber: much more red than blue.
    const auto lit = [&](int frame, int32_t x, int32_t y) {
        const uint8_t* p = knob->PixelAt(frame * fw + x, y);
        return p[2] > 150 && p[2] > p[0] + 100;
    };
    const auto litCount = [&](int frame) {
        int count = 0;
        for (int32_t y = 0; y < knob->Height; ++y)
            for (int32_t x = 0; x < fw; ++x)
                count += lit(frame, x, y);
        return count;
    };
    const int last = knob->FrameCount - 1;
    // The top of the track is lit from the middle of the travel on.
    EXPECT_FALSE(lit(0, 16, 2));
    EXPECT_FALSE(lit(last / 4, 16, 2));
    EXPECT_TRUE(lit(last, 16, 2));
    EXPECT_TRUE(lit(3 * last / 4, 16, 2));
    // Starts below zero so that a first frame without any lit pixel still counts as an increase.
    int previous = -1;
    // Growth is demanded only from one eighth frame to the next, because neighbouring frames may
    // differ by too little to light another whole pixel.
    for (int frame = 0; frame <= last; frame += 8) {
        const int count = litCount(frame);
        EXPECT_GT(count, previous) << frame;
        previous = count;
    }
    Cache.Release(knob);
}

TEST_F(SkinTest, CaptionTextsStayWholeInsideTheirSmallBitmaps) {
    // A caption as wide as its bitmap would be cut at the edge, as "tempo" once read "empo".
    for (uint32_t id : {566u, 568u, 575u, 582u, 584u, 586u, 587u, 588u, 589u}) {
        SCOPED_TRACE(id);
        std::optional<skin::Image> art = skin::DrawBitmap(id);
        ASSERT_TRUE(art);
        const auto alpha = [&](int32_t x, int32_t y) {
            return art->Pixels[size_t(y) * art->Width + x] >> 24;
        };
        int ink = 0;
        for (int32_t y = 0; y < art->Height; ++y) {
            // Faint smoothing may touch the edge, but an alpha of 40 or more would mean that a
            // letter is being cut.
            EXPECT_LT(alpha(0, y), 40u) << "left edge, row " << y;
            EXPECT_LT(alpha(art->Width - 1, y), 40u) << "right edge, row " << y;
            for (int32_t x = 0; x < art->Width; ++x)
                ink += alpha(x, y) > 128;
        }
        // Guards against an empty bitmap, which would pass the edge checks. A height of 8 requires
        // more than 4 * 8 / 3 = 10 solid pixels.
        EXPECT_GT(ink, 4 * art->Height / 3) << "the text is there";
    }
}

TEST(SkinResources, CursorsLoadAndDamagedCursorsAreRefused) {
    for (resources::CursorId which : resources::SkinCursors) {
        SCOPED_TRACE(resources::ToId(which));
        std::optional<resources::CursorPixels> cursor = resources::LoadCursor(resources::ToId(which));
        ASSERT_TRUE(cursor);
        EXPECT_GT(cursor->Width, 0);
        EXPECT_EQ(cursor->Pixels.size(), size_t(cursor->Width) * cursor->Height);
        EXPECT_LT(cursor->HotX, cursor->Width);
        // Both a dark outline and a light body are there, so it shows on any background.
        bool dark = false, light = false;
        for (uint32_t pixel : cursor->Pixels) {
            // Half-transparent pixels are skipped, since only solid black and solid white count as
            // outline and body.
            if (pixel >> 24 != 255)
                continue;
            dark = dark || (pixel & 0xFFFFFF) == 0;
            light = light || (pixel & 0xFFFFFF) == 0xFFFFFF;
        }
        EXPECT_TRUE(dark && light);
    }
    // Ids without a cursor give an empty result; the source below must do the same.
    EXPECT_FALSE(resources::LoadCursor(300));
    EXPECT_FALSE(resources::LoadCursor(304));
    // What the platform layer's cursor-by-id asks for.
    const platform::CursorImageSource source = resources::ProgramCursorSource();
    const std::optional<platform::CursorImage> knob = source(303);
    ASSERT_TRUE(knob);
    EXPECT_EQ(knob->Pixels.size(), size_t(knob->Width) * knob->Height);
    EXPECT_FALSE(source(300));

    const std::span<const uint8_t> stored = resources::FindResource(ResourceType::Cursor, 302);
    // A copy to damage, since the stored resource is shared. Each case below starts from it again
    // and changes one thing, so a refusal can only come from that change.
    std::vector<uint8_t> bytes(stored.begin(), stored.end());
    // One byte short: the size must fit the header exactly enough that a missing last byte is
    // noticed.
    EXPECT_FALSE(resources::DecodeCursor({bytes.data(), bytes.size() - 1}));
    std::vector<uint8_t> hotOutside = bytes;
    // Positions count from 0, so 24 is the first column outside a cursor 24 pixels wide.
    hotOutside[8] = 24; // hot spot x = width
    EXPECT_FALSE(resources::DecodeCursor(hotOutside));
    std::vector<uint8_t> huge = bytes;
    // This is the high byte of the width: 0x10 adds 16 * 256 = 4096.
    huge[5] = 0x10; // width 4096 + 24, far more than the pixels there
    EXPECT_FALSE(resources::DecodeCursor(huge));
    std::vector<uint8_t> wrongMagic = bytes;
    wrongMagic[0] = 'X';
    EXPECT_FALSE(resources::DecodeCursor(wrongMagic));
    EXPECT_FALSE(resources::DecodeCursor({}));
}

TEST(SkinResources, FirmwareImageCarriesItsMagicAndVersion) {
    const std::span<const uint8_t> image =
        resources::FindResource(ResourceType::Firmware, resources::FirmwareImageId);
    // Stops the test on a wrong size, so the fixed offsets read below are known to lie inside the
    // image.
    ASSERT_EQ(image.size(), 90168u);
    EXPECT_EQ(std::memcmp(image.data(), "KESTROFW", 8), 0);
    EXPECT_EQ(image[8], 1);
    EXPECT_EQ(image[9], 3);
    EXPECT_EQ(image[10], 2);
    // Opaque: not a run of one byte.
    std::set<uint8_t> values(image.begin() + 11, image.begin() + 11 + 4096);
    EXPECT_GT(values.size(), 200u);
}

} // namespace
