/*
 * Plots output level against input level for a compressor with three sections and a gate, with a
 * marker riding on the curve. Settings become records in 1/128 dB: a ratio, a knee and the knee's
 * quadratic. From these ComputeCurves takes one point per pixel column. Sections 1 and 2 are the
 * two ends between which SetControlPosition blends LiveRecord; section 0 is the curve used when
 * Controlled is off. Drawing goes through two pictures: the background with grid and labels,
 * painted once in the constructor, and the work picture with the curves, redone only when Dirty is
 * set. The marker is drawn straight onto the target.
 */
#include "editor/CompressorCurve.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "framework/CCBitmap.h"
#include "framework/CCDrawAdapter.h"
#include "framework/CCFont.h"
#include "framework/CCFontDesc.h"
#include "framework/CCPageManager.h"

namespace {

// The input axis runs from -84 dB to +24 dB, and so does the output axis.
constexpr int32_t LowestDb = -84;
constexpr int32_t HighestDb = 24;
constexpr float SpanDb = float(HighestDb - LowestDb);

CCFontDesc LabelFontDesc() {
    CCFontDesc desc;
    desc.FaceId = 1;
    desc.Weight = 1;
    desc.Size = 9;
    desc.Italic = false;
    desc.Unhinted = false;
    desc.Colour = CompressorCurve::GridColour;
    desc.WidthPercent = 100;
    desc.ExtraAdvancePercent = 0;
    return desc;
}

// The amount's fraction of 65535 as a ratio x128: 1.10:1 at 0 up to 29.99:1 at 65535.
uint16_t RatioOfFraction(uint32_t fraction) {
    // The square keeps the ratio low over the first part of the range: amount 50 is fraction
    // 32767, which gives 141 + 924 = 1065, or 8.32:1. The product needs 64 bits.
    const uint64_t square = uint64_t{fraction} * fraction;
    return static_cast<uint16_t>(141 + ((square * 3699) >> 32));
}

// Half the knee's width in 1/128 dB from the knee in 1/128 percent: knee * 0.3 dB, rounded.
int32_t KneeHalfWidth(int64_t knee128) {
    // A knee of 50 percent comes in as 6400 and gives 1920, which is 15 dB.
    return static_cast<int32_t>((knee128 * 3840 + 6400) / 12800);
}

// Half of what the straight line above the knee takes off at distance k, so that the quadratic
// meets that line at the knee's end. With k 1920 and ratio 1065 this is 845; at the end, 2 * k
// past the start, the quadratic gives 2 * 845 = 1690, and the line gives 1920 - 230 = 1690. The
// ratio must not be 0.
int32_t CompressorKneeNumerator(int32_t k, int32_t ratio) {
    return k - ((k * 128 / ratio) + k) / 2;
}

// a + (b - a) * position / 65536, rounded.
int32_t Interpolate(int32_t a, int32_t b, uint16_t position) {
    return a + static_cast<int32_t>(((int64_t{b} - a) * position + 32768) >> 16);
}

// Returned by reference for a section out of range, so it has to outlive the call.
const std::vector<CCFloatPoint> NoPoints;

} // namespace

