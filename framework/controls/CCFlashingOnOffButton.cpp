/*
 * Implements two self-drawing on/off buttons: one whose lit frame is switched from outside through
 * the flash phase, and one that fades its lit frame over the unlit one on its own timer. Both send
 * mouse input through HandlePressByMode and take model updates through TakeModelUpdate. In the
 * pulse button, SetValueEx starts or stops the timer, ticks come back through HandleMessage to
 * OnPulseTick, and DrawContent reads the level they leave. Strips come from the shared bitmap
 * cache and go back to it in the destructors.
 */
#include "framework/controls/CCFlashingOnOffButton.h"

#include <algorithm>

#include "framework/CCBitmapCache.h"
#include "framework/CCDrawContext.h"
#include "framework/CCImageStrip.h"
#include "framework/CCPlatform.h"
#include "framework/controls/CCControlTimer.h"
#include "framework/controls/CCOnOffButton.h"

namespace {

// Null for a strip id of 0, without a cache, or for a width outside 1 to 65535, which the 16-bit
// argument could not hold; DrawContent then draws nothing.
CCImageStrip* StripByWidth(uint32_t stripId, int32_t width, bool bitmapFlag) {
    CCBitmapCache* cache = GetBitmapCache();
    if (stripId == 0 || !cache || width <= 0 || width > 0xFFFF)
        return nullptr;
    return cache->GetImageStrip(stripId, static_cast<uint16_t>(width), bitmapFlag);
}

void ReleaseStrip(CCImageStrip*& strip) {
    if (strip)
        if (CCBitmapCache* cache = GetBitmapCache())
            cache->Release(strip);
    strip = nullptr;
}

bool HoverTinted(const CControl& control) {
    return control.Hovered && (control.HoverTint.R || control.HoverTint.G || control.HoverTint.B);
}

bool TakeModelUpdate(CControl& control, CCMsg* message) {
    if (message->Code != CCMSG_PARAMETER_UPDATE)
        return false;
    control.SetValueFromModel(control.FromNormalized(message->Value), message->Redraw != 0, false);
    return true;
}

} // namespace

// Momentary reports 1 at the press and 0 at the release; the other modes act only on a release
// inside the button, so dragging off before letting go cancels them.
bool HandlePressByMode(CControl& button, uint8_t& pressed, ButtonMode mode, CCMouseMsg* message) {
    if (!button.Enabled)
        return false;
    const bool inside = button.HitTest({message->X, message->Y});
    switch (message->Code) {
    case CCMSG_LBUTTONDOWN:
        if (!inside)
            return false;
        pressed = 1;
        if (mode == ButtonMode::Momentary)
            button.SetValue(1, {.Notify = true, .Redraw = true});
        button.Invalidate(true);
        return true;
    case CCMSG_LBUTTONUP:
        // A release is taken only after a press on this button, and then even outside it, so a
        // momentary button still gets its 0.
        if (!pressed)
            return false;
        if (mode == ButtonMode::Momentary)
            button.SetValue(0, {.Notify = true, .Redraw = true});
        if (inside) {
            if (mode == ButtonMode::Toggle) {
                button.SetValue(button.Value == 0 ? 1 : 0, {.Notify = true, .Redraw = true});
            } else if (mode == ButtonMode::Trigger || mode == ButtonMode::HoverTrigger) {
                // The listener hears only the 1; the return to 0 is silent and does the redraw, so
                // the next click is a change from 0 again.
                button.SetValue(1, {.Notify = true});
                button.SetValue(0, {.Redraw = true});
            } else if (mode == ButtonMode::SetOnly && button.Value == 0) {
                button.SetValue(1, {.Notify = true, .Redraw = true});
            }
        }
        pressed = 0;
        button.Invalidate(true);
        return true;
    default:
        return false;
    }
}

// ---- Flashing button ----

CCFlashingOnOffButton::CCFlashingOnOffButton() = default;

