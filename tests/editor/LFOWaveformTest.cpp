/*
 * Checks the points, pixels and taper tables that CLFOWaveform produces. The display tests put one
 * in the fixture's container, set its fields and draw it, then compare the points left by the draw
 * with positions worked out from the plot rectangle; some also probe pixels to show that the curve
 * reached the screen. Points are filled in by drawing, so a changed field shows only after the
 * next draw. The LfoTaper tests need no container and call the table code on a bare display.
 */
#include "DisplayFixture.h"

#include <cmath>

#include "editor/CLFOWaveform.h"

namespace {

constexpr PixelBytes CurvePixel{0xD0, 0xFA, 0xFF, 255};
constexpr PixelBytes FramePixel{0x5B, 0x71, 0x76, 255};

class LFOWaveformTest : public DisplayTest {
protected:
    // The size of the LFO sections' wave displays, placed at (20, 30) in the container.
    CLFOWaveform* Make(int32_t mode, int32_t width = 114, int32_t height = 51) {
        // A new display starts in LfoModeNone, which yields no points, so the mode must be set
        // before the first draw.
        auto* display = Place(new CLFOWaveform({20, 30, 20 + width, 30 + height}, 0));
        display->Mode = mode;
        return display;
    }
    // H and Mid come from whole pixels, so an odd height puts Mid half a pixel above the true
    // centre: H = 25 gives YTop + 12.
    struct Geometry {
        float X0, W, YTop, YBot, H, Mid;
    };
    // Insets the plot rectangle by 2 on the left, 1 on the right and 4 above and below. The
    // default display's {30, 50, 143, 100} gives X0 = 32, W = 110, YTop = 54, YBot = 96, H = 42
    // and Mid = 75.
    static Geometry GeometryOf(const CLFOWaveform* d) {
        const CCRect& p = d->PlotRect;
        const float x0 = float(p.left + 2), w = float(p.right - p.left - 3);
        const float top = float(p.top + 4), bottom = float(p.bottom - 4);
        const int32_t h = p.bottom - 4 - (p.top + 4);
        return {x0, w, top, bottom, float(h), top + float(h / 2)};
    }
    // Clearing first keeps an earlier curve's pixels from satisfying Passes. The result is a copy
    // because the next draw writes into the same array, of which only the first PointCount entries
    // belong to the curve.
    std::vector<CCFloatPoint> Drawn(CLFOWaveform* d) {
        Clear();
        Draw(d);
        return {d->Points.begin(), d->Points.begin() + d->PointCount};
    }
    // Whether a pixel within one of the point has the curve's colour.
    bool Passes(float x, float y) const {
        // Adding a half before the cast rounds to the nearest pixel: 59.5 becomes 60, and columns
        // 59 to 61 are searched.
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                if (Near(At(int32_t(x + 0.5f) + dx, int32_t(y + 0.5f) + dy), CurvePixel, 8))
                    return true;
        return false;
    }
};

TEST_F(LFOWaveformTest, CapacityIsTheWidthLessOneButAtLeastOneTaper) {
    // The capacity is the larger of width - 1 and 129, so 131 is the first width to gain a point.
    // A taper needs 129, one for each table entry from 0 to 128.
    for (auto [width, capacity] : {std::pair{100, 129u}, {130, 129u}, {131, 130u}, {300, 299u}}) {
        CLFOWaveform display({0, 0, width, 40}, 0);
        EXPECT_EQ(display.Capacity, capacity) << width;
        EXPECT_EQ(display.Points.size(), capacity);
        EXPECT_EQ(display.Template.size(), capacity);
        EXPECT_EQ(display.Id, 295u); // an oracle: the first id after the settings' copies
        EXPECT_EQ(display.Mode, LfoModeNone);
        EXPECT_EQ(display.PointCount, 0u);
        EXPECT_EQ(display.CycleCount, 2u);
        // This lies outside the range -9..27 that SetTaper clamps to, so the first curve set never
        // counts as a repeat.
        EXPECT_EQ(display.TaperShape, -1000);
    }
}

TEST_F(LFOWaveformTest, PlacedDisplaysPlotInsideTheirFrame) {
    CLFOWaveform* d = Make(LfoModeWaveform);
    // The container's origin adds (10, 20) to the placed position. The plot rectangle ends one
    // pixel before the frame, so column 143 carries the outline and 144 is still backdrop.
    EXPECT_EQ(d->Frame, (CCRect{30, 50, 144, 101}));
    EXPECT_EQ(d->PlotRect, (CCRect{30, 50, 143, 100}));
    // Without a mode only the frame is drawn: a 1-pixel outline of the plot rectangle.
    d->Mode = LfoModeNone;
    Drawn(d);
    EXPECT_EQ(d->PointCount, 0u);
    EXPECT_EQ(At(30, 50), FramePixel);
    EXPECT_EQ(At(143, 100), FramePixel);
    EXPECT_EQ(At(80, 100), FramePixel);
    EXPECT_EQ(At(80, 75), Backdrop);
    EXPECT_EQ(At(144, 75), Backdrop);
}

TEST_F(LFOWaveformTest, PointCountsPerShape) {
    // Cornered shapes take a fixed number of points per cycle: three for the triangle and saws,
    // five for the trapezoid and the square, or two for a square at symmetry 0 or 100. With a
    // capacity of 129, 1000 square cycles are cut to 129 / 5 = 25 whole ones, hence 125 points.
    // Zero cycles count as one.
    struct Case {
        int32_t Shape, Symmetry;
        uint32_t Cycles, Count;
    } cases[] = {
        {LfoShapeRandom, 50, 2, 12},     {LfoShapeRandom, 50, 1, 12},
        {LfoShapeSine, 50, 2, 129},      {LfoShapeTriangle, 50, 2, 6},
        {LfoShapeSquare, 50, 2, 10},     {LfoShapeSquare, 0, 2, 4},
        {LfoShapeSquare, 100, 2, 4},     {LfoShapeSawUp, 50, 2, 6},
        {LfoShapeSawDown, 50, 2, 6},     {LfoShapeTrapezoid, 50, 2, 10},
        {LfoShapeClassic, 50, 2, 129},   {LfoShapeTriangle, 50, 1, 3},
        // A cycle count that would not fit is held to the arrays.
        {LfoShapeSquare, 50, 1000, 125}, {LfoShapeTriangle, 50, 0, 3},
    };
    CLFOWaveform* d = Make(LfoModeWaveform);
    for (const Case& c : cases) {
        d->ShapeCode = c.Shape;
        d->Symmetry = c.Symmetry;
        d->CycleCount = c.Cycles;
        Drawn(d);
        EXPECT_EQ(d->PointCount, c.Count) << c.Shape << " " << c.Symmetry << " " << c.Cycles;
    }
    // A code without a template leaves the points from before.
    d->CycleCount = 2;
    d->ShapeCode = LfoShapeSawUp;
    const std::vector<CCFloatPoint> saw = Drawn(d);
    d->ShapeCode = 8;
    const std::vector<CCFloatPoint> after = Drawn(d);
    ASSERT_EQ(after.size(), saw.size());
    for (size_t i = 0; i < saw.size(); ++i)
        EXPECT_EQ(after[i].x, saw[i].x);
    // The shape code is still 8 here, so these counts also show that the envelope and the taper do
    // not depend on it. Drawing the envelope sets the cycle count from 2 to 1.
    d->Mode = LfoModeEnvelope;
    EXPECT_EQ(Drawn(d).size(), 5u);
    EXPECT_EQ(d->CycleCount, 1u);
    d->Mode = LfoModeTaper;
    EXPECT_EQ(Drawn(d).size(), 129u);
}

TEST_F(LFOWaveformTest, TemplateShapesRepeatOverTheWidth) {
    CLFOWaveform* d = Make(LfoModeWaveform);
    const Geometry g = GeometryOf(d);
    const float period = 55; // W = 110, two cycles
    d->ShapeCode = LfoShapeSquare;
    for (auto [symmetry, level] : {std::pair{0, g.YBot}, {100, g.YTop}}) {
        d->Symmetry = symmetry;
        for (const CCFloatPoint& p : Drawn(d))
            EXPECT_EQ(p.y, level) << symmetry;
    }
    d->Symmetry = 50;
    const std::vector<CCFloatPoint> square = Drawn(d);
    // The high part ends at half of the 55-pixel period. With five points to a cycle, index 7 is
    // the same corner one cycle later.
    EXPECT_FLOAT_EQ(square[2].x, g.X0 + 27.5f);
    EXPECT_EQ(square[2].y, g.YTop);
    EXPECT_FLOAT_EQ(square[7].x, g.X0 + period + 27.5f);
    EXPECT_FLOAT_EQ(square[9].x, g.X0 + g.W);

    d->ShapeCode = LfoShapeTrapezoid;
    d->TrapezoidRise = 30;
    d->TrapezoidFall = 30;
    const std::vector<CCFloatPoint> trapezoid = Drawn(d);
    // The rise ends at 30% of the period, the fall starts at 50% and ends at 50 + 30 = 80%:
    // offsets of 16.5, 27.5 and 44 pixels.
    EXPECT_FLOAT_EQ(trapezoid[1].x, g.X0 + 0.3f * period);
    EXPECT_FLOAT_EQ(trapezoid[2].x, g.X0 + 0.5f * period);
    EXPECT_EQ(trapezoid[1].y, g.YTop);
    EXPECT_EQ(trapezoid[2].y, g.YTop);
    EXPECT_FLOAT_EQ(trapezoid[3].x, g.X0 + 0.8f * period);
    EXPECT_EQ(trapezoid[3].y, g.YBot);

    d->ShapeCode = LfoShapeTriangle;
    const std::vector<CCFloatPoint> triangle = Drawn(d);
    EXPECT_FLOAT_EQ(triangle[1].x, g.X0 + period / 2);
    EXPECT_TRUE(Passes(triangle[1].x, triangle[1].y + 1));
    EXPECT_TRUE(Passes(triangle[4].x, triangle[4].y + 1));
    EXPECT_TRUE(Passes(g.X0 + period / 4, (g.YTop + g.YBot) / 2));
    // The area under the peak stays backdrop because the curve is a line, not a filled shape.
    EXPECT_EQ(At(int32_t(g.X0 + period / 2), int32_t(g.YBot - 2)), Backdrop);

    d->ShapeCode = LfoShapeRandom;
    const std::vector<CCFloatPoint> random = Drawn(d);
    EXPECT_EQ(random[0].x, g.X0);
    // Six steps of two points each make the 12 points. A step is 110 / 6 cut to 18 pixels, so the
    // pattern ends at 108, two short of the full width.
    EXPECT_EQ(random[11].x, g.X0 + 6 * 18);
    EXPECT_EQ(random[0].y, g.YTop);
    EXPECT_EQ(random[2].y, g.Mid);
    // The integer division gives 10, so the level is 96 - 10 = 86.
    EXPECT_EQ(random[4].y, g.YBot - 21 / 2);
}

// Sine and classic are spread over the plot: two whole cycles from its left to its right edge.
TEST_F(LFOWaveformTest, SineAndClassicFitThePlotWidth) {
    CLFOWaveform* d = Make(LfoModeWaveform);
    const Geometry g = GeometryOf(d);
    d->ShapeCode = LfoShapeSine;
    const std::vector<CCFloatPoint> sine = Drawn(d);
    Dump("lfo-sine", {20, 40, 154, 111});
    ASSERT_EQ(sine.size(), 129u);
    EXPECT_FLOAT_EQ(sine.front().x, g.X0);
    EXPECT_FLOAT_EQ(sine.back().x, g.X0 + g.W);
    for (size_t i = 1; i < sine.size(); ++i)
        EXPECT_GT(sine[i].x, sine[i - 1].x);
    // The 128 intervals hold two cycles of 64, and the amplitude is 42 / 2 = 21 rows. The first
    // peak is therefore at 75 - 21 + 0.5 = 54.5; the half is an offset the sine's points carry.
    const float amplitude = float(int32_t(g.H) / 2);
    // Peaks at a quarter and at five quarters of a cycle, troughs between; back to the middle.
    EXPECT_NEAR(sine[16].y, g.Mid - amplitude + 0.5f, 0.01);
    EXPECT_NEAR(sine[48].y, g.Mid + amplitude + 0.5f, 0.01);
    EXPECT_NEAR(sine[80].y, g.Mid - amplitude + 0.5f, 0.01);
    EXPECT_NEAR(sine[112].y, g.Mid + amplitude + 0.5f, 0.01);
    EXPECT_NEAR(sine[128].y, g.Mid + 0.5f, 0.01);
    EXPECT_TRUE(Passes(sine[16].x, sine[16].y));
    EXPECT_TRUE(Passes(sine[112].x, sine[112].y));
    EXPECT_TRUE(Passes(sine[126].x, sine[126].y));

    d->ShapeCode = LfoShapeClassic;
    d->Symmetry = 50;
    const std::vector<CCFloatPoint> classic = Drawn(d);
    Dump("lfo-classic", {20, 40, 154, 111});
    EXPECT_FLOAT_EQ(classic.back().x, g.X0 + g.W);
    // Pulses over the first quarter of each half, the bottom line elsewhere.
    EXPECT_NEAR(classic[16].y, g.YBot - g.H + 0.5f, 0.01);
    EXPECT_EQ(classic[40].y, g.YBot);
    // The same pulse 64 points later, at 96 - 42 + 0.5 = 54.5. Pulse points carry the half-pixel
    // offset, while those on the bottom line match YBot exactly.
    EXPECT_NEAR(classic[64 + 16].y, g.YBot - g.H + 0.5f, 0.01);
    EXPECT_EQ(classic[120].y, g.YBot);
    EXPECT_TRUE(Passes(classic[16].x, classic[16].y + 1));
    d->Symmetry = 0;
    for (const CCFloatPoint& p : Drawn(d))
        EXPECT_EQ(p.y, g.YBot);
}

// A symmetry from the pedal beyond 0..100 is held to it: every point stays in the arrays and in
// the plot (the address sanitizer watches the writes).
TEST_F(LFOWaveformTest, SymmetryOutsideItsRangeStaysInsideThePoints) {
    // Width 114 runs with the minimum capacity of 129, width 300 with one taken from the width,
    // 299.
    for (int32_t width : {114, 300}) {
        CLFOWaveform* d = Make(LfoModeWaveform, width);
        const Geometry g = GeometryOf(d);
        for (int32_t shape : {LfoShapeClassic, LfoShapeSquare})
            for (int32_t symmetry : {-50, 150, 1000, INT32_MIN, INT32_MAX}) {
                d->ShapeCode = shape;
                d->Symmetry = symmetry;
                const std::vector<CCFloatPoint> points = Drawn(d);
                ASSERT_LE(d->PointCount, d->Capacity);
                for (const CCFloatPoint& p : points) {
                    EXPECT_GE(p.x, g.X0);
                    EXPECT_LE(p.x, g.X0 + g.W);
                    // The half pixel of slack admits the offset that the classic shape's points
                    // carry.
                    EXPECT_GE(p.y, g.YTop - 0.5f) << symmetry;
                    EXPECT_LE(p.y, g.YBot + 0.5f) << symmetry;
                }
            }
        delete d;
    }
}

TEST_F(LFOWaveformTest, EnvelopePointsFollowTheTimesAndTheSustain) {
    CLFOWaveform* d = Make(LfoModeEnvelope, 219, 34);
    const Geometry g = GeometryOf(d);
    const int32_t h = int32_t(g.H);
    const std::vector<CCFloatPoint> env = Drawn(d);
    Dump("lfo-envelope", {20, 40, 250, 85});
    ASSERT_EQ(env.size(), 5u);
    // Levels run from -99 at the bottom to 40 at the top, 139 steps over H = 25 rows. Level 0 lies
    // 40 * 25 / 139 = 7 rows down plus one, at y = 62; the sustain of -20 lies 79 * 25 / 139 = 14
    // rows up, at y = 65.
    const float zeroDb = g.YTop + 1 + float(40 * h / 139);
    const float sustain = g.YBot - float((-20 + 99) * h / 139);
    // The x values are percentages of the plot width, the y values are final pixel rows.
    const float expected[5][2] = {{0, g.YBot},
                                  {12.5f, zeroDb},
                                  {24.5f, sustain},
                                  {88, sustain},
                                  {100, g.YBot}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(env[i].x, g.X0 + expected[i][0] * g.W / 100, 1e-3) << i;
        EXPECT_EQ(env[i].y, expected[i][1]) << i;
    }
    EXPECT_TRUE(Passes((env[2].x + env[3].x) / 2, sustain));
    d->Sustain = -99;
    EXPECT_EQ(Drawn(d)[2].y, g.YBot);
    // The top of the range: 139 * 25 / 139 = 25 rows up from YBot is exactly YTop.
    d->Sustain = 40;
    EXPECT_EQ(Drawn(d)[3].y, g.YTop);
    // Times from the pedal of any size neither overflow nor leave the arrays.
    d->Attack = INT32_MAX;
    d->Decay = INT32_MIN;
    d->Release = INT32_MAX;
    d->Sustain = INT32_MIN;
    EXPECT_EQ(Drawn(d).size(), 5u);
}

TEST(LfoTaper, EveryCurveShapeGivesAMonotoneTableFromBottomToTop) {
    for (int16_t shape = -9; shape <= 27; ++shape) {
        CLFOWaveform d({0, 0, 100, 40}, 0);
        d.SetTaper(shape);
        EXPECT_EQ(d.TaperShape, shape);
        EXPECT_EQ(d.TaperTable[0], 0) << shape;
        EXPECT_EQ(d.TaperTable[128], 65535) << shape;
        for (int i = 1; i <= 128; ++i)
            EXPECT_GE(d.TaperTable[i], d.TaperTable[i - 1]) << shape << " at " << i;
        // From 10 on, two half-size curves meet in the middle of the table, so entry 64 is the
        // same for each of these shapes.
        if (shape >= 10) {
            EXPECT_EQ(d.TaperTable[64], 32768) << shape;
        }
        // Slow starts stay under the line, fast starts over it.
        const int32_t index = shape <= 9 ? shape : shape <= 18 ? 9 - shape : shape - 18;
        // Shape 0 is left out because it is the line itself, which has 32 * 512 = 16384 at entry
        // 32.
        if (shape < 10 && index != 0) {
            EXPECT_EQ(d.TaperTable[32] > 32 * 512, index > 0) << shape;
        }
    }
}

TEST(LfoTaper, WorkedValues) {
    CLFOWaveform d({0, 0, 100, 40}, 0);
    // Before any curve arrives the table is the straight line.
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(d.TaperTable[i], 512 * i);
    d.SetTaper(0);
    // The loop stops before entry 128, where 512 * 128 = 65536 would not fit 16 bits; that entry
    // holds 65535 instead.
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(d.TaperTable[i], 512 * i);
    EXPECT_EQ(d.TaperTable[64], 32768);
    struct Case {
        int16_t Shape;
        int Index;
        uint16_t Value;
    } cases[] = {
        {-9, 64, 256},      // x^8 at one half: 65536 / 256
        {9, 64, 65279},     // its mirror
        {-1, 64, 24576},    // e = -1: the mean of x^1 and x^2 at one half
        {-2, 64, 16384},    // e = -2: x^2
        {-1, 1, 258},       // (512 + 4 + 1) / 2
        {-9, 1, 1},         // never 0 inside the table
        {10, 32, 24576 / 2}, // Lo-Hi 1: that curve in half the width and height
    };
    for (const Case& c : cases) {
        d.SetTaper(c.Shape);
        EXPECT_EQ(d.TaperTable[c.Index], c.Value) << c.Shape << " at " << c.Index;
    }
}

TEST(LfoTaper, ShapesAreClampedAndARepeatComputesNothing) {
    CLFOWaveform d({0, 0, 100, 40}, 0);
    CLFOWaveform reference({0, 0, 100, 40}, 0);
    reference.SetTaper(27);
    d.SetTaper(40);
    EXPECT_EQ(d.TaperShape, 27);
    EXPECT_TRUE(std::equal(std::begin(d.TaperTable), std::end(d.TaperTable),
                           std::begin(reference.TaperTable)));
    // A planted value serves as the witness: a recomputed table would overwrite it.
    d.TaperTable[5] = 12345;
    d.SetTaper(27);
    EXPECT_EQ(d.TaperTable[5], 12345);
    d.SetTaper(-100);
    EXPECT_EQ(d.TaperShape, -9);
    // Exponents past the table's are bounded, so no power leaves 64 bits.
    uint16_t table[TaperPoints];
    uint16_t bounded[TaperPoints];
    // The last argument is the width of the values in bits: 16 ends the table at 65535, 8 ends it
    // at 255.
    CLFOWaveform::ComputeTaperTable(-17, table, 16);
    CLFOWaveform::ComputeTaperTable(-14, bounded, 16);
    EXPECT_TRUE(std::equal(std::begin(table), std::end(table), std::begin(bounded)));
    CLFOWaveform::ComputeTaperTable(0, table, 8);
    EXPECT_EQ(table[128], 255);
    EXPECT_EQ(table[64], 128);
}

TEST_F(LFOWaveformTest, TaperCurveIsDrawnFromItsTable) {
    CLFOWaveform* d = Make(LfoModeTaper, 120, 104);
    d->SetTaper(-5); // "Lo 5"
    const Geometry g = GeometryOf(d);
    const std::vector<CCFloatPoint> taper = Drawn(d);
    Dump("lfo-taper", {20, 40, 160, 165});
    ASSERT_EQ(taper.size(), 129u);
    for (size_t i = 0; i < taper.size(); i += 16) {
        // The divisor is the number of points, not of intervals, so the last point stops at
        // 128/129 of the width, just short of the right edge.
        EXPECT_FLOAT_EQ(taper[i].x, g.X0 + float(i) * g.W / 129) << i;
        EXPECT_FLOAT_EQ(taper[i].y, g.YBot - float(d->TaperTable[i]) * g.H / 65536) << i;
    }
    EXPECT_TRUE(Passes(taper[96].x, taper[96].y));
    EXPECT_TRUE(Passes(taper[128].x, taper[128].y + 1));
}

TEST_F(LFOWaveformTest, TinyDisplaysDoNotWrapTheirGeometry) {
    for (int32_t mode : {LfoModeWaveform, LfoModeEnvelope, LfoModeTaper}) {
        // The plot rectangle is only 2 by 1 pixels, so the insets leave a width of 2 - 3 = -1 and
        // a height of 1 - 8 = -7. Held in unsigned numbers these would become huge and throw the
        // points far outside.
        CLFOWaveform* d = Make(mode, 3, 2);
        d->ShapeCode = LfoShapeSine;
        for (const CCFloatPoint& p : Drawn(d)) {
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
            EXPECT_GE(p.x, float(d->PlotRect.left));
            EXPECT_LE(p.x, float(d->PlotRect.left + 2));
        }
        delete d;
    }
}

} // namespace