CompressorCurve::CompressorCurve(const CCRect& rect)
    : CControl(CompressorCurveId, {rect.left, rect.top, rect.left, rect.top}, 0, 0, 0, nullptr,
               0) {
    LabelFont = std::make_unique<CCFont>(LabelFontDesc());
    CCReleaseBackground(Background);
    Background = CCCachedBitmap(CompressorCurveBackgroundId);
    // Without its background the display has no size: it then computes and draws nothing.
    if (Background && Background->Valid && Background->Width > 0 && Background->Height > 0 &&
        Background->Width <= 0xFFFF && Background->Height <= 0xFFFF) {
        const int32_t width = Background->Width, height = Background->Height;
        SetRect({rect.left, rect.top, rect.left + width, rect.top + height});
        BackgroundContext = std::make_unique<CCDrawContext>(uint16_t(width), uint16_t(height));
        WorkContext = std::make_unique<CCDrawContext>(uint16_t(width), uint16_t(height));
        // Measured from the picture's own corner, not from the page; PlotArea adds the frame's
        // position. The wider margins at the left and the bottom hold the labels.
        PlotRect = {24, 4, width - 5, height - 18};
        ComputePlotMapping(PlotRect);
        PointCapacity = static_cast<uint32_t>(width - 1);
    }
    Marker = CCCachedBitmap(CompressorCurveMarkerId);
    if (Marker) {
        MarkerOffsetX = -(Marker->Width / 2);
        MarkerOffsetY = -(Marker->Height / 2);
    }
    for (auto* curve : {&CompressorOnly[0], &CompressorOnly[1], &CompressorOnly[2], &GateOnly,
                        &Combined[0], &Combined[1], &Combined[2], &LiveCombined})
        curve->assign(PointCapacity, CCFloatPoint{});
    // Every record is worked out here, so that no ratio is ever 0.
    SetCompressorSection(0, 50, -20);
    SetCompressorSection(1, 0, -20);
    // Each of these calls also blends the live record from sections 1 and 2, so that record is
    // complete only after this last one.
    SetCompressorSection(2, 0, -20);
    SetExpanderSection(0, 50, -50);
    if (BackgroundContext) {
        // From here on the background picture is only copied, so grid and labels are painted into
        // it now. They need the plot mapping and the label font made above.
        BackgroundContext->DrawBitmap(Background, {0, 0}, {0, 0}, {0, 0});
        if (!PlotRect.IsEmpty()) {
            DrawGrid();
            DrawLabels();
        }
    }
    MarkerX = 0;
    MarkerY = 0;
    Controlled = 0;
    CompressorEnabled = 0;
    GateEnabled = 0;
    Dirty = 1;
}

CompressorCurve::~CompressorCurve() {
    MarkerCurve = nullptr;
    WorkContext.reset();
    BackgroundContext.reset();
    LabelFont.reset();
    CCReleaseBackground(Marker);
    Marker = nullptr;
}

// ---- Settings ----

void CompressorCurve::ComputeCompressorRatio(CompressorSection& section) {
    // An amount outside 0..100 would wrap the fraction: it is held to the range first.
    section.Amount = std::clamp<int16_t>(section.Amount, 0, 100);
    section.AmountFraction = static_cast<uint16_t>(section.Amount * 65535 / 100);
    section.Ratio = RatioOfFraction(section.AmountFraction);
    // The knee narrows as the amount grows: 100 at amount 0, 50 at 50 and 0 at 100. The sum under
    // the shift is mostly negative, and the shift rounds it down.
    section.Knee = static_cast<int16_t>(100 + ((32768 - 100 * int32_t{section.AmountFraction}) >> 16));
}

void CompressorCurve::ComputeExpanderRatio(CompressorSection& section) {
    ComputeCompressorRatio(section);
}

// The knee lies wholly above the threshold: it starts there, has its centre k higher and ends 2 *
// k higher. Amount 50 with threshold -20 gives k 1920, so the knee starts at -2560 (-20 dB), is
// centred at -640 (-5 dB) and ends at 1280 (10 dB).
CompressorRecord CompressorCurve::CompressorRecordOf(const CompressorSection& section) {
    const int32_t k = KneeHalfWidth(int64_t{section.Knee} * 128);
    const int32_t t = section.Threshold * 128;
    const int32_t r = std::max<int32_t>(section.Ratio, 1);
    return {r, t + k, t, t + 2 * k, CompressorKneeNumerator(k, r), 2 * k * k};
}

// The mirror of the compressor: the knee ends at the threshold and reaches 2 * k below it. Amount
// 50 with threshold -50 puts the centre at -65 dB and the start at -80 dB. The numerator is again
// half of what the straight line takes off at distance k, here (ratio - 1) * k.
CompressorRecord CompressorCurve::GateRecordOf(const CompressorSection& section) {
    const int32_t k = KneeHalfWidth(int64_t{section.Knee} * 128);
    const int32_t t = section.Threshold * 128;
    const int32_t r = std::max<int32_t>(section.Ratio, 1);
    return {r, t - k, t - 2 * k, t, ((((r * k) >> 7) + k) / 2) - k, 2 * k * k};
}