CCFlashingOnOffButton::CCFlashingOnOffButton(uint32_t id, int32_t left, int32_t top, int32_t right,
                                             int32_t bottom, uint32_t stripId, ButtonMode mode,
                                             int32_t value, bool bitmapFlag, CCPageObject* listener,
                                             uint16_t groupBits)
    : CControl(id, {left, top, right, bottom}, 0, 1, value, listener, groupBits),
      Strip(StripByWidth(stripId, right - left, bitmapFlag)), Mode(mode) {}

CCFlashingOnOffButton::~CCFlashingOnOffButton() {
    ReleaseStrip(Strip);
}

void CCFlashingOnOffButton::RedrawIfOn() {
    if (Value == 1)
        Invalidate(true);
}

uint32_t CCFlashingOnOffButton::GetCursor(const CCPoint& point) {
    (void)point;
    return CCOnOffButton::ButtonCursor;
}

bool CCFlashingOnOffButton::HandleMessage(CCMsg* message) {
    return TakeModelUpdate(*this, message);
}

bool CCFlashingOnOffButton::HandleMouse(CCMouseMsg* message) {
    if (!IsShown())
        return false;
    return HandlePressByMode(*this, Pressed, Mode, message);
}

void CCFlashingOnOffButton::DrawContent(CCDrawContext* context) {
    if (!IsShown() || !Strip)
        return;
    // The press wins over the value: frame 2 while held, frame 0 or 1 by FlashPhase when on, frame
    // 1 when off. A lit button in phase 1 therefore looks like an unlit one.
    const uint16_t frame = Pressed ? 2 : (Value == 1 ? FlashPhase : 1);
    context->DrawImageStripFrame(Strip, {Frame.left, Frame.top}, frame);
}

// ---- Pulse button ----

CCPulseButton::CCPulseButton() : PulseTimerId(AllocateControlTimerId()) {}

CCPulseButton::CCPulseButton(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom,
                             uint32_t stripId, ButtonMode mode, int32_t value, bool bitmapFlag,
                             CCPageObject* listener, uint16_t groupBits)
    : CControl(id, {left, top, right, bottom}, 0, 1, value, listener, groupBits),
      PulseTimerId(AllocateControlTimerId()),
      Strip(StripByWidth(stripId, right - left, bitmapFlag)), Mode(mode) {}

CCPulseButton::~CCPulseButton() {
    // The timer goes first, so that it doesn't keep ticking for a destroyed button.
    StopPulse();
    ReleaseStrip(Strip);
}

bool CCPulseButton::SetPulseTimerId(uint16_t id) {
    if (id < CCTIMER_FIRST_REPEATING || id == CCTIMER_AUTO_REPEAT || id == DeviceTickTimerId)
        return false;
    const bool pulsing = Pulsing != 0;
    // Stopped while PulseTimerId still holds the old id, since KillTimer needs it; a running pulse
    // then restarts from level 0 under the new one.
    StopPulse();
    PulseTimerId = id;
    if (pulsing)
        StartPulse();
    return true;
}

bool CCPulseButton::StartPulse() {
    // Before the button is in a page there is no window to run the timer on; it starts once
    // the button is placed.
    CCPlatform* platform = GetPlatform();
    PulsePending = platform ? 0 : 1;
    if (!platform)
        return false;
    PulseLevel = 0;
    PulseDirection = 0;
    platform->SetTimer(PulseTimerId, PulseMs);
    Pulsing = 1;
    return true;
}

// PulseLevel is kept, which lets a finished fade-in stay fully lit after its timer stops.
void CCPulseButton::StopPulse() {
    PulsePending = 0;
    if (!Pulsing)
        return;
    if (CCPlatform* platform = GetPlatform())
        platform->KillTimer(PulseTimerId);
    Pulsing = 0;
}

void CCPulseButton::OnMoved() {
    if (PulsePending && Value == 1)
        StartPulse();
}

void CCPulseButton::SetValueEx(int32_t value, ValueChange change, bool force) {
    // Compared as the range will hold it, so that any value above the range counts as on.
    const int32_t held = Min != Max ? std::clamp(value, Min, Max) : value;
    // Decided before the base class stores the value, because the comparison needs the old one. In
    // a range of 0 to 1, a value of 5 is held as 1.
    if (held != Value) {
        if (held == 1 && !Pulsing) {
            StartPulse();
        } else {
            StopPulse();
            PulseLevel = 0;
            Invalidate(false);
        }
    }
    CControl::SetValueEx(value, change, force);
}

