#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/CCColour.h"
#include "framework/CCDrawContext.h"
#include "framework/controls/CControl.h"
#include "model/EditorIds.h"
#include "resources/SkinIds.h"

class CCBitmap;
class CCFont;

// The display's own id: above the parameter range, so it edits nothing.
constexpr uint32_t CompressorCurveId = DisplayOnlyId;
constexpr uint32_t CompressorCurveBackgroundId =
    resources::ToId(resources::BitmapId::CompressorCurveBackground);
constexpr uint32_t CompressorCurveMarkerId = resources::ToId(resources::BitmapId::CompressorMarker);

// One set of compressor or gate settings and what follows from its amount.
struct CompressorSection {
    int16_t Amount = 0;          // percent, 0..100
    uint16_t AmountFraction = 0; // Amount * 65535 / 100
    int16_t Threshold = 0;       // dB
    uint16_t Ratio = 141;        // x128
    int16_t Knee = 100;          // percent
};

// The curve arithmetic of a section, in 1/128 dB (the ratio x128).
struct CompressorRecord {
    int32_t Ratio = 141;
    int32_t Centre = 0;           // M
    int32_t KneeStart = 0;        // S
    int32_t KneeEnd = 0;          // N
    int32_t KneeNumerator = 0;    // Q
    int32_t KneeDenominator = 0;  // V, 0 for a hard knee
    constexpr bool operator==(const CompressorRecord&) const = default;
};

struct CompressorHsl {
    float H = 0;
    float S = 0;
    float L = 0;
};

// Plots output against input level, both in dB, for the compressor combined with the gate (a
// downward expander), with a marker that follows the live input level along the curve. While
// the compressor is steered by a control source it shows the curves at both ends of the range
// and a live curve between them. The grid and labels are drawn once into a background context;
// the curves are worked out in fixed point and only after something changed. The main page
// writes the flags and the marker position directly and reads the level-to-pixel mapping.
class CompressorCurve : public CControl {
public:
    static constexpr CCColour GridColour{109, 105, 89, 255};
    static constexpr CCColour CompressorColour{207, 122, 0, 255};
    static constexpr CCColour GateColour{73, 95, 93, 255};
    static constexpr CCColour CombinedColour{255, 250, 208, 255};
    static constexpr float CurveTension = 0.3f;
    // A live position has to move this far (of 65536) before the live curve is worked out again.
    static constexpr int32_t LiveThreshold = 512;

    // Only the rectangle's top-left counts: the size is the background bitmap's.
    explicit CompressorCurve(const CCRect& rect);
    ~CompressorCurve() override;

    // Section 0 is the compressor's own setting, 1 and 2 its settings at the low and the high
    // end of its control source's range. Another section number changes nothing.
    void SetCompressorSection(uint32_t section, int32_t amount, int32_t threshold);
    void SetCompressorAmount(uint32_t section, int32_t amount);
    void SetCompressorThreshold(uint32_t section, int32_t threshold);
    // The gate has one section, 0; another number changes nothing.
    void SetExpanderSection(uint32_t section, int32_t amount, int32_t threshold);
    void SetControlPosition(uint16_t position, bool force);

    void DrawContent(CCDrawContext* context) override;
    // Where the marker is drawn for the present level, in the page's coordinates; empty when
    // there is none.
    CCRect MarkerRect() const;
    // Draws again only what a move of the marker changes: where it was and where it is now.
    void InvalidateMarker();

    // The arithmetic, open for the tests.
    static void ComputeCompressorRatio(CompressorSection& section);
    static void ComputeExpanderRatio(CompressorSection& section);
    static CompressorRecord CompressorRecordOf(const CompressorSection& section);
    static CompressorRecord GateRecordOf(const CompressorSection& section);
    // Gain reductions in 1/128 dB at an input level in 1/128 dB.
    static int32_t CompressorReduction(const CompressorRecord& record, int32_t level);
    static int32_t GateReduction(const CompressorRecord& record, int32_t level);
    static CompressorHsl RgbToHsl(const CCColour& colour);
    static CCColour HslToRgb(const CompressorHsl& hsl);
    static float HueToChannel(float p, float q, float t);
    static CCColour ScaleLightness(const CCColour& colour, float factor);

    // The pixel position of a level pair in the control's coordinates.
    float LevelToX(float db) const { return XOffset + XScale * db; }
    float LevelToY(float db) const { return YOffset + YScale * db; }
    // The points of the curves, after a draw that found the display dirty.
    const std::vector<CCFloatPoint>& CombinedCurve(uint32_t section) const;
    const std::vector<CCFloatPoint>& LiveCurve() const { return LiveCombined; }
    const std::vector<CCFloatPoint>& CompressorOnlyCurve(uint32_t section) const;
    const std::vector<CCFloatPoint>& GateOnlyCurve() const { return GateOnly; }
    const CCDrawContext* GetBackgroundContext() const { return BackgroundContext.get(); }

    CCRect PlotRect;
    int32_t MarkerX = 0;
    int32_t MarkerY = 0;
    int32_t MarkerOffsetX = 0;
    int32_t MarkerOffsetY = 0;
    uint32_t PointCapacity = 0;
    uint32_t PointCount = 0;
    std::unique_ptr<CCDrawContext> BackgroundContext;
    std::unique_ptr<CCDrawContext> WorkContext;
    CCBitmap* Marker = nullptr;
    std::unique_ptr<CCFont> LabelFont;
    CompressorSection Sections[3];
    CompressorSection GateSection;
    CompressorRecord Records[3];
    CompressorRecord GateRecord;
    CompressorRecord LiveRecord;
    // The combined curve that the marker follows; null until one is drawn.
    const std::vector<CCFloatPoint>* MarkerCurve = nullptr;
    float XScale = 0;
    float YScale = 0;
    float XOffset = 0;
    float YOffset = 0;
    uint8_t Controlled = 0;
    uint8_t CompressorEnabled = 0;
    uint8_t GateEnabled = 0;
    uint8_t Dirty = 1;
    uint16_t ControlPosition = 0;
    // Where the last draw put the marker; empty when it drew none.
    CCRect DrawnMarker;

private:
    void ComputePlotMapping(const CCRect& plot);
    bool MarkerTopLeft(CCPoint& at) const;
    CCRect PlotArea() const;
    void DrawGrid();
    void DrawLabels();
    void ComputeCurves();
    void DrawCurves();
    void DrawMarker(CCDrawContext* context);
    int32_t RoundedX(int32_t db) const;
    int32_t RoundedY(int32_t db) const;

    std::vector<CCFloatPoint> CompressorOnly[3];
    std::vector<CCFloatPoint> GateOnly;
    std::vector<CCFloatPoint> Combined[3];
    std::vector<CCFloatPoint> LiveCombined;
};
