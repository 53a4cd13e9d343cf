#pragma once

#include <cstdint>

#include "framework/controls/CControl.h"

class CCImageStrip;
class CCMouseMsg;

// The knob drag modes: one process-wide setting that every knob reads at each event.
constexpr int32_t KnobDragCircular = 0;
constexpr int32_t KnobDragVertical = 1;
constexpr int32_t KnobDragHorizontal = 2;

// The knob cursors.
constexpr uint32_t CCCURSOR_KNOB_VERTICAL = 302;
constexpr uint32_t CCCURSOR_KNOB_CIRCULAR = 303;
constexpr uint32_t CCCURSOR_KNOB_HORIZONTAL = 304;

// Horizontal mode steps once the pointer is this far to either side of the press.
constexpr int32_t KnobHorizontalThreshold = 4;
// In vertical mode a sideways move beyond this many pixels steps by one.
constexpr int32_t KnobSidewaysThreshold = 6;

// The knob: one frame of an image strip chosen from the value, turned with the mouse in the
// process-wide drag mode (circular: the pointer's angle over a 0.1 to 0.9 turn arc; vertical:
// an endless drag over the whole range per 100 pixels; horizontal: one step per move beyond the
// threshold) and by the wheel in every mode.
class CCPotControl : public CControl {
public:
    int32_t XOffset = 0;
    CCImageStrip* Strip = nullptr;
    uint16_t CurrentFrame = 0;
    CCPoint DragAnchor;
    float LastAngle = 0.0f;
    // 0 when the last circular move increased the angle, 1 when it decreased it or kept it.
    int32_t Direction = 0;
    // 0 free, 1 held at the maximum end, 2 held at the minimum end.
    int32_t PinState = 0;
    uint16_t FirstFrameSkip = 0;
    uint16_t LastFrameSkip = 0;
    uint16_t UsableFrameCount = 0;
    float ArcStart = 0.1f;
    float ArcEnd = 0.9f;
    // The single-precision 1 / (0.9f - 0.1f).
    float ArcScale = 1.2500001f;
    float LastTurn = 0.0f;

    CCPotControl(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 int32_t min, int32_t max, uint32_t stripId, int32_t value, bool bitmapFlag,
                 CCPageObject* listener, uint16_t groupBits, int32_t xOffset);
    // A strip whose first and last frames stand for no value.
    CCPotControl(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 int32_t min, int32_t max, uint32_t stripId, CCPageObject* listener,
                 uint16_t firstFrameSkip, uint16_t lastFrameSkip, uint16_t groupBits,
                 int32_t xOffset);
    CCPotControl();
    ~CCPotControl() override;

    void OnMoved() override;
    void OnEnabledChanged(bool enabled) override;
    uint32_t GetCursor(const CCPoint& point) override;
    bool HandleMessage(CCMsg* message) override;
    bool HandleMouse(CCMouseMsg* message) override;
    void DrawContent(CCDrawContext* context) override;
    void CentreValueText(uint8_t count) override;

    // The mapped angle of a window point: 0 at 0.1 turn (lower left), 1 at 0.9 turn (lower
    // right), outside 0..1 in the gap at the bottom. Also stores the raw turn in LastTurn.
    virtual float AngleFromPoint(int32_t x, int32_t y);

    // The strip frame that the current value shows.
    uint16_t FrameForValue() const;

    // The process-wide drag mode, KnobDragHorizontal until the preference is applied.
    static void SetDragMode(int32_t mode);
    static int32_t GetDragMode();

protected:
    // Whether the point lies so near the centre that it has no angle.
    bool IsAtCentre(int32_t x, int32_t y) const;
    // A press inside: takes the capture and starts the drag of the current mode.
    void BeginDrag(const CCMouseMsg* message);
    // Ends a drag: lets go of the capture and shows the cursor where the drag began. Nothing
    // when no drag runs.
    void EndDrag();
    // One move of a circular drag: the direction and pin steps; true and the angle to apply
    // when the knob follows the pointer.
    bool CircularStep(int32_t x, int32_t y, float* angle);
    // The value of a mapped angle, rounded as a control outside float mode rounds.
    int32_t ValueFromAngle(float angle);
    // A step of an endless drag: the cursor goes back on the anchor, then the value moves.
    void ApplyDragStep(int32_t step);
    // Shows the cursor at the anchor when this knob's drag hid it.
    void ShowHiddenCursor();

    // Set while this knob's endless drag hides the cursor.
    uint8_t CursorHidden = 0;

private:
    void TakeStrip(uint32_t stripId, int32_t frameWidth, bool bitmapFlag);
};
