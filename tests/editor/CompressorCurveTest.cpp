/*
 * Checks the compressor and gate display in two layers. The arithmetic tests turn an amount and a
 * threshold into a section, the section into a record, and the record into a reduction, all in
 * integer steps of 1/128 dB. The display tests place a curve over solid bitmaps, draw it into an
 * off-screen target, and compare its points and pixels with that same arithmetic. The display
 * recomputes its points when its dirty flag is set and otherwise draws what it already has, so
 * tests that write fields directly must raise the flag themselves.
 */
#include "DisplayFixture.h"

#include <cmath>

#include "editor/CompressorCurve.h"
#include "tests/support/Pixels.h"

namespace {

// The expected coordinates below follow from this size. PixelBytes lists blue first, so the marker
// is pure red, a colour that the scans can tell from the background. The marker's odd size gives
// it a centre pixel, three from each edge.
constexpr int32_t BackgroundWidth = 220, BackgroundHeight = 140;
constexpr PixelBytes BackgroundPixel{40, 30, 20, 255};
constexpr PixelBytes MarkerPixel{0, 0, 255, 255};
constexpr int32_t MarkerSize = 7;

// Turns a colour into the blue, green, red order of a bitmap's bytes. Alpha is fixed at 255 to
// match what an opaque target holds.
PixelBytes Bytes(const CCColour& c) {
    return {c.B, c.G, c.R, 255};
}

// The ratio step must run before a record is made from the section, because it fills in the
// fraction, ratio and knee that the record is built from.
CompressorSection SectionOf(int32_t amount, int32_t threshold) {
    CompressorSection section;
    section.Amount = static_cast<int16_t>(amount);
    section.Threshold = static_cast<int16_t>(threshold);
    CompressorCurve::ComputeCompressorRatio(section);
    return section;
}

TEST(CompressorArithmetic, AmountGivesFractionRatioKneeAndKneeWidth) {
    // Ratios are in 1/128: 141 is about 1.10:1 and 3839 about 29.99:1. They do not rise evenly
    // with the amount; the numbers fit its square, as 141 + 3698 / 4 = 1065.5 gives 1065 at amount
    // 50. The fraction is the amount scaled to 65535 and rounded down. The last column is half the
    // knee's width in 1/128 dB.
    struct Case {
        int32_t Amount;
        uint16_t Fraction, Ratio;
        int16_t Knee;
        int32_t K;
    } cases[] = {
        {0, 0, 141, 100, 3840},
        {50, 32767, 1065, 50, 1920},
        {100, 65535, 3839, 0, 0},
        // Outside 0..100 the amount is held to the range, never wrapped.
        {120, 65535, 3839, 0, 0},
        {101, 65535, 3839, 0, 0},
        {-5, 0, 141, 100, 3840},
    };
    for (const Case& c : cases) {
        const CompressorSection section = SectionOf(c.Amount, -20);
        EXPECT_EQ(section.AmountFraction, c.Fraction) << c.Amount;
        EXPECT_EQ(section.Ratio, c.Ratio) << c.Amount;
        EXPECT_EQ(section.Knee, c.Knee) << c.Amount;
        const CompressorRecord record = CompressorCurve::CompressorRecordOf(section);
        // The half width is 38.4 steps for each point of knee: 50 gives 1920, or 15 dB, and so a
        // knee 30 dB wide.
        EXPECT_EQ(record.KneeEnd - record.KneeStart, 2 * c.K) << c.Amount;
        // The denominator becomes 0 together with the width, which is how a record says that it
        // has a hard knee.
        EXPECT_EQ(record.KneeDenominator, 2 * c.K * c.K) << c.Amount;
    }
}

TEST(CompressorArithmetic, RecordsOfTheWorkedExample) {
    // The compressor's knee opens upwards from its threshold: it starts at -20 * 128 = -2560, its
    // centre lies 1920 higher and its end another 1920 above that.
    CompressorSection section = SectionOf(50, -20);
    const CompressorRecord compressor = CompressorCurve::CompressorRecordOf(section);
    EXPECT_EQ(compressor.Ratio, 1065);
    EXPECT_EQ(compressor.Centre, -640);     // -5 dB
    EXPECT_EQ(compressor.KneeStart, -2560); // -20 dB
    EXPECT_EQ(compressor.KneeEnd, 1280);    // +10 dB
    // Just the threshold is replaced. The ratio and the knee depend on the amount alone, so they
    // need no new computation.
    section.Threshold = -50;
    const CompressorRecord gate = CompressorCurve::GateRecordOf(section);
    // The gate's knee opens the other way: it ends at the threshold, -50 * 128 = -6400, with its
    // centre 1920 and its start 3840 below.
    EXPECT_EQ(gate.Centre, -6400 - 1920);
    EXPECT_EQ(gate.KneeStart, -6400 - 3840);
    EXPECT_EQ(gate.KneeEnd, -6400);
}

// The soft knee meets the straight part in value at its end (the compressor) and its start (the
// gate), to within one step of 1/128 dB; below the threshold nothing is reduced.
TEST(CompressorArithmetic, KneesJoinTheStraightPartsWithinOneStep) {
    // Amount 100 is left out because its knee has no width; the hard knee has its own test below.
    for (int32_t amount : {0, 10, 25, 50, 75, 99}) {
        for (int32_t threshold : {-60, -20, 0}) {
            const CompressorSection section = SectionOf(amount, threshold);
            const CompressorRecord c = CompressorCurve::CompressorRecordOf(section);
            ASSERT_NE(c.KneeDenominator, 0);
            const int32_t atEnd = CompressorCurve::CompressorReduction(c, c.KneeEnd);
            const int64_t over = c.KneeEnd - c.Centre;
            // The reduction is the excess over the centre less what the ratio lets through. With
            // amount 50 the excess is 1920, of which 1920 * 128 / 1065 = 230 remains, so 1690
            // steps are taken off.
            const int64_t straight = over - over * 128 / c.Ratio;
            EXPECT_LE(std::abs(atEnd - straight), 1) << amount << " " << threshold;
            EXPECT_EQ(CompressorCurve::CompressorReduction(c, c.KneeStart), 0);
            // One step past the knee the other formula takes over, and the reduction must not jump
            // upwards there.
            EXPECT_LE(CompressorCurve::CompressorReduction(c, c.KneeEnd + 1) - atEnd, 1);

            const CompressorRecord g = CompressorCurve::GateRecordOf(section);
            const int32_t atStart = CompressorCurve::GateReduction(g, g.KneeStart);
            const int64_t under = g.Centre - g.KneeStart;
            // Below its centre the gate multiplies the distance by the ratio, and the shift by 7
            // removes the ratio's scale of 128. With amount 50 this is (1065 * 1920 >> 7) - 1920 =
            // 14055 steps.
            const int64_t gateStraight = ((g.Ratio * under) >> 7) - under;
            EXPECT_LE(std::abs(atStart - gateStraight), 1) << amount << " " << threshold;
            // The end of the gate's knee is its threshold, where the reduction must have come down
            // to exactly 0.
            EXPECT_EQ(CompressorCurve::GateReduction(g, g.KneeEnd), 0);
        }
    }
}

TEST(CompressorArithmetic, FullAmountIsAHardKnee) {
    const CompressorSection section = SectionOf(100, -20);
    const CompressorRecord c = CompressorCurve::CompressorRecordOf(section);
    // Without this the test could pass by way of the soft knee's formula.
    ASSERT_EQ(c.KneeDenominator, 0);
    EXPECT_EQ(CompressorCurve::CompressorReduction(c, -2560), 0);
    // 10 dB over the threshold at 29.99:1 comes out 0.33 dB over it.
    const int32_t over = 1280;
    // In steps: 1280 * 128 / 3839 rounds down to 42, so 1238 of the 1280 are taken off.
    EXPECT_EQ(CompressorCurve::CompressorReduction(c, -2560 + over), over - over * 128 / 3839);
}

TEST(CompressorArithmetic, LightnessScalingKeepsHueAndSaturation) {
    for (const CCColour colour : {CompressorCurve::GridColour, CompressorCurve::CompressorColour,
                                  CompressorCurve::GateColour, CompressorCurve::CombinedColour}) {
        // A factor of 1 still goes through the conversion and back, so each channel may be off by
        // one from rounding.
        const CCColour same = CompressorCurve::ScaleLightness(colour, 1.0f);
        EXPECT_NEAR(same.R, colour.R, 1);
        EXPECT_NEAR(same.G, colour.G, 1);
        EXPECT_NEAR(same.B, colour.B, 1);
        EXPECT_EQ(same.A, 255);
        const CCColour darker = CompressorCurve::ScaleLightness(colour, 0.8f);
        EXPECT_LT(darker.R + darker.G + darker.B, colour.R + colour.G + colour.B);
        // Factor 0 gives black, and a factor that would take the lightness past its top is held at
        // white and does not wrap.
        EXPECT_EQ(CompressorCurve::ScaleLightness(colour, 0.0f), (CCColour{0, 0, 0, 255}));
        EXPECT_EQ(CompressorCurve::ScaleLightness(colour, 5.0f), (CCColour{255, 255, 255, 255}));
    }
    // In a grey the three channels are equal, so there is no spread to divide by. The conversion
    // has to return plain zeros, or scaling a grey would go wrong.
    const CompressorHsl grey = CompressorCurve::RgbToHsl({128, 128, 128, 255});
    EXPECT_EQ(grey.H, 0.0f);
    EXPECT_EQ(grey.S, 0.0f);
    EXPECT_EQ(CompressorCurve::ScaleLightness({100, 100, 100, 255}, 0.5f),
              (CCColour{50, 50, 50, 255}));
    // Orange: the hue of (207, 122, 0) is about 35 degrees.
    EXPECT_NEAR(CompressorCurve::RgbToHsl(CompressorCurve::CompressorColour).H * 360, 35.4, 0.5);
}

class CompressorCurveTest : public DisplayTest {
protected:
    // The bitmaps must be in place before a curve is made, because its constructor takes its size
    // and its marker from them.
    CompressorCurveTest() {
        AddBitmap(CompressorCurveBackgroundId,
                  MakeSolidDIB(BackgroundWidth, BackgroundHeight, 24, BackgroundPixel));
        AddBitmap(CompressorCurveMarkerId, MakeSolidDIB(MarkerSize, MarkerSize, 24, MarkerPixel));
    }
    // The rectangle passed in gives just a position, and its zero width and height are replaced by
    // the background's size. The fixture shifts the position too: (30, 40) ends up at (40, 60).
    CompressorCurve* MakeCurve() { return Place(new CompressorCurve({30, 40, 0, 0})); }
    // The pixel of the target at a point of the display's own coordinates.
    PixelBytes Local(const CompressorCurve* curve, float x, float y) const {
        // The conversion drops the fraction, so a caller that wants the nearest pixel adds 0.5
        // first, as Passes does.
        return At(curve->Frame.left + int32_t(x), curve->Frame.top + int32_t(y));
    }
    // Whether a pixel next to the point (in the display's coordinates) has the colour.
    bool Passes(const CompressorCurve* curve, const CCFloatPoint& point, const CCColour& colour,
                int32_t tolerance = 6) const {
        // Looks at the 3 by 3 pixels around the point, since a smoothed line may put its full
        // colour one pixel away from the computed position.
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                if (Near(Local(curve, point.x + 0.5f + float(dx), point.y + 0.5f + float(dy)),
                         Bytes(colour), tolerance))
                    return true;
        return false;
    }
    // The first point of a curve at or right of a level, in the display's coordinates.
    static CCFloatPoint PointAt(const CompressorCurve* curve, const std::vector<CCFloatPoint>& c,
                                float db) {
        // The curve needs at least one computed point, because PointCount is unsigned and the last
        // index is PointCount - 1. A level beyond the right end gives the last point.
        const float x = curve->LevelToX(db);
        for (uint32_t i = 0; i < curve->PointCount; ++i)
            if (c[i].x >= x)
                return c[i];
        return c[curve->PointCount - 1];
    }
};

TEST_F(CompressorCurveTest, SizeAndMappingComeFromTheBackground) {
    CompressorCurve* curve = MakeCurve();
    EXPECT_EQ(curve->Frame, (CCRect{40, 60, 40 + BackgroundWidth, 60 + BackgroundHeight}));
    // The margins leave room for labels: 24 pixels on the left and 18 at the bottom, which makes
    // the plot 191 by 118 pixels.
    EXPECT_EQ(curve->PlotRect, (CCRect{24, 4, BackgroundWidth - 5, BackgroundHeight - 18}));
    EXPECT_EQ(curve->PointCapacity, uint32_t(BackgroundWidth - 1));
    // An oracle: the first id after the settings' copies keeps its number.
    EXPECT_EQ(curve->Id, 295u);
    // The axis spans 108 dB, from -84 to +24, over the 191 columns. Vertically the louder level is
    // at the top, so y falls as the level rises.
    EXPECT_FLOAT_EQ(curve->LevelToX(-84), 24);
    EXPECT_FLOAT_EQ(curve->LevelToX(24), BackgroundWidth - 5);
    EXPECT_FLOAT_EQ(curve->LevelToY(24), 4);
    EXPECT_NEAR(curve->LevelToY(-84), BackgroundHeight - 18, 1e-4);
    // The offset is half of the marker's 7 pixels, rounded down, which puts the middle pixel on
    // the point.
    EXPECT_EQ(curve->MarkerOffsetX, -3);
    EXPECT_EQ(curve->MarkerOffsetY, -3);
    EXPECT_EQ(curve->Marker != nullptr, true);
    // A new curve starts out dirty, so the first draw computes its points.
    EXPECT_EQ(curve->Dirty, 1);
    // The defaults are computed, so no ratio is 0 even before the page sends a value.
    for (const CompressorRecord& r : curve->Records)
        EXPECT_GE(r.Ratio, 141);
    EXPECT_GE(curve->GateRecord.Ratio, 141);
    EXPECT_GE(curve->LiveRecord.Ratio, 141);
    // The default settings are those of the worked example: amount 50 at -20 dB for the
    // compressor, and a gate threshold of -50 dB.
    EXPECT_EQ(curve->Records[0].Centre, -640);
    EXPECT_EQ(curve->GateRecord.KneeEnd, -6400);
}

// The grid every 12 dB, its frame, and a label under each vertical and beside each horizontal
// line, in the grid colour, centred on its line.
TEST_F(CompressorCurveTest, GridAndLabelsAreDrawnOnceIntoTheBackground) {
    // No draw is made in this test: the grid and labels must already be in the background once the
    // curve has been placed.
    CompressorCurve* curve = MakeCurve();
    const CCBitmap& background = *curve->GetBackgroundContext()->GetBitmap();
    const PixelBytes grid = Bytes(CompressorCurve::GridColour);
    const CCRect plot = curve->PlotRect;
    // An off-screen context keeps no alpha: only the colours count.
    auto at = [&](int32_t x, int32_t y) {
        PixelBytes p = PixelOf(background, x, y);
        // Set to 255 so that whole pixels can be compared with the opaque constants.
        p.A = 255;
        return p;
    };
    EXPECT_EQ(at(plot.left, plot.top + 10), grid);
    EXPECT_EQ(at(plot.right, plot.bottom - 10), grid);
    EXPECT_EQ(at(plot.left + 10, plot.bottom), grid);
    EXPECT_EQ(at(5, 5), BackgroundPixel);
    // The outermost levels, -84 and +24, are not in the loop because they coincide with the plot's
    // frame.
    for (int32_t v = -72; v <= 12; v += 12) {
        const int32_t x = int32_t(curve->LevelToX(float(v)) + 0.5f);
        const int32_t y = int32_t(curve->LevelToY(float(v)) + 0.5f);
        EXPECT_EQ(at(x, plot.top + 3), grid) << v;
        EXPECT_EQ(at(plot.left + 3, y), grid) << v;
        // The next column is plain background again, so the line is one pixel wide.
        EXPECT_EQ(at(x + 1, plot.top + 3), BackgroundPixel) << v;
        // The ink of the x-axis label under the plot, and of the y-axis label left of it.
        auto inked = [&](int32_t px, int32_t py) { return !(at(px, py) == BackgroundPixel); };
        // The search reaches 10 pixels to either side. The lines stand 12 * 191 / 108, about 21
        // pixels, apart, so the box covers one label's share of the axis and leaves its neighbours
        // out.
        const CCRect xInk =
            InkBounds({x - 10, plot.bottom + 1, x + 11, int32_t(background.Height)}, inked);
        // Rows are closer together, about 13 pixels for 12 dB, hence just 6 pixels up and down.
        const CCRect yInk = InkBounds({0, y - 6, plot.left, y + 7}, inked);
        // An empty search returns bounds whose left is greater than their right, which would make
        // the centring checks below meaningless.
        ASSERT_LE(xInk.left, xInk.right) << "no x label for " << v;
        ASSERT_LE(yInk.left, yInk.right) << "no y label for " << v;
        EXPECT_NEAR((xInk.left + xInk.right) / 2.0, x, 2.0) << v;
        EXPECT_NEAR((yInk.top + yInk.bottom) / 2.0, y, 2.5) << v;
        EXPECT_LT(yInk.right, plot.left - 2) << v;
        // Longer numbers make wider labels: "-72" against "0".
        if (v == -72 || v == 0) {
            // Compared with the condition itself, so that "-72" must be wider than 8 pixels and
            // "0" must not be.
            EXPECT_EQ(xInk.right - xInk.left > 8, v == -72) << v;
        }
    }
}

TEST_F(CompressorCurveTest, WithBothModulesOffTheCurveIsTheDiagonal) {
    CompressorCurve* curve = MakeCurve();
    Draw(curve);
    // One point for each pixel column of the plot: 215 - 24 = 191.
    ASSERT_EQ(curve->PointCount, uint32_t(curve->PlotRect.Width()));
    const std::vector<CCFloatPoint>& combined = curve->CombinedCurve(0);
    EXPECT_FLOAT_EQ(combined[0].x, float(curve->PlotRect.left));
    EXPECT_NEAR(combined[0].y, float(curve->PlotRect.bottom), 1e-3);
    for (uint32_t i = 0; i < curve->PointCount; ++i) {
        // LevelToX turned round: the level is recovered from the point's x, so the check does not
        // depend on how the points are spaced.
        const float db = (combined[i].x - curve->XOffset) / curve->XScale;
        EXPECT_NEAR(combined[i].y, curve->LevelToY(db), 1e-3) << i;
    }
    // The thick curve passes through the middle of the plot, in the combined colour.
    const CCFloatPoint mid = combined[curve->PointCount / 2];
    EXPECT_TRUE(Passes(curve, mid, CompressorCurve::CombinedColour));
    // Twelve pixels below the line the background shows, so with both modules off no second curve
    // runs there.
    EXPECT_EQ(Local(curve, mid.x, mid.y + 12), BackgroundPixel);
}

// The reductions reach the plot in fractions of a dB, and each curve passes where its
// arithmetic says.
TEST_F(CompressorCurveTest, CurvesFollowTheirArithmeticAndAreDrawnInTheirColours) {
    CompressorCurve* curve = MakeCurve();
    curve->CompressorEnabled = 1;
    curve->GateEnabled = 1;
    // The enable switches were written directly and not through a setter, so the flag has to be
    // raised by hand.
    curve->Dirty = 1;
    Draw(curve);
    Dump("compressor-curve", curve->Frame);
    const float step = 108.0f / float(curve->PointCount);
    const std::vector<CCFloatPoint>& combined = curve->CombinedCurve(0);
    for (uint32_t i = 0; i < curve->PointCount; i += 7) {
        const float v = -84.0f + float(i) * step;
        // The same conversion to whole 1/128 dB steps for both modules. Dividing the result as a
        // float keeps the fractions that an integer division would lose.
        const int32_t level = int32_t(v * 128);
        const float c = float(CompressorCurve::CompressorReduction(curve->Records[0], level)) / 128;
        const float g = float(CompressorCurve::GateReduction(curve->GateRecord, level)) / 128;
        // Both reductions are taken from the same input level and subtracted together; the gate
        // does not see the compressor's output.
        EXPECT_NEAR(combined[i].y, curve->LevelToY(v - c - g), 0.01) << i;
        EXPECT_NEAR(curve->CompressorOnlyCurve(0)[i].y, curve->LevelToY(v - c), 0.01) << i;
        EXPECT_NEAR(curve->GateOnlyCurve()[i].y, curve->LevelToY(v - g), 0.01) << i;
    }
    // At 0 dB in, 50 % from -20 dB takes 5.9 dB off in the knee.
    const CCFloatPoint at0 = PointAt(curve, combined, 0.0f);
    // y grows downwards, so a point below the line for -5 dB has the larger y.
    EXPECT_GT(at0.y, curve->LevelToY(-5.0f));
    EXPECT_LT(at0.y, curve->LevelToY(-7.0f));
    EXPECT_TRUE(Passes(curve, at0, CompressorCurve::CombinedColour));
    // Where only one module acts the other's own curve is the diagonal, away from the combined
    // one: the gate's at +10 dB, the compressor's at -60 dB.
    SetFastPlots(true);
    // Without the flag the second draw would reuse the first picture, and the change of plot mode
    // would not show. The mode is switched back straight after the draw so that it does not reach
    // later ones.
    curve->Dirty = 1;
    Clear();
    Draw(curve);
    SetFastPlots(false);
    const CCFloatPoint gate = PointAt(curve, curve->GateOnlyCurve(), 10.0f);
    EXPECT_NEAR(gate.y, curve->LevelToY(10.0f), 0.5);
    // The curves must be more than 6 pixels apart here. Otherwise the colour probe below, which
    // looks at neighbouring pixels, might be reading the combined curve.
    EXPECT_GT(PointAt(curve, combined, 10.0f).y - gate.y, 6.0f);
    EXPECT_TRUE(Passes(curve, gate, CompressorCurve::GateColour));
    const CCFloatPoint compressor = PointAt(curve, curve->CompressorOnlyCurve(0), -60.0f);
    EXPECT_NEAR(compressor.y, curve->LevelToY(-60.0f), 0.5);
    EXPECT_GT(PointAt(curve, combined, -60.0f).y - compressor.y, 6.0f);
    EXPECT_TRUE(Passes(curve, compressor, CompressorCurve::CompressorColour));
}

TEST_F(CompressorCurveTest, AControlledCompressorShowsBothEndsAndTheLiveCurve) {
    CompressorCurve* curve = MakeCurve();
    // Sections 1 and 2 are the two ends that the controller moves between: a gentle 1.1:1 from -20
    // dB and a hard 30:1 from -40 dB. Section 0 is the one used without a controller.
    curve->SetCompressorSection(1, 0, -20);
    curve->SetCompressorSection(2, 100, -40);
    curve->CompressorEnabled = 1;
    curve->Controlled = 1;
    // Half of the 16-bit range, forced so that it takes effect whatever the position was before.
    curve->SetControlPosition(32768, true);
    // The marker at -64 dB in, away from the points probed below.
    curve->MarkerX = 60;
    curve->MarkerY = 60;
    Draw(curve);
    Dump("compressor-curve-controlled", curve->Frame);
    const CCFloatPoint low = PointAt(curve, curve->CombinedCurve(1), 0.0f);
    const CCFloatPoint high = PointAt(curve, curve->CombinedCurve(2), 0.0f);
    const CCFloatPoint live = PointAt(curve, curve->LiveCurve(), 0.0f);
    // A smaller y means less reduction. At 0 dB in, the second end is 40 dB over its threshold and
    // takes off about 38.7 dB, so the live curve has to lie between the two.
    EXPECT_LT(low.y, live.y);
    EXPECT_LT(live.y, high.y);
    EXPECT_TRUE(Passes(curve, live, CompressorCurve::CombinedColour));
    SetFastPlots(true);
    curve->Dirty = 1;
    Draw(curve);
    SetFastPlots(false);
    // The ends are drawn in shades of the combined colour, the first darker and the second
    // lighter, which keeps them apart from the live curve between them.
    EXPECT_TRUE(
        Passes(curve, low, CompressorCurve::ScaleLightness(CompressorCurve::CombinedColour, 0.8f)));
    EXPECT_TRUE(Passes(curve, high,
                       CompressorCurve::ScaleLightness(CompressorCurve::CombinedColour, 1.1f)));
    // The marker follows the live curve.
    EXPECT_EQ(curve->MarkerCurve, &curve->LiveCurve());
}

TEST_F(CompressorCurveTest, TheLiveCurveMovesOnlyForTwoStepsOrMore) {
    CompressorCurve* curve = MakeCurve();
    curve->SetCompressorSection(1, 0, -20);
    curve->SetCompressorSection(2, 100, -40);
    // At the ends the live record is that of the end's section.
    curve->SetControlPosition(0, true);
    EXPECT_EQ(curve->LiveRecord.Ratio, 141);
    EXPECT_EQ(curve->LiveRecord.Centre, curve->Records[1].Centre);
    curve->SetControlPosition(65535, true);
    EXPECT_EQ(curve->LiveRecord.Ratio, 3839);
    EXPECT_EQ(curve->LiveRecord.KneeDenominator, 0);
    EXPECT_EQ(curve->LiveRecord.Centre, curve->Records[2].Centre);

    curve->SetControlPosition(10000, true);
    const CompressorRecord at10000 = curve->LiveRecord;
    // The limit is a distance of 512 in either direction: from 10000, 10511 and 9489 are ignored
    // while 10512 and 9488 count. With the compressor or its controller off even a large move is
    // ignored, unless it is forced.
    struct Step {
        bool Enabled, Controlled;
        int32_t Position;
        bool Force, Moves;
    } steps[] = {
        {true, true, 10511, false, false},  {true, true, 9489, false, false},
        {true, true, 10512, false, true},   {true, true, 9488, false, true},
        {true, true, 10001, true, true},    {false, true, 20000, false, false},
        {true, false, 20000, false, false}, {false, false, 20000, true, true},
    };
    for (const Step& s : steps) {
        curve->CompressorEnabled = s.Enabled;
        curve->Controlled = s.Controlled;
        // Each case starts from the same place. The flag is cleared after this forced move, which
        // raises it, so that what is read later comes from the move under test.
        curve->SetControlPosition(10000, true);
        curve->Dirty = 0;
        curve->SetControlPosition(static_cast<uint16_t>(s.Position), s.Force);
        EXPECT_EQ(curve->ControlPosition, s.Moves ? s.Position : 10000) << s.Position;
        EXPECT_EQ(curve->Dirty, s.Moves ? 1 : 0) << s.Position;
        // An ignored move must leave the live record alone as well, not just the position.
        if (!s.Moves) {
            EXPECT_EQ(curve->LiveRecord, at10000) << s.Position;
        }
    }
}

TEST_F(CompressorCurveTest, TheMarkerSitsOnTheCurveAndNeverLeavesThePlot) {
    CompressorCurve* curve = MakeCurve();
    curve->CompressorEnabled = 1;
    // The plot in the target's coordinates, since the marker is looked for in the target and not
    // in the display.
    const CCRect plot{
        curve->Frame.left + curve->PlotRect.left, curve->Frame.top + curve->PlotRect.top,
        curve->Frame.left + curve->PlotRect.right, curve->Frame.top + curve->PlotRect.bottom};
    // Draws with the marker at the given position and returns how many marker pixels appear and
    // where. Whatever shows of it must lie inside the plot, whichever position was asked for.
    auto markerPixels = [&](int32_t x, int32_t y) {
        curve->MarkerX = x;
        curve->MarkerY = y;
        // Clears the last picture, so that a marker from an earlier call cannot be counted.
        Clear();
        Draw(curve);
        int32_t count = 0;
        const CCRect ink =
            InkBounds({0, 0, TargetWidth, TargetHeight}, [&](int32_t px, int32_t py) {
                const bool marker = At(px, py) == MarkerPixel;
                count += marker ? 1 : 0;
                return marker;
            });
        if (count) {
            EXPECT_TRUE(ink.left >= plot.left && ink.right < plot.right && ink.top >= plot.top &&
                        ink.bottom < plot.bottom);
        }
        return std::make_pair(count, ink);
    };
    // No marker before the first level.
    EXPECT_EQ(markerPixels(0, 0).first, 0);
    // An x alone is not enough: with y still 0 no marker appears.
    EXPECT_EQ(markerPixels(100, 0).first, 0);
    // Inside the plot: centred on the curve's point under the marker's x.
    const auto [count, ink] = markerPixels(100, 50);
    ASSERT_EQ(count, MarkerSize * MarkerSize);
    // There is one point for each column from the plot's left edge, so x = 100 is point 100 - 24 =
    // 76. The marker's own y, 50, does not decide where it is drawn.
    const CCFloatPoint point = curve->CombinedCurve(0)[size_t(100 - curve->PlotRect.left)];
    EXPECT_EQ(ink.left, curve->Frame.left + 100 - 3);
    EXPECT_EQ(ink.top, curve->Frame.top + int32_t(point.y + 0.5f) - 3);
    // Left of the plot the marker is cut off by it; near its right edge it takes the last point.
    EXPECT_EQ(markerPixels(-40, 50).first, 0);
    // x = 216 lies past the last column, 214. The marker would cover 213 to 219, so just its first
    // two columns remain inside the plot.
    const auto [right, rightInk] = markerPixels(curve->PlotRect.right + 1, 50);
    EXPECT_GT(right, 0);
    const CCFloatPoint last = curve->CombinedCurve(0)[curve->PointCount - 1];
    EXPECT_EQ(rightInk.top, curve->Frame.top + int32_t(last.y + 0.5f) - 3);
}

TEST_F(CompressorCurveTest, RedrawsWithoutAChangeCopyTheSameCurve) {
    CompressorCurve* curve = MakeCurve();
    curve->CompressorEnabled = 1;
    Draw(curve);
    EXPECT_EQ(curve->Dirty, 0);
    const std::vector<CCFloatPoint> before = curve->CombinedCurve(0);
    // A full copy, four bytes for each pixel, because the target is cleared and drawn again.
    std::vector<uint8_t> first(Target.GetBitmap()->Pixels,
                               Target.GetBitmap()->Pixels + TargetWidth * TargetHeight * 4);
    // Written behind the display's back: without the dirty flag nothing is recomputed.
    curve->Records[0] = {};
    Clear();
    Draw(curve);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), Target.GetBitmap()->Pixels));
    // A setting marks it dirty and changes the picture.
    curve->SetCompressorAmount(0, 100);
    EXPECT_EQ(curve->Dirty, 1);
    Draw(curve);
    EXPECT_FALSE(std::equal(first.begin(), first.end(), Target.GetBitmap()->Pixels));
    // Point 150 stands for about +0.8 dB, well above the threshold of -20 dB, where going from
    // amount 50 to 100 clearly moves the curve.
    EXPECT_NE(curve->CombinedCurve(0)[150].y, before[150].y);
}

