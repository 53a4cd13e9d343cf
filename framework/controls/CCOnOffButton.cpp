/*
 * Runs and draws a clickable button whose value is 0 or 1 and whose look comes from image strips.
 * Mouse input goes through HandleMouse, which keeps Pressed and Hovering and changes the value as
 * Mode demands, while parameter updates arrive through HandleMessage. A release counts only after
 * a press that began inside the button. DrawContent reads the same state back, asking FrameFor for
 * the frame and choosing a tint. Strips are taken from the bitmap cache in the constructors and
 * given back in the destructor. CSimpleButton keeps the input handling and replaces only the
 * drawing.
 */
#include "framework/controls/CCOnOffButton.h"

#include "framework/CCBitmapCache.h"
#include "framework/CCDrawContext.h"
#include "framework/CCImageStrip.h"

namespace {

// Black counts as no colour: a hover tint of 0, 0, 0 turns hover tinting off.
bool IsSet(const CCColour& colour) {
    return colour.R != 0 || colour.G != 0 || colour.B != 0;
}

} // namespace

CCOnOffButton::CCOnOffButton() = default;

CCOnOffButton::CCOnOffButton(uint32_t id, const CCPoint& topLeft, uint32_t stripId,
                             uint16_t frameCount, ButtonMode mode, int32_t value, bool bitmapFlag,
                             CCPageObject* listener, uint16_t groupBits)
    : CControl(id, {topLeft.x, topLeft.y, topLeft.x, topLeft.y}, 0, 1, value, listener, groupBits),
      Mode(mode) {
    CCBitmapCache* cache = GetBitmapCache();
    if (stripId != 0 && cache)
        Strip = cache->GetImageStripByCount(stripId, bitmapFlag, frameCount);
    // The frame starts with no area at topLeft and gets its size from one strip frame, so without
    // a strip it stays empty and there is nothing to click.
    if (Strip)
        SetRect({topLeft.x, topLeft.y, topLeft.x + Strip->FrameWidth, topLeft.y + Strip->Height});
}

CCOnOffButton::CCOnOffButton(uint32_t id, const CCRect& rect, uint32_t stripId, ButtonMode mode,
                             int32_t value, bool bitmapFlag, CCPageObject* listener,
                             uint16_t groupBits)
    : CControl(id, rect, 0, 1, value, listener, groupBits), Mode(mode) {
    CCBitmapCache* cache = GetBitmapCache();
    const int32_t width = rect.right - rect.left;
    // The rectangle's width is taken as the width of one strip frame. The upper bound keeps the
    // cast from wrapping: 65537 would become 1.
    if (stripId != 0 && cache && width > 0 && width <= 0xFFFF)
        Strip = cache->GetImageStrip(stripId, static_cast<uint16_t>(width), bitmapFlag);
}

CCOnOffButton::CCOnOffButton(uint32_t id, const CCPoint& topLeft, uint32_t stripId,
                             uint32_t secondStripId, uint16_t frameCount, ButtonMode mode,
                             int32_t value, const CCColour& offColour, const CCColour& onColour,
                             const CCColour& hoverColour, bool bitmapFlag, CCPageObject* listener,
                             uint16_t groupBits)
    : CCOnOffButton(id, topLeft, stripId, frameCount, mode, value, bitmapFlag, listener,
                    groupBits) {
    OffColour = offColour;
    OnColour = onColour;
    HoverTint = hoverColour;
    CCBitmapCache* cache = GetBitmapCache();
    // The second strip has no say in the button's size, which the delegated constructor has
    // already set from the first.
    if (secondStripId != 0 && cache)
        SecondStrip = cache->GetImageStripByCount(secondStripId, bitmapFlag, frameCount);
}

CCOnOffButton::~CCOnOffButton() {
    if (CCBitmapCache* cache = GetBitmapCache()) {
        if (Strip)
            cache->Release(Strip);
        if (SecondStrip)
            cache->Release(SecondStrip);
    }
    Strip = nullptr;
    SecondStrip = nullptr;
}

void CCOnOffButton::OnEnabledChanged(bool enabled) {
    if (enabled)
        return;
    // HandleMouse ignores moves while the button is disabled, so a hover left set here would have
    // nothing to end it.
    Hovering = 0;
    // A button disabled while held would otherwise keep its pressed frame and take the
    // release that follows as a click.
    Pressed = 0;
    Invalidate(false);
}

uint32_t CCOnOffButton::GetCursor(const CCPoint& point) {
    (void)point;
    return ButtonCursor;
}

bool CCOnOffButton::HandleMessage(CCMsg* message) {
    // Enabled is not tested, so a disabled button still takes parameter updates.
    if (message->Code != CCMSG_PARAMETER_UPDATE)
        return false;
    SetValueFromModel(FromNormalized(message->Value), message->Redraw != 0, true);
    return true;
}

void CCOnOffButton::RedrawIfStrip() {
    if (Strip)
        Invalidate(true);
}

