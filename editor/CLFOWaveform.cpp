/*
 * Draws one curve in a framed plot: an LFO wave, an envelope or a taper, chosen by Mode.
 * DrawContent rebuilds the points from the current settings on each draw. Sine, classic, random
 * and taper curves go straight into Points; the other shapes and the envelope are laid out in
 * Template as one period, x in percent and y in pixels, which RepeatTemplate scales and copies
 * into Points. Only the taper is worked out ahead: SetTaper fills TaperTable and BuildTaperPoints
 * scales it to the plot.
 */
#include "editor/CLFOWaveform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr CCColour CurveColour{0xFF, 0xFA, 0xD0, 0xFF};
constexpr CCColour FrameColour{0x76, 0x71, 0x5B, 0xFF};
constexpr float TwoPi = 6.2831855f;
constexpr int32_t MaxExponent = 14; // power 8: 128^8 still fits in 64 bits

// Exponents of the curve menu's shapes for the index -9..9.
constexpr int32_t TaperExponents[19] = {-14, -10, -8, -6, -5, -4, -3, -2, -1, 0,
                                        1,   2,   3,  4,  5,  6,  8,  10, 14};

// i^power brought to bits bits, so that 128 (2^7) maps to 2^bits.
uint64_t ScaledPower(uint32_t power, uint64_t i, uint32_t bits) {
    uint64_t value = 1;
    for (uint32_t k = 0; k < power; ++k)
        value *= i;
    // The power carries 7 * power bits: a surplus is shifted out with rounding, a shortage is
    // filled by a left shift. With bits 16, power 3 and i 64, 262144 goes right by 5 to 8192, an
    // eighth of the range.
    const int32_t shift = int32_t(7 * power) - int32_t(bits);
    if (shift > 0)
        return (value + (uint64_t{1} << (shift - 1))) >> shift;
    return value << -shift;
}

} // namespace

CLFOWaveform::CLFOWaveform(const CCRect& rect, uint16_t groupBits)
    : CControl(LfoWaveformId, rect, 0, 0, 0, nullptr, groupBits) {
    // At least 129 entries, however narrow the display, so that a full taper fits and the
    // divisions by N - 1 cannot meet 0.
    Capacity = static_cast<uint32_t>(std::max<int32_t>(rect.Width() - 1, int32_t(TaperPoints)));
    Points.assign(Capacity, CCFloatPoint{});
    Template.assign(Capacity, CCFloatPoint{});
    // Until the pedal's curve arrives a taper display shows the straight line; the shape stays
    // unset, so the first SetTaper still computes its table.
    ComputeTaperTable(0, TaperTable, 16);
}

CLFOWaveform::~CLFOWaveform() = default;

void CLFOWaveform::OnMoved() {
    PlotRect = {Frame.left, Frame.top, Frame.right - 1, Frame.bottom - 1};
}

CLFOWaveform::Geometry CLFOWaveform::GetGeometry() const {
    // Signed, and never narrower than nothing, so that a small plot cannot wrap around.
    Geometry g{};
    g.X0 = PlotRect.left + 2;
    g.W = std::max(PlotRect.right - PlotRect.left - 3, 0);
    g.YTop = PlotRect.top + 4;
    g.YBot = std::max(PlotRect.bottom - 4, g.YTop);
    g.H = g.YBot - g.YTop;
    g.Mid = g.YTop + g.H / 2;
    return g;
}

// A template x is a percentage of one period: with period 48 and x0 2, the point at 50 lands at 26
// in the first cycle and at 74 in the second.
void CLFOWaveform::RepeatTemplate(uint32_t count, uint32_t cycles, float period, int32_t x0) {
    // Every point lands inside the arrays, whatever the cycle count says.
    cycles = std::clamp<uint32_t>(cycles, 1, count ? Capacity / count : 1);
    uint32_t written = 0;
    for (uint32_t c = 0; c < cycles; ++c)
        for (uint32_t j = 0; j < count; ++j)
            Points[written++] = {Template[j].x * period / 100.0f + float(x0) + float(c) * period,
                                 Template[j].y};
    PointCount = written;
}

