#pragma once

#include <cstdint>

#include "framework/controls/CControl.h"

class CCImageStrip;

// A switch of several positions shown by the strip frame of its value: a click picks the
// position under the pointer, a drag steps one position per 25 pixels, the wheel steps too.
class CCSwitch : public CControl {
public:
    static constexpr int32_t DragStep = 24;

    int32_t Vertical = 0;
    CCImageStrip* Strip = nullptr;
    uint16_t FrameWidth = 0;
    uint8_t PositionCount = 1;
    CCPoint DragAnchor;
    uint8_t CursorHidden = 0;

    // A position count of 0 counts as 1.
    CCSwitch(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t value,
             uint16_t frameWidth, uint32_t stripId, bool vertical, uint8_t positionCount,
             CCPageObject* listener, uint16_t groupBits);
    ~CCSwitch() override;

    int32_t PositionFromPoint(const CCPoint& point) const;
    // Lets go of the mouse and shows the cursor again over the current position.
    void EndDrag();
    CCPoint PointForPosition(int32_t position) const;

    void OnEnabledChanged(bool enabled) override;
    uint32_t GetCursor(const CCPoint& point) override;
    bool HandleMessage(CCMsg* message) override;
    bool HandleMouse(CCMouseMsg* message) override;
    void DrawContent(CCDrawContext* context) override;
};