bool CCOnOffButton::HandleMouse(CCMouseMsg* message) {
    if (!Enabled || !IsShown())
        return false;
    const bool inside = HitTest({message->X, message->Y});
    switch (message->Code) {
    case CCMSG_LBUTTONDOWN:
        if (!inside)
            return false;
        Pressed = 1;
        Hovering = 0;
        if (Mode == ButtonMode::Momentary)
            SetValue(1, {.Notify = true, .Redraw = true});
        RedrawIfStrip();
        return true;
    case CCMSG_LBUTTONUP:
        // The press is tested before the position, so a release outside still ends it and a
        // momentary button goes back to 0 wherever the pointer is let go.
        if (!Pressed)
            return false;
        if (Mode == ButtonMode::Momentary)
            SetValue(0, {.Notify = true, .Redraw = true});
        if (inside) {
            if (Mode == ButtonMode::Toggle) {
                SetValue(Value == 0 ? 1 : 0, {.Notify = true, .Redraw = true});
            } else if (Mode == ButtonMode::Trigger || Mode == ButtonMode::HoverTrigger) {
                Hovering = 0;
                // The order leaves the value at 0, so the next click is again a change from 0 to
                // 1. Only the second call asks for a redraw, when the value is already back.
                SetValue(1, {.Notify = true});
                SetValue(0, {.Redraw = true});
            } else if (Mode == ButtonMode::SetOnly && Value == 0) {
                SetValue(1, {.Notify = true, .Redraw = true});
            }
        }
        Pressed = 0;
        Hovering = 0;
        RedrawIfStrip();
        return true;
    case CCMSG_MOUSEMOVE:
        // Hover is tracked only where it shows, as the hover trigger's frame or as a tint. The
        // move is left unclaimed even when it changes the hover state.
        if (Mode == ButtonMode::HoverTrigger || IsSet(HoverTint)) {
            const uint8_t hovering = inside ? 1 : 0;
            const bool changed = hovering != Hovering;
            Hovering = hovering;
            if (changed)
                RedrawIfStrip();
        }
        return false;
    default:
        return false;
    }
}

// Pressed wins over mode and value. With 4 frames, a held button shows frame 3 and a resting
// momentary or trigger button frame 2; in the other modes 1 is off and 0 is on.
uint16_t CCOnOffButton::FrameFor(uint16_t frameCount) const {
    if (frameCount == 0)
        return 0;
    if (Pressed)
        return static_cast<uint16_t>(frameCount - 1);
    if (Mode == ButtonMode::Momentary || Mode == ButtonMode::Trigger)
        return frameCount < 2 ? 0 : static_cast<uint16_t>(frameCount - 2);
    return (Value == 0 && !(Mode == ButtonMode::HoverTrigger && Hovering)) ? 1 : 0;
}

void CCOnOffButton::DrawStripFrame(CCDrawContext* context, CCImageStrip* strip, uint16_t frame) {
    context->DrawImageStripFrame(strip, {Frame.left, Frame.top}, frame);
}

void CCOnOffButton::DrawContent(CCDrawContext* context) {
    if (!IsShown())
        return;
    // With two strips the first is drawn underneath without a tint set here, and only the second
    // takes the button's colour; a lone strip is tinted itself. Each strip's frame is worked out
    // from its own frame count.
    CCImageStrip* tinted = Strip;
    if (SecondStrip) {
        if (Strip)
            DrawStripFrame(context, Strip, FrameFor(Strip->FrameCount));
        tinted = SecondStrip;
    }
    if (!tinted)
        return;
    // The tint belongs to the context, so it is put back to keep later drawing from inheriting the
    // button's colour.
    const CCColour previous = context->Tint;
    context->Tint = (Pressed || Hovering) ? HoverTint : (Value != 0 ? OnColour : OffColour);
    DrawStripFrame(context, tinted, FrameFor(tinted->FrameCount));
    context->Tint = previous;
}

// ---- Simple button ----

CSimpleButton::CSimpleButton(uint32_t id, const CCPoint& topLeft, uint32_t stripId,
                             uint16_t frameCount, ButtonMode mode, int32_t value, bool bitmapFlag,
                             CCPageObject* listener, uint16_t groupBits)
    : CCOnOffButton(id, topLeft, stripId, frameCount, mode, value, bitmapFlag, listener,
                    groupBits) {}

CSimpleButton::CSimpleButton(uint32_t id, const CCRect& rect, uint32_t stripId, ButtonMode mode,
                             int32_t value, bool bitmapFlag, CCPageObject* listener,
                             uint16_t groupBits)
    : CCOnOffButton(id, rect, stripId, mode, value, bitmapFlag, listener, groupBits) {}

CSimpleButton::~CSimpleButton() = default;

void CSimpleButton::DrawContent(CCDrawContext* context) {
    if (!IsShown() || !Strip)
        return;
    // The frame order is the reverse of FrameFor's for a toggle: value 0 gives frame 0 here and
    // frame 1 there. Pressed and Mode play no part, and the hover test reads Hovered, a separate
    // flag from the Hovering that HandleMouse keeps.
    const uint16_t frame = Value != 0 ? 1 : 0;
    if (Hovered && IsSet(HoverTint)) {
        const CCColour previous = context->Tint;
        context->Tint = HoverTint;
        DrawStripFrame(context, Strip, frame);
        context->Tint = previous;
        return;
    }
    DrawStripFrame(context, Strip, frame);
}
