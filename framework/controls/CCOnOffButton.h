#pragma once

#include <cstdint>

#include "framework/CCColour.h"
#include "framework/controls/CControl.h"

class CCImageStrip;

// How an on/off button answers a press. A momentary button is 1 while held; a toggle flips at
// a release inside; a trigger reports one change to 1 at a release inside and falls back to 0
// silently; a set-only button goes on and stays on; a hover trigger is a trigger that shows its
// "on" frame while the pointer is over it.
enum class ButtonMode : int32_t {
    Momentary = 0,
    Toggle = 1,
    Trigger = 2,
    SetOnly = 3,
    HoverTrigger = 4,
};

// A clickable image-strip button that answers presses by its mode.
class CCOnOffButton : public CControl {
public:
    static constexpr uint32_t ButtonCursor = 300;

    uint8_t Pressed = 0;
    uint8_t Hovering = 0;
    CCImageStrip* Strip = nullptr;
    CCImageStrip* SecondStrip = nullptr;
    CCColour OffColour;
    CCColour OnColour;
    ButtonMode Mode = ButtonMode::Momentary;

    CCOnOffButton();
    CCOnOffButton(uint32_t id, const CCPoint& topLeft, uint32_t stripId, uint16_t frameCount,
                  ButtonMode mode, int32_t value, bool bitmapFlag, CCPageObject* listener,
                  uint16_t groupBits);
    CCOnOffButton(uint32_t id, const CCRect& rect, uint32_t stripId, ButtonMode mode, int32_t value,
                  bool bitmapFlag, CCPageObject* listener, uint16_t groupBits);
    CCOnOffButton(uint32_t id, const CCPoint& topLeft, uint32_t stripId, uint32_t secondStripId,
                  uint16_t frameCount, ButtonMode mode, int32_t value, const CCColour& offColour,
                  const CCColour& onColour, const CCColour& hoverColour, bool bitmapFlag,
                  CCPageObject* listener, uint16_t groupBits);
    ~CCOnOffButton() override;

    void OnEnabledChanged(bool enabled) override;
    uint32_t GetCursor(const CCPoint& point) override;
    bool HandleMessage(CCMsg* message) override;
    bool HandleMouse(CCMouseMsg* message) override;
    void DrawContent(CCDrawContext* context) override;

    // The frame of a strip of the given frame count for the current mode, press and value.
    uint16_t FrameFor(uint16_t frameCount) const;

protected:
    void RedrawIfStrip();
    void DrawStripFrame(CCDrawContext* context, CCImageStrip* strip, uint16_t frame);
};

// The same button drawn as a plain pair of frames: 0 while the value is 0, 1 otherwise.
class CSimpleButton : public CCOnOffButton {
public:
    CSimpleButton(uint32_t id, const CCPoint& topLeft, uint32_t stripId, uint16_t frameCount,
                  ButtonMode mode, int32_t value, bool bitmapFlag, CCPageObject* listener,
                  uint16_t groupBits);
    CSimpleButton(uint32_t id, const CCRect& rect, uint32_t stripId, ButtonMode mode, int32_t value,
                  bool bitmapFlag, CCPageObject* listener, uint16_t groupBits);
    ~CSimpleButton() override;

    void DrawContent(CCDrawContext* context) override;
};