void CompressorCurve::SetCompressorSection(uint32_t section, int32_t amount, int32_t threshold) {
    if (section > 2)
        return;
    CompressorSection& s = Sections[section];
    s.Amount = static_cast<int16_t>(std::clamp(amount, 0, 100));
    s.Threshold = static_cast<int16_t>(std::clamp<int32_t>(threshold, INT16_MIN, INT16_MAX));
    ComputeCompressorRatio(s);
    Records[section] = CompressorRecordOf(s);
    // The live record is built from sections 1 and 2, so it must follow their change even while
    // the position stands still; force gets past the checks that would skip it. This also sets
    // Dirty.
    SetControlPosition(ControlPosition, true);
}

void CompressorCurve::SetCompressorAmount(uint32_t section, int32_t amount) {
    if (section > 2)
        return;
    SetCompressorSection(section, amount, Sections[section].Threshold);
    Dirty = 1;
}

void CompressorCurve::SetCompressorThreshold(uint32_t section, int32_t threshold) {
    if (section > 2)
        return;
    SetCompressorSection(section, Sections[section].Amount, threshold);
    Dirty = 1;
}

void CompressorCurve::SetExpanderSection(uint32_t section, int32_t amount, int32_t threshold) {
    if (section != 0)
        return;
    GateSection.Amount = static_cast<int16_t>(std::clamp(amount, 0, 100));
    GateSection.Threshold = static_cast<int16_t>(std::clamp<int32_t>(threshold, INT16_MIN, INT16_MAX));
    ComputeExpanderRatio(GateSection);
    GateRecord = GateRecordOf(GateSection);
}

// Without force, moves smaller than LiveThreshold are dropped. They are measured from the last
// position taken, not the last one offered, so a slow drift still gets through once it has added
// up.
void CompressorCurve::SetControlPosition(uint16_t position, bool force) {
    if (!force && (!CompressorEnabled || !Controlled ||
                   std::abs(int32_t{position} - int32_t{ControlPosition}) < LiveThreshold))
        return;
    ControlPosition = position;
    const CompressorSection &low = Sections[1], &high = Sections[2];
    // The fraction is blended and then turned into a ratio, so the live curve follows the same
    // square law as a set amount. Between amounts 0 and 100, position 32768 gives 1065 (8.32:1);
    // blending the ratios themselves would give about 15.5:1.
    const int32_t fraction = Interpolate(low.AmountFraction, high.AmountFraction, position);
    const int32_t ratio = RatioOfFraction(static_cast<uint32_t>(fraction));
    const int32_t knee128 = Interpolate(low.Knee * 128, high.Knee * 128, position);
    const int32_t k = KneeHalfWidth(knee128);
    const int32_t centre = Interpolate(Records[1].Centre, Records[2].Centre, position);
    LiveRecord = {ratio, centre, centre - k, centre + k, CompressorKneeNumerator(k, ratio),
                  2 * k * k};
    Dirty = 1;
}

// ---- Curve arithmetic ----

int32_t CompressorCurve::CompressorReduction(const CompressorRecord& r, int32_t level) {
    // Level and result are in 1/128 dB, and the result is what to take off. With amount 50 and
    // threshold -20, an input of 0 dB lies in the knee: d is 2560 and the result 751, about 5.9
    // dB. At 20 dB the line applies: 3200 over the centre, less 384, is 2816, or 22 dB.
    if (level <= r.KneeStart)
        return 0;
    if (level <= r.KneeEnd && r.KneeDenominator != 0) {
        const int64_t d = int64_t{level} - r.KneeStart;
        return static_cast<int32_t>(d * d * r.KneeNumerator / r.KneeDenominator);
    }
    // A knee of no width has a denominator of 0; its start, centre and end coincide, so the
    // straight line alone serves.
    const int64_t over = int64_t{level} - r.Centre;
    return static_cast<int32_t>(over - over * 128 / std::max(r.Ratio, 1));
}

// Works downwards from the knee's end, where the reduction is 0. Below the knee each dB under the
// centre costs ratio - 1 dB more, so the output falls ratio times as fast as the input.
int32_t CompressorCurve::GateReduction(const CompressorRecord& r, int32_t level) {
    if (level >= r.KneeEnd)
        return 0;
    if (level >= r.KneeStart && r.KneeDenominator != 0) {
        const int64_t d = int64_t{r.KneeEnd} - level;
        return static_cast<int32_t>(d * d * r.KneeNumerator / r.KneeDenominator);
    }
    const int64_t under = int64_t{r.Centre} - level;
    return static_cast<int32_t>(((r.Ratio * under) >> 7) - under);
}