void CLFOWaveform::BuildWaveformPoints() {
    const Geometry g = GetGeometry();
    // The symmetry bounds the classic shape's loops: it is held to 0..100 first.
    const int32_t symmetry = std::clamp(Symmetry, 0, 100);
    const uint32_t n = Capacity;
    // Sine and classic are spread over the plot's width: point i at x0 + i * W / (N - 1).
    auto fittedX = [&](uint32_t i) { return float(g.X0) + float(i) * float(g.W) / float(n - 1); };
    const float yTop = float(g.YTop), yBot = float(g.YBot);
    switch (ShapeCode) {
    case LfoShapeRandom: {
        // Six fixed levels, two points each: the pair makes the flat stretch, and the next level
        // starts at the same x, which makes the jump vertical. Symmetry and CycleCount play no
        // part.
        const int32_t step = static_cast<int32_t>(g.W / 6.0);
        const int32_t half = g.H / 2;
        const int32_t levels[6] = {g.YTop,          g.Mid,    g.YBot - half / 2,
                                   g.YTop + half / 3, g.YBot - half / 3, g.Mid};
        for (int32_t k = 0; k < 6; ++k) {
            Points[2 * k] = {float(g.X0 + k * step), float(levels[k])};
            Points[2 * k + 1] = {float(g.X0 + (k + 1) * step), float(levels[k])};
        }
        PointCount = 12;
        return;
    }
    case LfoShapeSine: {
        const float amplitude = float(g.H / 2);
        const uint32_t cycles = std::max<uint32_t>(CycleCount, 1);
        for (uint32_t i = 0; i < n; ++i) {
            // The last point ends the last cycle, so every cycle is whole.
            const float a = float(i) * TwoPi * float(cycles) / float(n - 1);
            Points[i] = {fittedX(i), float(g.Mid) - std::sin(a) * amplitude + 0.5f};
        }
        PointCount = n;
        return;
    }
    case LfoShapeClassic: {
        // Each half of the points holds half a sine and then a flat rest, whatever CycleCount
        // says. With 200 points and symmetry 50, hump is 50 and span 100: phase 25 reaches the
        // top, and from phase 50 the line is flat. At symmetry 0 hump is 0 too, so nothing is
        // divided by a span of 0.
        const uint32_t half = n / 2;
        const uint32_t hump = uint32_t(symmetry) * n / 200;
        const float span = float(symmetry) * float(n) / 100.0f;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t phase = i < half ? i : i - half;
            float y = yBot;
            if (phase < hump)
                y = yBot - float(g.H) * std::sin(TwoPi * float(phase) / span) + 0.5f;
            Points[i] = {fittedX(i), y};
        }
        PointCount = n;
        return;
    }
    default:
        break;
    }
    uint32_t count = 0;
    auto add = [&](float xPercent, float y) { Template[count++] = {xPercent, y}; };
    switch (ShapeCode) {
    case LfoShapeTriangle:
        add(0, yBot), add(50, yTop), add(100, yBot);
        break;
    case LfoShapeSquare:
        // The extremes are flat lines of their own: the general form would still draw vertical
        // strokes at the edges of the cycle.
        if (symmetry == 0) {
            add(0, yBot), add(100, yBot);
        } else if (symmetry == 100) {
            add(0, yTop), add(100, yTop);
        } else {
            const float s = float(symmetry);
            add(0, yBot), add(0, yTop), add(s, yTop), add(s, yBot), add(100, yBot);
        }
        break;
    case LfoShapeSawUp:
        add(0, yBot), add(100, yTop), add(100, yBot);
        break;
    case LfoShapeSawDown:
        add(0, yBot), add(0, yTop), add(100, yBot);
        break;
    case LfoShapeTrapezoid: {
        // What rise and fall leave is split evenly between top and bottom. With 10 and 10, hold is
        // 40: the top runs from 10 to 50 percent, the bottom from 60 to 100.
        const int32_t hold = (100 - TrapezoidRise - TrapezoidFall) / 2;
        const float r = float(TrapezoidRise), h = float(hold), f = float(TrapezoidFall);
        add(0, yBot), add(r, yTop), add(r + h, yTop), add(r + h + f, yBot), add(100, yBot);
        break;
    }
    default:
        // No template for other codes: the points from before stay.
        return;
    }
    const uint32_t cycles = std::max<uint32_t>(CycleCount, 1);
    RepeatTemplate(count, cycles, float(g.W / int32_t(cycles)), g.X0);
}

