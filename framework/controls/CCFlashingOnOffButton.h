#pragma once

#include <cstdint>

#include "framework/controls/CCOnOffButton.h"
#include "framework/controls/CControl.h"

class CCImageStrip;

// The press rules of the on/off buttons for a button that draws itself (a hover trigger is a
// trigger here). Every press and release redraws; true for a press inside and for a release that
// ends a press.
bool HandlePressByMode(CControl& button, uint8_t& pressed, ButtonMode mode, CCMouseMsg* message);

// An on/off button whose "on" frame alternates between two frames as its owner advances the
// flash phase.
class CCFlashingOnOffButton : public CControl {
public:
    uint8_t Pressed = 0;
    uint8_t FlashPhase = 0;
    CCImageStrip* Strip = nullptr;
    ButtonMode Mode = ButtonMode::Momentary;

    CCFlashingOnOffButton();
    CCFlashingOnOffButton(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                          uint32_t stripId, ButtonMode mode, int32_t value, bool bitmapFlag,
                          CCPageObject* listener, uint16_t groupBits);
    ~CCFlashingOnOffButton() override;

    void SetFlashPhase(uint8_t phase) { FlashPhase = phase ? 1 : 0; }
    // For the owner's flash timer: only a lit button needs drawing again.
    void RedrawIfOn();

    uint32_t GetCursor(const CCPoint& point) override;
    bool HandleMessage(CCMsg* message) override;
    bool HandleMouse(CCMouseMsg* message) override;
    void DrawContent(CCDrawContext* context) override;
};

// An on/off button whose "on" frame pulses (or fades in once) on a timer of its own while the
// value is 1.
class CCPulseButton : public CControl {
public:
    static constexpr uint32_t PulseMs = 50;
    // The device tick of the editor window.
    static constexpr uint16_t DeviceTickTimerId = 4099;

    uint8_t Pressed = 0;
    uint8_t Pulsing = 0;
    uint8_t PulseLevel = 0;
    uint16_t PulseTimerId = 0;
    int32_t PulseDirection = 0; // 0 rising, 1 falling
    CCImageStrip* Strip = nullptr;
    ButtonMode Mode = ButtonMode::Momentary;
    uint8_t Cycle = 0;
    // Switched on before it had a window to time the pulse on.
    uint8_t PulsePending = 0;

    CCPulseButton();
    CCPulseButton(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  uint32_t stripId, ButtonMode mode, int32_t value, bool bitmapFlag,
                  CCPageObject* listener, uint16_t groupBits);
    ~CCPulseButton() override;

    void SetCycle(bool cycle) { Cycle = cycle ? 1 : 0; }
    // The owner's own id: false (and the id kept) for one that would not repeat or that the
    // framework uses.
    bool SetPulseTimerId(uint16_t id);

    void OnMoved() override;
    uint32_t GetCursor(const CCPoint& point) override;
    bool HandleMessage(CCMsg* message) override;
    bool HandleMouse(CCMouseMsg* message) override;
    void DrawContent(CCDrawContext* context) override;
    void SetValueEx(int32_t value, ValueChange change, bool force) override;

    // An auto-repeating press: 1 at the press and again on every tick while held, 0 at the
    // release.
    bool HandleRepeatMouse(CCMouseMsg* message);
    bool HandleRepeatMessage(CCMsg* message);

private:
    bool StartPulse();
    void StopPulse();
    bool OnPulseTick();
};