// The offsets put the lowest level on the plot's left edge and the highest on its top; YScale is
// negative because y grows downwards. A plot 216 wide has 2 pixels per dB, so 0 dB lies 168 from
// the left edge.
void CompressorCurve::ComputePlotMapping(const CCRect& plot) {
    XScale = float(plot.right - plot.left) / SpanDb;
    YScale = -float(plot.bottom - plot.top) / SpanDb;
    XOffset = float(plot.left) - float(LowestDb) * XScale;
    YOffset = float(plot.top) - float(HighestDb) * YScale;
}

int32_t CompressorCurve::RoundedX(int32_t db) const {
    return static_cast<int32_t>(LevelToX(float(db)) + 0.5f);
}

int32_t CompressorCurve::RoundedY(int32_t db) const {
    return static_cast<int32_t>(LevelToY(float(db)) + 0.5f);
}

void CompressorCurve::ComputeCurves() {
    const int32_t width = std::max(PlotRect.right - PlotRect.left, 0);
    PointCount = std::min(static_cast<uint32_t>(width), PointCapacity);
    const uint32_t n = PointCount;
    if (n == 0)
        return;
    // One point per pixel column, starting at -84 dB; the last point lies one step short of +24
    // dB.
    const float step = SpanDb / float(n);
    float v = float(LowestDb);
    for (uint32_t i = 0; i < n; ++i, v += step) {
        const int32_t level = static_cast<int32_t>(v * 128);
        const float x = LevelToX(v);
        // In dB as floats: an integer division would plot whole-dB steps.
        const float gate = GateEnabled ? float(GateReduction(GateRecord, level)) / 128.0f : 0.0f;
        for (uint32_t k = 0; k < 3; ++k) {
            // A module that is off takes nothing away, so with both off the curves are the
            // straight diagonal. Both reductions are worked out from the input level and then
            // added.
            const float c = CompressorEnabled
                                ? float(CompressorReduction(Records[k], level)) / 128.0f
                                : 0.0f;
            CompressorOnly[k][i] = {x, LevelToY(v - c)};
            Combined[k][i] = {x, LevelToY(v - (c + gate))};
        }
        GateOnly[i] = {x, LevelToY(v - gate)};
        if (Controlled) {
            const float c = CompressorEnabled
                                ? float(CompressorReduction(LiveRecord, level)) / 128.0f
                                : 0.0f;
            LiveCombined[i] = {x, LevelToY(v - (c + gate))};
        }
    }
}

// ---- Drawing ----

void CompressorCurve::DrawGrid() {
    CCDrawContext& context = *BackgroundContext;
    context.SetClipRect(context.ClipRect);
    context.SetPen(GridColour, 1, 1);
    // Eight lines each way, from -72 to 12; the frame drawn afterwards stands for the two ends of
    // the axes.
    for (int32_t v = -72; v < HighestDb; v += 12) {
        const int32_t x = RoundedX(v), y = RoundedY(v);
        context.MoveTo({x, RoundedY(LowestDb)});
        context.LineTo({x, RoundedY(HighestDb)});
        context.MoveTo({RoundedX(LowestDb), y});
        context.LineTo({RoundedX(HighestDb), y});
    }
    context.FrameRect(GridColour, PlotRect);
    context.ResetPenAndClip();
}

void CompressorCurve::DrawLabels() {
    CCDrawContext& context = *BackgroundContext;
    const int32_t bottom = RoundedY(LowestDb), left = RoundedX(LowestDb);
    for (int32_t v = -72; v < HighestDb; v += 12) {
        char text[16];
        std::snprintf(text, sizeof text, "%i", v);
        const int32_t w = LabelFont->MeasureWidth(text);
        const int32_t x = RoundedX(v), y = RoundedY(v);
        context.DrawString(LabelFont.get(), text, {x - w / 2, bottom + 1, x - w / 2 + w, bottom + 15},
                           TextAlignCentre);
        context.DrawString(LabelFont.get(), text, {left - w - 4, y - 7, left - 4, y + 7},
                           TextAlignCentre);
    }
}