TEST_F(CompressorCurveTest, AFadingDisplayBlendsIntoWhatLiesBehind) {
    CompressorCurve* curve = MakeCurve();
    Target.Alpha = 128;
    Draw(curve);
    // Put back before the pixels are compared, so the fading applies to that single draw.
    Target.Alpha = 255;
    // (3, 2) is outside the plot, so no grid, label or curve disturbs the blend.
    const PixelBytes blended = At(curve->Frame.left + 3, curve->Frame.top + 2);
    const PixelBytes expected{uint8_t((BackgroundPixel.B + Backdrop.B) / 2),
                              uint8_t((BackgroundPixel.G + Backdrop.G) / 2),
                              uint8_t((BackgroundPixel.R + Backdrop.R) / 2), 255};
    // 128 of 255 is slightly more than half, so the plain average may differ by a step or two.
    EXPECT_TRUE(Near(blended, expected, 2)) << blended;
}

TEST_F(CompressorCurveTest, BadSectionNumbersChangeNothing) {
    CompressorCurve* curve = MakeCurve();
    const CompressorRecord gate = curve->GateRecord;
    // The compressor has sections 0 to 2 and the gate just section 0. An index beyond them, even
    // the largest unsigned one, must be dropped before it is used to reach an array.
    curve->SetCompressorSection(3, 100, 0);
    curve->SetCompressorAmount(7, 100);
    curve->SetCompressorThreshold(0xFFFFFFFF, 0);
    curve->SetExpanderSection(1, 0, 0);
    EXPECT_EQ(curve->GateRecord, gate);
    EXPECT_EQ(curve->Sections[0].Amount, 50);
    // Reading a curve with a bad number is allowed too and gives an empty list.
    EXPECT_EQ(curve->CombinedCurve(3).size(), 0u);
    // A threshold beyond 16 bits is held to them.
    curve->SetCompressorThreshold(0, 100000);
    // Cut to 16 bits, 100000 would have become -31072, a threshold at the opposite end.
    EXPECT_EQ(curve->Sections[0].Threshold, INT16_MAX);
}

