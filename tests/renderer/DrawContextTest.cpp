/*
 * Draws into small in-memory bitmaps through a CCDrawContext and compares the bytes that come out,
 * for clipping, alpha, pens, curves, blits and scaling. DrawContextTest gives each of its tests a
 * fresh buffer with a context over it, and later steps in a test build on the ink, pen and clip
 * that earlier steps left. Expected pixels are in blue, green, red, alpha order, while colours are
 * given red first. Fills, frames and InkBounds include their right and bottom edges; clip
 * rectangles and the stretched, scaled and faded copies leave theirs out. The curve test compares
 * ink with a separately computed spline.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "framework/CCBitmap.h"
#include "framework/CCDrawContext.h"
#include "framework/CCImageStrip.h"
#include "tests/renderer/PackedDIB.h"
#include "tests/support/Pixels.h"

namespace {

const PixelBytes Black{0, 0, 0, 0};

// Creates its pixels in the constructor, so the bitmap already has its size when the fixture hands
// its address to the context.
struct BackBuffer : CCBitmap {
    BackBuffer() { CreateDIB(32, 32); }
};

// A context over a 32 x 32 back buffer cleared to black with alpha bytes 0.
class DrawContextTest : public ::testing::Test {
protected:
    DrawContextTest() : Context(&Buffer) {}
    PixelBytes At(int32_t x, int32_t y) const { return PixelOf(Buffer, x, y); }
    // The pixels that differ from black.
    CCRect InkBounds() const {
        // The leading :: reaches the free helper; a plain InkBounds would find this member
        // instead. The result is inclusive: ink in columns 10 to 19 gives left 10 and right 19.
        return ::InkBounds({0, 0, 32, 32},
                           [this](int32_t x, int32_t y) { return !(At(x, y) == Black); });
    }
    int InkCount() const {
        int count = 0;
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x)
                count += !(At(x, y) == Black);
        return count;
    }

    // Declared before Context because members are built in this order and destroyed in reverse:
    // the context takes the buffer's address and must not outlive it.
    BackBuffer Buffer;
    CCDrawContext Context;
};

TEST_F(DrawContextTest, ClipStackRestoresAndAnEmptyPopKeepsTheClip) {
    EXPECT_EQ(Context.ClipRect, (CCRect{0, 0, 32, 32}));
    Context.PushClip();
    Context.IntersectClip({4, 4, 40, 10});
    // The overlap of {0, 0, 32, 32} and {4, 4, 40, 10}: the right edge 40 is cut to 32.
    EXPECT_EQ(Context.ClipRect, (CCRect{4, 4, 32, 10}));
    Context.PushClip();
    Context.IntersectClip({50, 50, 60, 60});
    // Rectangles that do not meet give the all-zero rectangle, not an inverted one such as {50,
    // 50, 32, 10}.
    EXPECT_EQ(Context.ClipRect, (CCRect{0, 0, 0, 0}));
    Context.PopClip();
    EXPECT_EQ(Context.ClipRect, (CCRect{4, 4, 32, 10}));
    Context.PopClip();
    EXPECT_EQ(Context.ClipRect, (CCRect{0, 0, 32, 32}));
    Context.IntersectClip({1, 2, 3, 4});
    // Both pushes have been popped by now, so this pop finds the stack empty and must leave the
    // last intersection in place.
    Context.PopClip();
    EXPECT_EQ(Context.ClipRect, (CCRect{1, 2, 3, 4}));
}

TEST_F(DrawContextTest, MultiplyAlphaReturnsThePreviousAlpha) {
    EXPECT_EQ(Context.MultiplyAlpha(128), 255);
    EXPECT_EQ(Context.Alpha, 128);
    // The new factor applies to the current alpha, not to 255: 128 * 128 / 255 = 64.25, kept as
    // 64. The return value lets a caller put the old alpha back afterwards.
    EXPECT_EQ(Context.MultiplyAlpha(128), 128);
    EXPECT_EQ(Context.Alpha, 64);
}

TEST_F(DrawContextTest, FillsAndOutlinesIncludeTheirRightAndBottomEdges) {
    Context.FillRectNoClip(CCBrush({255, 0, 0, 255}), {10, 10, 19, 19});
    EXPECT_EQ(InkBounds(), (CCRect{10, 10, 19, 19}));
    // Columns and rows 10 to 19 are ten each, so 10 * 10 pixels.
    EXPECT_EQ(InkCount(), 100);
    EXPECT_EQ(At(19, 19), (PixelBytes{0, 0, 255, 0})); // the alpha byte is left alone

    // Making the bitmap again gives black pixels. The context keeps pointing to the same Buffer
    // object, so it draws into the new ones.
    Buffer.CreateDIB(32, 32);
    Context.FrameRect({0, 255, 0, 255}, {10, 10, 19, 19});
    EXPECT_EQ(InkBounds(), (CCRect{10, 10, 19, 19}));
    // Four sides of ten pixels with the four corners shared: 4 * 10 - 4 = 36.
    EXPECT_EQ(InkCount(), 36);
    EXPECT_EQ(At(19, 15), (PixelBytes{0, 255, 0, 0}));
    EXPECT_EQ(At(15, 19), (PixelBytes{0, 255, 0, 0}));
    EXPECT_EQ(At(15, 15), Black);
}

TEST_F(DrawContextTest, TranslucentFillsCombineBrushAndContextAlpha) {
    const CCBrush brush({255, 255, 255, 128});
    Context.FillRectNoClip(brush, {0, 0, 0, 0});
    EXPECT_EQ(At(0, 0), (PixelBytes{255, 255, 255, 0})); // the brush alpha does not count at 255
    Context.Alpha = 128;
    Context.FillRectNoClip(brush, {1, 1, 1, 1});
    // The two alphas multiply, 128 * 128 / 255 = 64, and white at 64 over black gives 64 in each
    // channel.
    EXPECT_EQ(At(1, 1), (PixelBytes{64, 64, 64, 0})); // alpha 64 over black
    Context.FillRectNoClip(CCBrush({255, 255, 255, 255}), {2, 2, 2, 2});
    // An opaque brush takes the context alpha alone, so white gives 128.
    EXPECT_EQ(At(2, 2), (PixelBytes{128, 128, 128, 0}));
    Context.Alpha = 0;
    Context.FillRectNoClip(brush, {3, 3, 3, 3});
    EXPECT_EQ(At(3, 3), Black);
}

TEST_F(DrawContextTest, FillRectKeepsToTheClipAndEverythingToTheBitmap) {
    Context.IntersectClip({5, 5, 8, 8});
    Context.FillRect(CCBrush({9, 9, 9, 255}), {0, 0, 31, 31});
    // The clip's right and bottom edges are exclusive, so {5, 5, 8, 8} lets through 5 to 7,
    // although the rectangle to fill includes its own edges.
    EXPECT_EQ(InkBounds(), (CCRect{5, 5, 7, 7}));
    // Without the clip, only the bitmap bounds limit it, however far the rectangle reaches.
    Context.FillRectNoClip(CCBrush({9, 9, 9, 255}), {-100, -100, 1000, 1000});
    EXPECT_EQ(InkCount(), 32 * 32);
    // All four sides, at -5 and 40, lie outside 0 to 31. No pixel is compared afterwards; the call
    // has only to return.
    Context.FrameRect({1, 1, 1, 255}, {-5, -5, 40, 40});
}

TEST_F(DrawContextTest, ClipRegionLimitsFillsLinesAndCurves) {
    // This region is separate from ClipRect and also holds for FillRectNoClip, which ignores
    // ClipRect.
    Context.SetClipRect({0, 0, 16, 32});
    Context.FillRectNoClip(CCBrush({9, 9, 9, 255}), {0, 0, 31, 0});
    Context.MoveTo({0, 5});
    Context.LineTo({31, 5});
    const CCFloatPoint points[] = {{0, 10}, {31, 10}};
    // Two points make a straight curve along row 10, which would reach column 31 without the
    // region.
    Context.DrawCurve(points, 2, 0.5f);
    // One bound covers the fill, the line and the curve together: the region ends before 16, so
    // any of them passing it would raise this value.
    EXPECT_EQ(InkBounds().right, 15);
    Context.ResetPenAndClip();
    Context.FillRectNoClip(CCBrush({9, 9, 9, 255}), {0, 0, 31, 0});
    EXPECT_EQ(InkBounds().right, 31);
}

TEST_F(DrawContextTest, LinesLeaveOutTheirEndPointAndFillRectDropsThePen) {
    Context.SetPen({255, 0, 0, 255}, 1, 1);
    Context.MoveTo({2, 5});
    Context.LineTo({8, 5});
    // The line from 2 to 8 inks 2 to 7. Leaving out the end point lets the next LineTo start there
    // without drawing that pixel twice.
    EXPECT_EQ(InkBounds(), (CCRect{2, 5, 7, 5}));
    EXPECT_EQ(At(2, 5), (PixelBytes{0, 0, 255, 0}));

    // Paints over the red line and also drops the red pen, so the next line is drawn with the
    // default one.
    Context.FillRect(CCBrush({0, 0, 0, 255}), {0, 0, 31, 31});
    Context.FillRect(CCBrush({0, 0, 255, 255}), {0, 10, 31, 10}); // a blue row to draw over
    Context.MoveTo({0, 10});
    Context.LineTo({4, 10});
    EXPECT_EQ(At(3, 10), Black); // the default pen: solid black
    // The end point at 4 is left out, so the blue row still shows here.
    EXPECT_EQ(At(4, 10), (PixelBytes{255, 0, 0, 0}));

    Context.SetPen({0, 255, 0, 255}, 1, 0); // dashed: 3 on, 1 off
    Context.MoveTo({0, 20});
    Context.LineTo({9, 20});
    std::vector<bool> drawn;
    for (int32_t x = 0; x < 10; ++x)
        drawn.push_back(At(x, 20) == (PixelBytes{0, 255, 0, 0}));
    // The dash pattern runs from the start point: on at 0 to 2, off at 3, on at 4 to 6, off at 7,
    // on at 8. Column 9 is empty because it is the end point, not because of a gap.
    EXPECT_EQ(drawn,
              (std::vector<bool>{true, true, true, false, true, true, true, false, true, false}));
}

TEST_F(DrawContextTest, WidePensStampTheirWidth) {
    Context.SetPen({255, 255, 255, 255}, 3, 1);
    Context.MoveTo({5, 5});
    Context.LineTo({15, 5});
    // Width 3 reaches one pixel to each side. The last step is at 14, so its stamp still covers 15
    // even though the end point itself is left out.
    EXPECT_EQ(InkBounds(), (CCRect{4, 4, 15, 6}));
}

TEST_F(DrawContextTest, DrawBitmapWithNoWidthDrawsTheWholeBitmapInsideTheClip) {
    const auto dib = MakeSolidDIB(3, 2, 24, {1, 2, 3});
    CCBitmap bitmap(dib, false);
    Context.DrawBitmap(&bitmap, {4, 4}, {0, 0}, {0, 0});
    // A size of {0, 0} stands for the whole 3 x 2 bitmap, so columns 4 to 6 and rows 4 to 5 are
    // inked.
    EXPECT_EQ(InkBounds(), (CCRect{4, 4, 6, 5}));
    EXPECT_EQ(At(4, 4), (PixelBytes{1, 2, 3, 0}));
    Context.IntersectClip({20, 20, 30, 30});
    Context.DrawBitmap(&bitmap, {0, 0}, {0, 0}, {0, 0});
    // The second draw lies wholly outside the clip, so only the first draw's 3 * 2 pixels are
    // there.
    EXPECT_EQ(InkCount(), 6);
}

TEST_F(DrawContextTest, ClipLargerThanTheBitmapStillKeepsBlitsInside) {
    // A wrapped window-sized clip over a smaller buffer must not let blits run past it.
    Context.ClipRect = {0, 0, 1920, 1080};
    const auto dib = MakeSolidDIB(8, 8, 32, {5, 6, 7, 255});
    CCBitmap bitmap(dib, false);
    Context.DrawBitmap(&bitmap, {28, 28}, {0, 0}, {0, 0});
    Context.DrawBitmap(&bitmap, {-4, -4}, {0, 0}, {20, 20});
    const auto strip = MakeSolidDIB(8, 8, 24, {5, 6, 7});
    CCBitmap opaque(strip, false);
    Context.DrawBitmap(&opaque, {30, 0}, {2, 2}, {10, 10});
    // At 28 the 8 x 8 bitmap has 4 columns and 4 rows left before 32. At -4 its last 4 x 4 pixels
    // show, and the size 20 is cut to the bitmap's 8. The last draw starts at source {2, 2},
    // leaving 6 x 6, of which only columns 30 and 31 fit.
    EXPECT_EQ(InkCount(), 16 + 16 + 2 * 6);
}

TEST_F(DrawContextTest, StripFrameIndexIsClampedAndAStripWithoutFramesDrawsNothing) {
    std::vector<PixelBytes> pixels;
    // Each frame is two pixels wide and has its own blue level: 10, 20, 30, 40 and 50.
    for (uint8_t frame = 0; frame < 5; ++frame)
        for (int i = 0; i < 2; ++i)
            pixels.push_back({uint8_t(10 * frame + 10), 0, 0});
    CCImageStrip strip(MakePackedDIB(10, 1, 24, pixels), 2, false);
    ASSERT_EQ(strip.FrameCount, 5);
    // Index 7 is past the last frame, so frame 4 with blue 50 is drawn. It is two pixels wide,
    // which leaves column 2 black.
    Context.DrawImageStripFrame(&strip, {0, 0}, 7);
    EXPECT_EQ(At(0, 0), (PixelBytes{50, 0, 0, 0}));
    EXPECT_EQ(At(2, 0), Black);
    Context.DrawImageStripFrame(&strip, {0, 1}, 1);
    EXPECT_EQ(At(1, 1), (PixelBytes{20, 0, 0, 0}));

    // A frame width of 11 is more than the 10 pixels there are, so not even one frame fits.
    CCImageStrip empty(MakePackedDIB(10, 1, 24, pixels), 11, false);
    Context.DrawImageStripFrame(&empty, {0, 5}, 0);
    // Row 1 comes from the earlier frame; ink from the empty strip would have moved the bottom to
    // 5.
    EXPECT_EQ(InkBounds().bottom, 1);
}

TEST_F(DrawContextTest, OpaqueTwentyFourBitBitmapsAreCopiedAndEverythingElseBlended) {
    CCBitmap opaque(MakeSolidDIB(1, 1, 24, {200, 100, 50}), false);
    Context.DrawBitmap(&opaque, {0, 0}, {0, 0}, {0, 0});
    EXPECT_EQ(At(0, 0), (PixelBytes{200, 100, 50, 0}));
    Context.Tint = {255, 0, 128, 255};
    Context.DrawBitmap(&opaque, {1, 0}, {0, 0}, {0, 0});
    // The tint scales each channel. The results fit products divided by 256 and cut down: blue 200
    // * 128 / 256 = 100, red 50 * 255 / 256 = 49.8, so even a full tint channel costs one level
    // here.
    EXPECT_EQ(At(1, 0), (PixelBytes{100, 0, 49, 0}));
    Context.Tint = {};
    Context.Alpha = 0;
    Context.Grey = true;
    Context.DrawBitmap(&opaque, {2, 0}, {0, 0}, {0, 0});
    // Alpha 0 must take even an opaque 24-bit bitmap off the copying path, since a plain copy
    // would leave its colours here.
    EXPECT_EQ(At(2, 0), Black);
}

TEST_F(DrawContextTest, CopyFromContextCopiesAtFullAlphaAndBlendsBelow) {
    CCDrawContext offscreen(4, 4);
    ASSERT_TRUE(offscreen.GetBitmap()->Valid);
    offscreen.FillRectNoClip(CCBrush({100, 100, 100, 255}), {0, 0, 3, 3});
    Context.CopyFromContext(&offscreen, {0, 0}, {0, 0}, {4, 4});
    EXPECT_EQ(At(3, 3), (PixelBytes{100, 100, 100, 0}));
    // Below 255 the off-screen pixels, whose alpha bytes count as opaque, are blended.
    Context.Alpha = 128;
    Context.CopyFromContext(&offscreen, {0, 0}, {8, 8}, {4, 4});
    // 100 * 128 / 255 = 50.2, kept as 50.
    EXPECT_EQ(At(8, 8), (PixelBytes{50, 50, 50, 0}));
    Context.Alpha = 255;
    Context.IntersectClip({20, 20, 32, 32});
    Context.CopyFromContext(&offscreen, {0, 0}, {0, 16}, {4, 4});
    // The 4 x 4 target at {0, 16} lies outside the clip, so unlike the device copies bound by the
    // clip region, this one obeys ClipRect.
    EXPECT_EQ(At(0, 16), Black);
}

TEST(DrawContextWindow, CopiesToAWindowGoThroughItsPresentFunction) {
    // Declared before the window, whose present function refers to it, so it outlives that
    // function.
    std::vector<CCRect> presented;
    CCDrawContext window(
        [&](const CCBitmap&, const CCRect& destination, CCPoint) {
            presented.push_back(destination);
            return true;
        },
        640, 650);
    CCBitmap back;
    back.CreateDIB(640, 650);
    EXPECT_TRUE(back.BlitToDC(&window, {10, 20, 30, 40}, {10, 20}));
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(presented[0], (CCRect{10, 20, 30, 40}));
    // A window cannot be blended into.
    CCBitmap translucent(MakeSolidDIB(1, 1, 32, {1, 1, 1, 128}), false);
    window.DrawBitmap(&translucent, {0, 0}, {0, 0}, {0, 0});
    // Still the one entry from the blit: the blended draw never reached the present function.
    EXPECT_EQ(presented.size(), 1u);
}

// The cardinal spline evaluated the way it is defined: Hermite segments whose tangents are the
// tension times the chord of the neighbours.
std::vector<CCFloatPoint> IdealSpline(const std::vector<CCFloatPoint>& p, float tension) {
    std::vector<CCFloatPoint> samples;
    const int n = static_cast<int>(p.size());
    // Clamping repeats the first and last points, so an end tangent uses only the one chord there
    // is.
    auto at = [&](int i) { return p[std::clamp(i, 0, n - 1)]; };
    for (int i = 0; i + 1 < n; ++i) {
        const CCFloatPoint p0 = at(i), p1 = at(i + 1);
        // With tension 0.5 and points (4, 40), (20, 8), (40, 30), the tangent at the middle one is
        // 0.5 * (36, -10) = (18, -5). The segments on both sides compute the same value, so they
        // join smoothly.
        const CCFloatPoint t0{tension * (p1.x - at(i - 1).x), tension * (p1.y - at(i - 1).y)};
        const CCFloatPoint t1{tension * (at(i + 2).x - p0.x), tension * (at(i + 2).y - p0.y)};
        for (int k = 0; k <= 200; ++k) {
            const float s = k / 200.0f, s2 = s * s, s3 = s2 * s;
            // At s = 0 only h00 is 1 and at s = 1 only h01 is 1, so each segment starts and ends
            // exactly on its points.
            const float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2,
                        h11 = s3 - s2;
            samples.push_back({h00 * p0.x + h10 * t0.x + h01 * p1.x + h11 * t1.x,
                               h00 * p0.y + h10 * t0.y + h01 * p1.y + h11 * t1.y});
        }
    }
    return samples;
}

// Measures to the nearest sample, not to the line between samples, so the result can only be
// slightly too large. An empty curve gives 1e9.
float DistanceToCurve(const std::vector<CCFloatPoint>& curve, float x, float y) {
    float best = 1e9f;
    for (const CCFloatPoint& c : curve)
        best = std::min(best, std::hypot(c.x - x, c.y - y));
    return best;
}

// The parameter chooses between antialiased plots (false) and fast ones (true).
class CurveTest : public ::testing::TestWithParam<bool> {};

TEST_P(CurveTest, CurvePixelsLieOnTheIdealSpline) {
    const bool fast = GetParam();
    SetFastPlots(fast);
    CCBitmap buffer;
    buffer.CreateDIB(64, 48);
    CCDrawContext context(&buffer);
    context.SetPen({255, 255, 255, 255}, 1, 1);
    const std::vector<CCFloatPoint> points = {{4, 40}, {20, 8}, {40, 30}, {60, 6}};
    context.DrawCurve(points.data(), 4, 0.5f);
    // The setting lies outside the context and would carry over into later tests, so it is put
    // back as soon as the curve is drawn and before any check.
    SetFastPlots(false);
    const auto ideal = IdealSpline(points, 0.5f);

    int inked = 0;
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            // The pen is white, so one channel is enough to tell how strongly a pixel is covered.
            const uint8_t value = buffer.PixelAt(x, y)[1];
            if (value == 0)
                continue;
            ++inked;
            if (fast) {
                EXPECT_EQ(value, 255) << "aliased curves have no partial pixels";
            }
            // Faint fringe pixels may lie further out; only those with clear ink are held to the
            // 1.5 pixel limit.
            if (value > 64) {
                EXPECT_LT(DistanceToCurve(ideal, float(x), float(y)), 1.5f) << x << "," << y;
            }
        }
    EXPECT_GT(inked, 60);
    // And the curve is drawn all along: every point of it has ink within a pixel.
    for (size_t i = 0; i < ideal.size(); i += 7) {
        // Looks at the 3 x 3 pixels around the rounded point and keeps the strongest, skipping
        // neighbours outside the 64 x 48 buffer.
        const int32_t x = int32_t(std::lround(ideal[i].x)), y = int32_t(std::lround(ideal[i].y));
        int best = 0;
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                if (x + dx >= 0 && x + dx < 64 && y + dy >= 0 && y + dy < 48)
                    best = std::max<int>(best, buffer.PixelAt(x + dx, y + dy)[1]);
        // A smooth curve running midway between two pixels shares its ink, about 127 each, so the
        // limit lies below half of 255.
        EXPECT_GT(best, 100) << "gap near " << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(AntialiasedAndFast, CurveTest, ::testing::Values(false, true));

} // namespace

// Library operations without a caller in the program: sources are filled pixel by pixel.
namespace {

// The alpha byte is 0 because drawing leaves that byte of the cleared buffer alone.
PixelBytes Grey(uint8_t v) {
    return {v, v, v, 0};
}

// Fills include their right and bottom edges, so equal corners make exactly one pixel.
void Put(CCDrawContext& source, int32_t x, int32_t y, const CCColour& colour) {
    source.FillRectNoClip(CCBrush(colour), {x, y, x, y});
}

// A source whose columns are the given grey levels, on every row.
void Columns(CCDrawContext& source, const std::vector<uint8_t>& levels) {
    for (int32_t y = 0; y < source.Height; ++y)
        for (size_t x = 0; x < levels.size(); ++x)
            Put(source, static_cast<int32_t>(x), y, {levels[x], levels[x], levels[x], 255});
}

} // namespace

TEST_F(DrawContextTest, SelectedPenDrawsLinesOpaqueAndCurvesWithItsAlpha) {
    CCPen pen({255, 0, 0, 128}, 1, 1);
    Context.SelectPen(pen);
    Context.MoveTo({2, 5});
    Context.LineTo({12, 5});
    EXPECT_EQ(InkBounds(), (CCRect{2, 5, 11, 5}));
    // Full red: straight lines ignore the pen's alpha of 128.
    EXPECT_EQ(At(6, 5), (PixelBytes{0, 0, 255, 0}));

    // A polyline is drawn smooth with the pen's own alpha: half red over black.
    const CCPoint line[] = {{2, 10}, {12, 10}};
    Context.DrawPolyline(line, 2);
    const PixelBytes curve = At(6, 10);
    // Red is 255 * 128 / 255 = 128, where the straight line with the same pen gave 255.
    EXPECT_EQ((std::vector<int>{curve.B, curve.G, curve.R}), (std::vector<int>{0, 0, 128}));
    EXPECT_EQ(At(6, 9), Black);
    EXPECT_EQ(At(6, 11), Black);

    // A pen keeps what it was given and changes its width only when told to.
    pen.SetWidth(3);
    // Selected again after the width change; the line on row 20 then covers rows 19 to 21.
    Context.SelectPen(pen);
    Context.MoveTo({5, 20});
    Context.LineTo({15, 20});
    for (int32_t y = 18; y <= 22; ++y)
        EXPECT_EQ(At(8, y), (y >= 19 && y <= 21 ? PixelBytes{0, 0, 255, 0} : Black)) << y;

    CCPen dashed({0, 255, 0, 255}, 1, 0);
    Context.SelectPen(dashed);
    Context.MoveTo({0, 25});
    Context.LineTo({8, 25});
    EXPECT_EQ(At(0, 25), (PixelBytes{0, 255, 0, 0}));
    EXPECT_EQ(At(3, 25), Black);
}

TEST_F(DrawContextTest, StretchFromRepeatsPixelsWhenGrowingAndPicksThemWhenShrinking) {
    // Four 2 x 2 quarters: red, green / blue, white.
    CCDrawContext source(4, 4);
    source.FillRectNoClip(CCBrush({255, 0, 0, 255}), {0, 0, 1, 1});
    source.FillRectNoClip(CCBrush({0, 255, 0, 255}), {2, 0, 3, 1});
    source.FillRectNoClip(CCBrush({0, 0, 255, 255}), {0, 2, 1, 3});
    source.FillRectNoClip(CCBrush({255, 255, 255, 255}), {2, 2, 3, 3});
    const PixelBytes red{0, 0, 255, 0}, green{0, 255, 0, 0}, blue{255, 0, 0, 0};

    // Both rectangles leave out their right and bottom edges. Each source pixel becomes a 2 x 2
    // block, so the quarters meet at 12.
    Context.StretchFrom(&source, {0, 0, 4, 4}, {8, 8, 16, 16});
    EXPECT_EQ(InkBounds(), (CCRect{8, 8, 15, 15}));
    for (int32_t y = 8; y < 16; ++y)
        for (int32_t x = 8; x < 16; ++x) {
            const PixelBytes expected =
                y < 12 ? (x < 12 ? red : green) : (x < 12 ? blue : Grey(255));
            ASSERT_EQ(At(x, y), expected) << x << "," << y;
        }

    // Halving takes one pixel from each quarter; any averaging across quarters would show as a
    // mixed colour.
    Context.StretchFrom(&source, {0, 0, 4, 4}, {20, 20, 22, 22});
    EXPECT_EQ(At(20, 20), red);
    EXPECT_EQ(At(21, 20), green);
    EXPECT_EQ(At(20, 21), blue);
    EXPECT_EQ(At(21, 21), Grey(255));
    EXPECT_EQ(At(22, 22), Black);

    // Like the other device copies it keeps to the clip region, not the clip rectangle.
    Context.ClipRect = {0, 0, 1, 1};
    // The two clips disagree on purpose: column 1 is outside ClipRect but inside the region, and
    // column 2 is outside both.
    Context.SetClipRect({0, 0, 2, 32});
    Context.StretchFrom(&source, {0, 0, 4, 4}, {0, 0, 4, 4});
    EXPECT_EQ(At(1, 0), red);
    EXPECT_EQ(At(0, 3), blue);
    EXPECT_EQ(At(2, 0), Black);
}

TEST_F(DrawContextTest, ScaledImageIsExactAtOneToOneAndKeepsAFlatColourFlat) {
    CCDrawContext pattern(8, 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            Put(pattern, x, y,
                {static_cast<uint8_t>(30 * x), static_cast<uint8_t>(30 * y),
                 static_cast<uint8_t>(7 * (x + y)), 255});
    CCDrawContext::DrawImageScaled(&Context, {4, 4, 12, 12}, &pattern, {0, 0, 8, 8});
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(At(4 + x, 4 + y), (PixelBytes{static_cast<uint8_t>(7 * (x + y)),
                                                    static_cast<uint8_t>(30 * y),
                                                    static_cast<uint8_t>(30 * x), 0}))
                << x << "," << y;
    // The pattern's own corner pixel is black, but its neighbours in the first row and column are
    // not, so the bounds still start at 4.
    EXPECT_EQ(InkBounds(), (CCRect{4, 4, 11, 11}));

    // Grown by an uneven factor and shrunk, a flat colour stays exactly that colour.
    CCDrawContext flat(5, 5);
    flat.FillRectNoClip(CCBrush({200, 100, 50, 255}), {0, 0, 4, 4});
    // The factors are 13 / 5 = 2.6 across and 7 / 5 = 1.4 down. Filter weights that did not add up
    // to one after rounding would shift the colour.
    CCDrawContext::DrawImageScaled(&Context, {0, 16, 13, 23}, &flat, {0, 0, 5, 5});
    CCDrawContext::DrawImageScaled(&Context, {20, 20, 22, 23}, &flat, {0, 0, 5, 5});
    for (int32_t y = 16; y < 23; ++y)
        for (int32_t x = 0; x < 13; ++x)
            ASSERT_EQ(At(x, y), (PixelBytes{50, 100, 200, 0})) << x << "," << y;
    for (int32_t y = 20; y < 23; ++y)
        for (int32_t x = 20; x < 22; ++x)
            ASSERT_EQ(At(x, y), (PixelBytes{50, 100, 200, 0})) << x << "," << y;
    EXPECT_EQ(At(13, 16), Black);
    EXPECT_EQ(At(22, 20), Black);
}

TEST_F(DrawContextTest, ScaledImageIsBicubicGrowingAndSmoothedShrinking) {
    // Black, black, white, white grown to twice the width. Keys' cubic (a = -0.5) at the
    // target centres 1.25 and 1.75 gives white weights 0.203125 and 0.796875; its overshoot
    // beyond black and white is cut off.
    CCDrawContext edge(4, 1);
    Columns(edge, {0, 0, 255, 255});
    CCDrawContext::DrawImageScaled(&Context, {0, 0, 8, 1}, &edge, {0, 0, 4, 1});
    // 255 * 0.203125 = 51.8 gives 52 and 255 * 0.796875 = 203.2 gives 203. At target column 2 the
    // centre is 0.75 and the white weight about -0.07, so the negative result is cut to 0; column
    // 5 mirrors it and is cut to 255.
    const uint8_t grown[] = {0, 0, 0, 52, 203, 255, 255, 255};
    for (int32_t x = 0; x < 8; ++x)
        EXPECT_EQ(At(x, 0), Grey(grown[x])) << x;

    // Black and white columns shrunk to half: every pixel away from the edges is the mean, not
    // one of the columns picked.
    CCDrawContext stripes(16, 2);
    std::vector<uint8_t> levels;
    for (int i = 0; i < 16; ++i)
        levels.push_back(i % 2 ? 255 : 0);
    Columns(stripes, levels);
    CCDrawContext::DrawImageScaled(&Context, {0, 4, 8, 5}, &stripes, {0, 0, 16, 2});
    for (int32_t x = 2; x < 6; ++x) {
        // The mean of 0 and 255 falls between two levels, so both 127 and 128 pass.
        EXPECT_NEAR(At(x, 4).B, 127.5, 0.5) << x;
        EXPECT_EQ(At(x, 4).R, At(x, 4).B) << x;
    }
    EXPECT_EQ(At(0, 5), Black);
}

TEST_F(DrawContextTest, FadedImageLiesOverWhatIsThereAtItsOpacity) {
    CCDrawContext white(4, 4);
    white.FillRectNoClip(CCBrush({255, 255, 255, 255}), {0, 0, 3, 3});
    CCDrawContext::DrawImageFaded(&Context, {0, 0, 4, 4}, &white, {0, 0, 4, 4}, 0.25f);
    EXPECT_EQ(At(0, 0), Grey(64)); // 255 * 0.25 = 63.75
    EXPECT_EQ(At(3, 3), Grey(64));
    EXPECT_EQ(InkBounds(), (CCRect{0, 0, 3, 3}));

    // The fill includes column 13 and the faded target leaves out column 14, so both cover the
    // same 4 x 4 pixels.
    Context.FillRectNoClip(CCBrush({255, 0, 0, 255}), {10, 0, 13, 3});
    CCDrawContext::DrawImageFaded(&Context, {10, 0, 14, 4}, &white, {0, 0, 4, 4}, 0.5f);
    // White at half over red: blue and green rise to 127.5, rounded to 128, and red stays at 255.
    EXPECT_EQ(At(11, 1), (PixelBytes{128, 128, 255, 0}));

    // Nothing at opacity 0; above 1 counts as 1; the clip region holds.
    CCDrawContext::DrawImageFaded(&Context, {20, 0, 24, 4}, &white, {0, 0, 4, 4}, 0.0f);
    EXPECT_EQ(At(20, 0), Black);
    Context.SetClipRect({20, 0, 22, 32});
    CCDrawContext::DrawImageFaded(&Context, {20, 0, 24, 4}, &white, {0, 0, 4, 4}, 3.0f);
    // Black after the call at opacity 0, this pixel is now fully white, so 3.0 acted as 1; column
    // 22 is the first one outside the region.
    EXPECT_EQ(At(21, 3), Grey(255));
    EXPECT_EQ(At(22, 0), Black);
}
