/*
 * Checks the incremental shape code against a slow reference that looks at one pixel at a time.
 * ShapeRuns lists the opaque runs of a rectangle and records the key state of its pixels in the
 * flags; ShapeChanged compares pixels with those flags. Each test therefore fills the flags from
 * the whole image first, then flips pixels and asks what is noticed.
 */
#include "platform/sdl/X11Helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using platform::sdl::ShapeChanged;
using platform::sdl::ShapeRowBytes;
using platform::sdl::ShapeRuns;

constexpr uint32_t KeyColour = 0xFF00FF;
// Not a whole number of bytes of flags wide, so that rows and rectangles end inside a byte.
constexpr int32_t Width = 37;
constexpr int32_t Height = 4;

// A window's image with key pixels scattered over it, their alpha bytes all different.
std::vector<uint32_t> Scattered() {
    std::vector<uint32_t> pixels(static_cast<size_t>(Width) * Height);
    // Since i * 7 % 5 gives 0, 2, 4, 1, 3 and repeats, pixels 0 and 3 of each five are key. Row 0
    // thus starts with the opaque runs 1 to 3 and 4 to 5, right end excluded. The 148 indices fit
    // the alpha byte and never carry out of the low colour byte.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = i * 7 % 5 < 2 ? static_cast<uint32_t>(i) << 24 | KeyColour : 0xFF102030u + i;
    return pixels;
}

// The opaque runs of the rectangle, a pixel at a time.
std::vector<CCRect> RunsOf(const std::vector<uint32_t>& pixels, const CCRect& rect) {
    std::vector<CCRect> runs;
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x) {
            if ((pixels[static_cast<size_t>(y) * Width + x] & 0xFFFFFFu) == KeyColour)
                continue;
            // Without the row test, a run could continue one that ended at the same column in the
            // row above.
            if (!runs.empty() && runs.back().top == y && runs.back().right == x)
                ++runs.back().right;
            else
                runs.push_back(CCRect{x, y, x + 1, y + 1});
        }
    return runs;
}

// Two flips restore whether a pixel is key, not its old colour or alpha, which is all the flags
// depend on.
void Flip(uint32_t& pixel) {
    pixel = (pixel & 0xFFFFFFu) == KeyColour ? 0xFF000000u : KeyColour;
}

} // namespace

TEST(WindowShape, EveryPixelOfTheRectangleAndNoOtherCountsAsAChange) {
    std::vector<uint32_t> pixels = Scattered();
    std::vector<uint8_t> flags(ShapeRowBytes(Width) * Height, 0);
    std::vector<CCRect> opaque;
    const CCRect whole{0, 0, Width, Height};
    EXPECT_TRUE(ShapeRuns(pixels.data(), Width, KeyColour, whole, flags.data(), Width, opaque));
    EXPECT_EQ(opaque, RunsOf(pixels, whole));
    EXPECT_FALSE(ShapeRuns(pixels.data(), Width, KeyColour, whole, flags.data(), Width, opaque));
    // The rectangles start and end inside a byte, cover exactly one byte's columns, hold a single
    // pixel, or touch the image's edges.
    for (const CCRect& rect : {whole, CCRect{3, 1, 29, 3}, CCRect{8, 0, 16, 4}, CCRect{5, 2, 6, 3},
                               CCRect{9, 0, 37, 1}, CCRect{0, 3, 35, 4}}) {
        EXPECT_FALSE(ShapeChanged(pixels.data(), Width, KeyColour, rect, flags.data(), Width));
        for (int32_t y = 0; y < Height; ++y)
            for (int32_t x = 0; x < Width; ++x) {
                uint32_t& pixel = pixels[static_cast<size_t>(y) * Width + x];
                Flip(pixel);
                const bool inside =
                    x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                // This relies on ShapeChanged leaving the flags alone: were they updated here, the
                // flip back would itself count as a change on the next pass.
                EXPECT_EQ(ShapeChanged(pixels.data(), Width, KeyColour, rect, flags.data(), Width),
                          inside)
                    << "pixel " << x << "," << y << " in " << rect.left << "," << rect.top << " "
                    << rect.right << "," << rect.bottom;
                Flip(pixel);
            }
    }
}

TEST(WindowShape, RunsOfARectangleLeaveTheFlagsAroundIt) {
    std::vector<uint32_t> pixels = Scattered();
    std::vector<uint8_t> flags(ShapeRowBytes(Width) * Height, 0);
    std::vector<CCRect> opaque;
    const CCRect whole{0, 0, Width, Height};
    ShapeRuns(pixels.data(), Width, KeyColour, whole, flags.data(), Width, opaque);
    const CCRect rect{7, 1, 18, 3};
    Flip(pixels[1 * Width + 6]);  // just left of the rectangle, in the same byte of flags
    Flip(pixels[2 * Width + 18]); // just right of it
    Flip(pixels[1 * Width + 7]);
    Flip(pixels[2 * Width + 17]);
    // The vector still holds the whole image's runs, so the comparison below also shows that they
    // are replaced, not added to.
    EXPECT_TRUE(ShapeRuns(pixels.data(), Width, KeyColour, rect, flags.data(), Width, opaque));
    EXPECT_EQ(opaque, RunsOf(pixels, rect));
    EXPECT_FALSE(ShapeChanged(pixels.data(), Width, KeyColour, rect, flags.data(), Width));
    // Columns 6 and 7 share a byte, as do 17 and 18. Had the call rewritten whole bytes, these two
    // outside flips would be recorded already and never reported.
    EXPECT_TRUE(
        ShapeChanged(pixels.data(), Width, KeyColour, CCRect{6, 1, 7, 2}, flags.data(), Width));
    EXPECT_TRUE(
        ShapeChanged(pixels.data(), Width, KeyColour, CCRect{18, 2, 19, 3}, flags.data(), Width));
}