void CompressorCurve::DrawCurves() {
    CCDrawContext& context = *WorkContext;
    const int32_t n = static_cast<int32_t>(PointCount);
    auto stroke = [&](const std::vector<CCFloatPoint>& points, const CCColour& colour,
                      uint8_t width) {
        context.SetPen(colour, width, 1);
        context.DrawCurve(points.data(), n, CurveTension);
    };
    // The two modules' own curves come first, under the combined curve.
    if (CompressorEnabled && GateEnabled) {
        if (Controlled) {
            stroke(CompressorOnly[1], ScaleLightness(CompressorColour, 0.8f), 1);
            stroke(CompressorOnly[2], ScaleLightness(CompressorColour, 1.1f), 1);
        } else {
            stroke(CompressorOnly[0], CompressorColour, 1);
        }
        stroke(GateOnly, GateColour, 1);
    }
    // Sections 1 and 2 are drawn thin, one darker and one lighter, with the live curve thick over
    // them. MarkerCurve is set to whichever curve is drawn thick, so the marker rides on that one.
    if (Controlled && CompressorEnabled) {
        stroke(Combined[1], ScaleLightness(CombinedColour, 0.8f), 1);
        stroke(Combined[2], ScaleLightness(CombinedColour, 1.1f), 1);
        stroke(LiveCombined, CombinedColour, 3);
        MarkerCurve = &LiveCombined;
    } else {
        stroke(Combined[0], CombinedColour, 3);
        MarkerCurve = &Combined[0];
    }
}

bool CompressorCurve::MarkerTopLeft(CCPoint& at) const {
    // No marker before the first level, nor on a plot without points.
    if (MarkerX == 0 || MarkerY == 0 || !Marker || !MarkerCurve || PointCount == 0 ||
        MarkerCurve->size() < PointCount)
        return false;
    const int32_t last = static_cast<int32_t>(PointCount) - 1;
    // Points lie one per pixel, so the distance from the plot's left edge is the index: MarkerX
    // 124 with the edge at 24 reads point 100. The height comes from the curve; MarkerY only tells
    // whether there is a level at all.
    const int32_t index = std::clamp(MarkerX - PlotRect.left, 0, last);
    const int32_t y = static_cast<int32_t>((*MarkerCurve)[static_cast<size_t>(index)].y + 0.5f);
    at = {Frame.left + MarkerX + MarkerOffsetX, Frame.top + y + MarkerOffsetY};
    return true;
}

CCRect CompressorCurve::PlotArea() const {
    return {Frame.left + PlotRect.left, Frame.top + PlotRect.top, Frame.left + PlotRect.right,
            Frame.top + PlotRect.bottom};
}

CCRect CompressorCurve::MarkerRect() const {
    CCPoint at;
    if (!MarkerTopLeft(at))
        return {};
    return RectIntersect({at.x, at.y, at.x + Marker->Width, at.y + Marker->Height}, PlotArea());
}

void CompressorCurve::DrawMarker(CCDrawContext* context) {
    // Kept even when it is empty, so that InvalidateMarker knows what the last draw left on the
    // page.
    DrawnMarker = MarkerRect();
    CCPoint at;
    if (!MarkerTopLeft(at))
        return;
    context->PushClip();
    context->IntersectClip(PlotArea());
    context->DrawBitmap(Marker, at, {0, 0}, {0, 0});
    context->PopClip();
}

void CompressorCurve::InvalidateMarker() {
    CCPageManager* manager = GetManager();
    if (!manager || !manager->WindowReady)
        return;
    // The redraw has to cover both the new place and the one last drawn, or the old marker would
    // stay visible. With no marker now, the old place alone is redrawn.
    CCRect area = MarkerRect();
    if (area.IsEmpty())
        area = DrawnMarker;
    else if (!DrawnMarker.IsEmpty())
        RectUnion(area, DrawnMarker);
    if (!area.IsEmpty())
        manager->RedrawRect(area.left, area.top, area.right, area.bottom, nullptr);
}

