/*
 * Turns mouse messages into value changes between 0 and 1 and draws a label whose font shows the
 * state. HandleMouse keeps Pressed and Hovering up to date, and DrawContent reads them together
 * with Value to choose the font. The base class is given a range of 0 to 0, which SetValueCore
 * takes as no limit, so the value is not clamped.
 */
#include "framework/controls/CCTextButton.h"

#include <cstring>

#include "framework/CCDrawAdapter.h"
#include "framework/CCDrawContext.h"
#include "framework/controls/CCOnOffButton.h"

CCTextButton::CCTextButton(uint32_t id, const CCRect& rect, CCFont* font, CCFont* hoverFont,
                           uint32_t backgroundId, CCPageObject* listener, uint16_t groupBits)
    : CControl(id, rect, 0, 0, 0, listener, groupBits), HoverFont(hoverFont) {
    if (backgroundId != 0) {
        CCReleaseBackground(Background);
        Background = CCCachedBitmap(backgroundId);
    }
    if (font)
        SetFont(font);
}

CCTextButton::~CCTextButton() = default;

void CCTextButton::SetText(const char* text) {
    Label = text ? text : "";
    Invalidate(true);
}

void CCTextButton::SetOnFont(CCFont* font) {
    OnFont = font;
}

void CCTextButton::SetToggle(uint8_t toggle) {
    Toggle = toggle;
}

uint32_t CCTextButton::GetCursor(const CCPoint& point) {
    (void)point;
    return CCOnOffButton::ButtonCursor;
}

bool CCTextButton::HandleMessage(CCMsg* message) {
    if (message->Code != CCMSG_PARAMETER_UPDATE)
        return false;
    SetValueFromModel(FromNormalized(message->Value), message->Redraw != 0, true);
    return true;
}

bool CCTextButton::HandleMouse(CCMouseMsg* message) {
    if (!Enabled || !IsShown())
        return false;
    const bool inside = HitTest({message->X, message->Y});
    switch (message->Code) {
    case CCMSG_LBUTTONDOWN:
        if (!inside)
            return false;
        Pressed = 1;
        Hovering = 0;
        // A latching button only shows the press here and changes on release; a momentary one
        // takes the value 1 at once.
        if (Toggle)
            Invalidate(true);
        else
            SetValue(1, {.Notify = true, .Redraw = true});
        return true;
    case CCMSG_LBUTTONUP:
        // A release counts only after a press that began on this button.
        if (!Pressed)
            return false;
        if (Toggle) {
            if (inside)
                SetValue(Value <= 0 ? 1 : 0, {.Notify = true, .Redraw = true});
            else
                Invalidate(true);
        } else {
            // A momentary click released inside notifies 1 on the press, then 0 and 1 here, and
            // the last step back to 0 is silent. Released outside, it notifies just 1 and 0.
            SetValue(0, {.Notify = true, .Redraw = true});
            if (inside) {
                SetValue(1, {.Notify = true});
                SetValue(0, {.Redraw = true});
            }
        }
        Pressed = 0;
        Hovering = 0;
        return true;
    case CCMSG_MOUSEMOVE: {
        const uint8_t hovering = inside ? 1 : 0;
        if (hovering != Hovering) {
            Hovering = hovering;
            Invalidate(true);
        }
        return false;
    }
    default:
        return false;
    }
}

void CCTextButton::DrawContent(CCDrawContext* context) {
    // The frame clip is already in place: the control's drawing clips to its frame first.
    if (Background)
        context->DrawBitmap(Background, {Frame.left, Frame.top}, {0, 0}, {0, 0});
    CCFont* font = GetFont();
    if (Hovering && HoverFont)
        font = HoverFont;
    // Tested last, so the on font wins over the hover font; a held latching button shows it before
    // its value changes.
    if (OnFont && (Value != 0 || (Toggle && Pressed)))
        font = OnFont;
    if (font)
        context->DrawString(font, Label.c_str(), Frame, static_cast<int32_t>(TextAlign));
}

void CCTextButton::GetText(char* text, size_t size) {
    if (!text || size == 0)
        return;
    // strncpy writes no terminator when the label has size or more characters, so the last byte is
    // set afterwards.
    std::strncpy(text, Label.c_str(), size);
    text[size - 1] = 0;
}