void CLFOWaveform::BuildEnvelopePoints() {
    CycleCount = 1;
    const Geometry g = GetGeometry();
    // In 64 bits: the times come from the pedal and are not bounded here.
    const int64_t h = g.H;
    // The height is divided into 139 steps, 40 above the zero line and 99 below it. With h 139 the
    // attack peaks at YTop + 41, and a sustain of -20 lies 79 above YBot.
    const float zeroDb = float(g.YTop + 1 + int32_t(40 * h / 139));
    const float sustain = float(g.YBot - int64_t(Sustain + int64_t{99}) * h / 139);
    // A time of 1000 takes a quarter of the width. With 500 for all three, the attack ends at 12.5
    // percent, the decay, cut to whole percents, at 24.5, and the release starts at 88.
    const float attackEnd = float(double(Attack) * 25 / 1000.0);
    Template[0] = {0, float(g.YBot)};
    Template[1] = {attackEnd, zeroDb};
    Template[2] = {attackEnd + float(int64_t(Decay) * 25 / 1000), sustain};
    Template[3] = {float(100 - int64_t(Release) * 25 / 1000), sustain};
    Template[4] = {100, float(g.YBot)};
    RepeatTemplate(5, 1, float(g.W), g.X0);
}

void CLFOWaveform::BuildTaperPoints() {
    CycleCount = 1;
    const Geometry g = GetGeometry();
    for (uint32_t i = 0; i < TaperPoints; ++i)
        Points[i] = {float(g.X0) + float(i) * float(g.W) / 129.0f,
                     float(g.YBot) - float(TaperTable[i]) * float(g.H) / 65536.0f};
    PointCount = TaperPoints;
}

void CLFOWaveform::SetTaper(int16_t shape) {
    const int16_t s = std::clamp<int16_t>(shape, -9, 27);
    if (s == TaperShape)
        return;
    TaperShape = s;
    // 10 to 18 become index -1 to -9, and 19 to 27 become 1 to 9: shape 12 starts from the curve
    // of -3, shape 20 from that of 2.
    const int32_t index = s <= 9 ? s : s <= 18 ? 9 - s : s - 18;
    ComputeTaperTable(TaperExponents[index + 9], TaperTable, 16);
    // The fold below can work in place: entry 2 * j is never behind the entry being written, so it
    // still holds the plain curve when it is read.
    if (s < 10)
        return;
    // The S-curves: the curve in half the width and height, then its point reflection.
    for (uint32_t j = 0; j <= 64; ++j)
        TaperTable[j] = static_cast<uint16_t>(TaperTable[2 * j] >> 1);
    for (uint32_t j = 0; j <= 64; ++j)
        TaperTable[128 - j] = static_cast<uint16_t>(65535 - TaperTable[j]);
}

void CLFOWaveform::ComputeTaperTable(int32_t exponent, uint16_t* table, uint32_t bits) {
    if (!table)
        return;
    bits = std::clamp<uint32_t>(bits, 1, 16);
    const int32_t e = std::clamp(exponent, -MaxExponent, MaxExponent);
    const uint32_t a = static_cast<uint32_t>(std::abs(e));
    // Two exponent steps raise the power by one; an odd exponent averages the powers on either
    // side, so -3 mixes the square and the cube.
    const uint32_t m = a / 2 + 1;
    const uint64_t top = (uint64_t{1} << bits) - 1;
    for (uint64_t i = 1; i <= 128; ++i) {
        uint64_t p = ScaledPower(m, i, bits);
        if (a % 2)
            p = (p + ScaledPower(m + 1, i, bits) + 1) >> 1;
        // i = 128 gives 2^bits, one more than the top value.
        p = std::min(p, top);
        // A positive exponent turns the curve about its centre, here in value and below in index:
        // with 16 bits, entry 64 is 16384 for exponent -2 and 49151 for 2.
        if (e > 0)
            p = top - p;
        if (p == 0)
            p = 1;
        table[e > 0 ? 128 - i : i] = static_cast<uint16_t>(p);
    }
    // The ends are set last: the loop leaves one of them unwritten, and for a positive exponent it
    // has put a 1 into entry 0.
    table[0] = 0;
    table[128] = static_cast<uint16_t>(top);
}

void CLFOWaveform::DrawContent(CCDrawContext* context) {
    if (!context)
        return;
    context->SetClipRect(context->ClipRect);
    switch (Mode) {
    case LfoModeWaveform:
        BuildWaveformPoints();
        break;
    case LfoModeEnvelope:
        BuildEnvelopePoints();
        break;
    case LfoModeTaper:
        BuildTaperPoints();
        break;
    default:
        break;
    }
    context->SetPen(CurveColour, 2, 1);
    context->DrawCurve(Points.data(), static_cast<int32_t>(PointCount), 0);
    context->FrameRect(FrameColour, PlotRect);
    context->ResetPenAndClip();
}