uint32_t CCPulseButton::GetCursor(const CCPoint& point) {
    (void)point;
    return CCOnOffButton::ButtonCursor;
}

// With Cycle set the level goes 0, 64, 128, 192, 255 and then falls by 16 a tick back to 0, about
// 200 ms up and 800 ms down at 50 ms a tick. Without it the level rises by 20 and stops at 255 on
// the thirteenth tick.
bool CCPulseButton::OnPulseTick() {
    // Held in 32 bits so that 192 + 64 reaches the limit test below instead of wrapping to 0 in
    // the 8-bit field.
    int32_t level = PulseLevel;
    if (Cycle)
        level += PulseDirection == 0 ? 64 : -16;
    else
        level += 20;
    if (level >= 255) {
        if (Cycle)
            PulseDirection = 1;
        else
            StopPulse();
        level = 255;
    }
    if (Cycle && level <= 0) {
        PulseDirection = 0;
        level = 0;
    }
    PulseLevel = static_cast<uint8_t>(level);
    Invalidate(false);
    return true;
}

bool CCPulseButton::HandleMessage(CCMsg* message) {
    // A late tick that arrives after StopPulse fails the Pulsing test, and TakeModelUpdate turns
    // it down too.
    if (message->Code == CCMSG_TIMER && message->Param1 == PulseTimerId && Pulsing)
        return OnPulseTick();
    return TakeModelUpdate(*this, message);
}

bool CCPulseButton::HandleMouse(CCMouseMsg* message) {
    if (!IsShown())
        return false;
    return HandlePressByMode(*this, Pressed, Mode, message);
}

void CCPulseButton::DrawContent(CCDrawContext* context) {
    if (!IsShown() || !Strip)
        return;
    const CCColour savedTint = context->Tint;
    if (HoverTinted(*this))
        context->Tint = HoverTint;
    // Both layers scale the caller's alpha, which is restored at the end: from 255, the unlit
    // frame gets 159 and a full pulse level gives the lit frame 254.
    const uint8_t alpha = context->Alpha;
    context->Alpha = static_cast<uint8_t>(alpha * 160 / 256);
    context->DrawImageStripFrame(Strip, {Frame.left, Frame.top}, 0);
    if (Value == 1) {
        context->Alpha = static_cast<uint8_t>(alpha * PulseLevel / 256);
        context->DrawImageStripFrame(Strip, {Frame.left, Frame.top}, 1);
    }
    context->Alpha = alpha;
    context->Tint = savedTint;
}

// Ignores Mode and runs the auto-repeat timer rather than the pulse timer. HandleMouse and
// HandleMessage don't lead here, so the repeat pair has to be called in their place, both
// together.
bool CCPulseButton::HandleRepeatMouse(CCMouseMsg* message) {
    if (!Enabled || !IsShown())
        return false;
    CCPlatform* platform = GetPlatform();
    switch (message->Code) {
    case CCMSG_LBUTTONDOWN:
        if (!HitTest({message->X, message->Y}))
            return false;
        Pressed = 1;
        SetValue(1, {.Notify = true, .Redraw = true, .SelfOnly = true});
        if (platform)
            platform->SetTimer(CCTIMER_AUTO_REPEAT, CCTIMER_AUTO_REPEAT_MS);
        return true;
    case CCMSG_LBUTTONUP:
        if (!Pressed)
            return false;
        Pressed = 0;
        SetValue(0, {.Notify = true, .Redraw = true, .SelfOnly = true});
        if (platform)
            platform->KillTimer(CCTIMER_AUTO_REPEAT);
        return true;
    default:
        return false;
    }
}

bool CCPulseButton::HandleRepeatMessage(CCMsg* message) {
    if (message->Code != CCMSG_TIMER || message->Param1 != CCTIMER_AUTO_REPEAT || !Pressed)
        return false;
    // Value goes to 0 first so that the range's 1 counts as a change and is heard again.
    Value = 0;
    SetValue(2, {.Notify = true, .Redraw = true, .SelfOnly = true});
    return true;
}