void CompressorCurve::DrawContent(CCDrawContext* context) {
    if (!context)
        return;
    // A moved marker alone leaves Dirty unset: the finished curves are copied again and nothing is
    // recomputed.
    if (Dirty && WorkContext && BackgroundContext) {
        const CCRect whole = WorkContext->ClipRect;
        WorkContext->CopyFromContext(BackgroundContext.get(), {0, 0}, {0, 0},
                                     {WorkContext->Width, WorkContext->Height});
        // Curves can leave the axes, as when the gate pushes the output below -84 dB; the clip
        // keeps them off the labels. The whole rectangle is put back afterwards, since the next
        // redraw starts from it.
        WorkContext->ClipRect = RectIntersect(whole, PlotRect);
        WorkContext->SetClipRect(WorkContext->ClipRect);
        ComputeCurves();
        if (PointCount > 0)
            DrawCurves();
        WorkContext->ResetPenAndClip();
        WorkContext->ClipRect = whole;
    }
    Dirty = 0;
    if (WorkContext)
        context->CopyFromContext(WorkContext.get(), {0, 0}, {Frame.left, Frame.top},
                                 {WorkContext->Width, WorkContext->Height});
    DrawMarker(context);
}

const std::vector<CCFloatPoint>& CompressorCurve::CombinedCurve(uint32_t section) const {
    return section < 3 ? Combined[section] : NoPoints;
}

const std::vector<CCFloatPoint>& CompressorCurve::CompressorOnlyCurve(uint32_t section) const {
    return section < 3 ? CompressorOnly[section] : NoPoints;
}

// ---- Colour shading ----

CompressorHsl CompressorCurve::RgbToHsl(const CCColour& colour) {
    const float r = colour.R / 255.0f, g = colour.G / 255.0f, b = colour.B / 255.0f;
    const float high = std::max({r, g, b}), low = std::min({r, g, b});
    CompressorHsl hsl;
    hsl.L = (high + low) / 2;
    // A grey has no hue, and the divisions by d below would be by 0.
    if (high == low)
        return hsl;
    const float d = high - low;
    hsl.S = hsl.L < 0.5f ? d / (high + low) : d / (2 - high - low);
    // The strongest channel picks the third of the colour circle, and the other two give the place
    // within it. A red leaning to blue comes out negative and is brought round by adding 1.
    float h = high == r ? (g - b) / d : high == g ? 2 + (b - r) / d : 4 + (r - g) / d;
    h /= 6;
    if (h < 0)
        h += 1;
    hsl.H = h;
    return hsl;
}

// The callers shift the hue by a third for red and blue, so t can leave 0..1 by less than one turn
// and is wrapped once. A channel then climbs from p to q, holds q, falls back and rests at p.
float CompressorCurve::HueToChannel(float p, float q, float t) {
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.0f / 6)
        return p + (q - p) * 6 * t;
    if (t < 0.5f)
        return q;
    if (t < 2.0f / 3)
        return p + (q - p) * (2.0f / 3 - t) * 6;
    return p;
}

CCColour CompressorCurve::HslToRgb(const CompressorHsl& hsl) {
    // Cut down to a whole number, not rounded. The result is opaque whatever alpha the source
    // colour had.
    auto channel = [](float value) {
        return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255);
    };
    if (hsl.S == 0)
        return {channel(hsl.L), channel(hsl.L), channel(hsl.L), 255};
    const float q = hsl.L < 0.5f ? hsl.L * (1 + hsl.S) : hsl.L + hsl.S - hsl.L * hsl.S;
    const float p = 2 * hsl.L - q;
    return {channel(HueToChannel(p, q, hsl.H + 1.0f / 3)), channel(HueToChannel(p, q, hsl.H)),
            channel(HueToChannel(p, q, hsl.H - 1.0f / 3)), 255};
}

CCColour CompressorCurve::ScaleLightness(const CCColour& colour, float factor) {
    CompressorHsl hsl = RgbToHsl(colour);
    // Hue and saturation stay as they are: a lightness of 0.5 becomes 0.4 with factor 0.8 and 0.55
    // with 1.1.
    hsl.L = std::clamp(hsl.L * factor, 0.0f, 1.0f);
    return HslToRgb(hsl);
}