class CompressorCurveWithoutArtTest : public DisplayTest {
protected:
    // Hides the program's own bitmaps, so that a curve finds just what the test adds itself.
    CompressorCurveWithoutArtTest() {
        HideProgramBitmap(CompressorCurveBackgroundId);
        HideProgramBitmap(CompressorCurveMarkerId);
    }
};

TEST_F(CompressorCurveWithoutArtTest, MissingBackgroundDrawsNothingAndMissingMarkerOnlyOmitsIt) {
    auto* curve = Place(new CompressorCurve({30, 40, 0, 0}));
    EXPECT_TRUE(curve->Frame.IsEmpty());
    EXPECT_EQ(curve->PointCapacity, 0u);
    curve->CompressorEnabled = curve->GateEnabled = curve->Controlled = 1;
    curve->MarkerX = curve->MarkerY = 10;
    // The clip is opened to the whole target and the content drawn directly, so the empty frame
    // cannot hide a stray pixel.
    Target.ClipRect = {0, 0, TargetWidth, TargetHeight};
    curve->DrawContent(&Target);
    EXPECT_EQ(Changed({0, 0, TargetWidth, TargetHeight}), 0);
    delete curve;

    // A background too small for a plot: drawn, but no curve and no marker.
    AddBitmap(CompressorCurveBackgroundId, MakeSolidDIB(20, 10, 24, BackgroundPixel));
    AddBitmap(CompressorCurveMarkerId, MakeSolidDIB(5, 5, 24, MarkerPixel));
    // A curve looks up its bitmaps when it is made, so each case needs a new one, built after the
    // bitmaps have been set up.
    curve = Place(new CompressorCurve({30, 40, 0, 0}));
    curve->CompressorEnabled = curve->GateEnabled = curve->Controlled = 1;
    curve->MarkerX = curve->MarkerY = 10;
    Draw(curve);
    // With the usual margins the plot would run from x = 24 to 20 - 5 = 15, which leaves no
    // columns for points.
    EXPECT_EQ(curve->PointCount, 0u);
    // Exactly the 200 pixels of the background changed: it is still drawn, and nothing lands
    // outside it.
    EXPECT_EQ(Changed({0, 0, TargetWidth, TargetHeight}), 20 * 10);
    EXPECT_EQ(At(curve->Frame.left + 10, curve->Frame.top + 5), BackgroundPixel);
    delete curve;

    // A background without a marker: the curve and no marker.
    Module.Remove(resources::ResourceType::Bitmap, CompressorCurveMarkerId);
    AddBitmap(CompressorCurveBackgroundId,
              MakeSolidDIB(BackgroundWidth, BackgroundHeight, 24, BackgroundPixel));
    curve = Place(new CompressorCurve({30, 40, 0, 0}));
    // The missing bitmap is remembered as a null marker, and drawing has to leave the marker out
    // even though a position is set.
    EXPECT_EQ(curve->Marker, nullptr);
    curve->MarkerX = curve->MarkerY = 100;
    Clear();
    Draw(curve);
    EXPECT_GT(curve->PointCount, 0u);
    EXPECT_GT(Changed(curve->Frame), 0);
    // Scans the whole target and not just the frame, so a marker drawn in the wrong place would be
    // found too.
    for (int32_t y = 0; y < TargetHeight; ++y)
        for (int32_t x = 0; x < TargetWidth; ++x)
            ASSERT_FALSE(At(x, y) == MarkerPixel);
}

} // namespace
