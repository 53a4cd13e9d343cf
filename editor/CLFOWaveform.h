#pragma once

#include <cstdint>
#include <vector>

#include "framework/CCDrawContext.h"
#include "framework/controls/CControl.h"
#include "model/EditorIds.h"

// The display's own id: above the parameter range, so it edits nothing.
constexpr uint32_t LfoWaveformId = DisplayOnlyId;

// What a waveform display shows; the creator sets it before adding the display to a parent.
enum LfoWaveformMode : int32_t {
    LfoModeNone = -1, // draws only the frame
    LfoModeWaveform = 0,
    LfoModeEnvelope = 1,
    LfoModeTaper = 2,
};

// The LFO shape codes.
enum LfoShape : int32_t {
    LfoShapeRandom = 0,
    LfoShapeSine = 1,
    LfoShapeTriangle = 2,
    LfoShapeSquare = 3,
    LfoShapeSawUp = 4,
    LfoShapeSawDown = 5,
    LfoShapeTrapezoid = 6,
    LfoShapeClassic = 7,
};

constexpr uint32_t TaperPoints = 129;

// A display-only control that draws one curve from a few settings: the wave of one LFO section,
// an attack-decay-sustain-release envelope, or a response curve of 129 points (the volume and
// expression-pedal tapers). The page writes the fields and invalidates the display; the points
// are rebuilt on every draw, into arrays made once, so drawing allocates nothing.
class CLFOWaveform : public CControl {
public:
    CLFOWaveform(const CCRect& rect, uint16_t groupBits);
    ~CLFOWaveform() override;

    void OnMoved() override;
    void DrawContent(CCDrawContext* context) override;

    // Computes the taper table for a curve shape of the curve menu (-9..27, clamped); the same
    // shape twice computes nothing.
    void SetTaper(int16_t shape);
    // The table of x to a power for an exponent (-14..14, clamped): slow start for e <= 0, fast
    // start for e > 0. Entries of bits bits (1..16); table[0] is 0 and table[128] the top.
    static void ComputeTaperTable(int32_t exponent, uint16_t* table, uint32_t bits);

    void BuildWaveformPoints();
    void BuildEnvelopePoints();
    void BuildTaperPoints();

    int32_t Mode = LfoModeNone;
    std::vector<CCFloatPoint> Points;
    std::vector<CCFloatPoint> Template;
    CCRect PlotRect;
    uint32_t Capacity = TaperPoints;
    uint32_t PointCount = 0;
    uint32_t CycleCount = 2;
    int32_t ShapeCode = LfoShapeRandom;
    int32_t TrapezoidRise = 10;
    int32_t TrapezoidFall = 10;
    int32_t Symmetry = 50;
    int32_t Attack = 500;
    int32_t Decay = 500;
    int32_t Sustain = -20;
    int32_t Release = 500;
    int16_t TaperShape = -1000;
    uint16_t TaperTable[TaperPoints] = {};

private:
    struct Geometry {
        int32_t X0, W, YTop, YBot, H, Mid;
    };
    Geometry GetGeometry() const;
    // Repeats the first count template points over periods of width period, from x0.
    void RepeatTemplate(uint32_t count, uint32_t cycles, float period, int32_t x0);
};
