/*
 * Groups buttons so that one is chosen, with the control's value being the index of that button in
 * Choices. Buttons are created by the Add methods and registered through AddChoice, which also
 * widens the range. When a button reports a change, HandleMessage updates its siblings and takes
 * over its index as the value. In the other direction SetValueEx passes an index on to the buttons
 * before the base class handles it. The wheel moves the index by one, and a further message
 * enables or disables the buttons by a bit mask.
 */
#include "framework/controls/CCRadioButton.h"

#include <algorithm>

#include "framework/CCDrawAdapter.h"
#include "framework/CCDrawContext.h"
#include "framework/controls/CCOnOffButton.h"

CCRadioButton::CCRadioButton(uint32_t id, const CCRect& rect, uint8_t choiceCount,
                             uint32_t backgroundId, int32_t unused, CCPageObject* listener,
                             uint16_t groupBits)
    : CControl(id, rect, 0, int32_t{choiceCount} - 1, 0, listener, groupBits) {
    (void)unused;
    if (backgroundId != 0) {
        // Whatever Background already holds is let go before the pointer is replaced.
        CCReleaseBackground(Background);
        Background = CCCachedBitmap(backgroundId);
    }
}

CCRadioButton::~CCRadioButton() = default;

CCSimpleRadioButton::~CCSimpleRadioButton() = default;

void CCRadioButton::AddChoice(CControl* control, int32_t selected) {
    if (!control)
        return;
    // ChoiceCount is still the index of the new button here, so this must come before the
    // increment. The value is set directly, without SetValue, and if several buttons are added as
    // selected the last one wins.
    if (selected == 1)
        Value = ChoiceCount;
    ++ChoiceCount;
    // The range grows with each button: after the third it is 0 to 2. It replaces the one given to
    // the constructor.
    SetRange(0, int32_t{ChoiceCount} - 1);
    AddChild(control);
    Choices.push_back(control);
}

CSimpleButton* CCRadioButton::AddButtonInRect(const CCRect& rect, uint32_t stripId,
                                              int32_t selected, bool bitmapFlag) {
    // All buttons of the group carry the same ChoiceId, so HandleMessage tells them apart by their
    // address and not by their id.
    auto* button = new CSimpleButton(ChoiceId, rect, stripId, ButtonMode::SetOnly, selected,
                                     bitmapFlag, nullptr, 0);
    AddChoice(button, selected);
    return button;
}

CSimpleButton* CCRadioButton::AddButtonAtPoint(const CCPoint& topLeft, uint32_t stripId,
                                               uint16_t frameCount, int32_t selected,
                                               bool bitmapFlag) {
    auto* button = new CSimpleButton(ChoiceId, topLeft, stripId, frameCount, ButtonMode::SetOnly,
                                     selected, bitmapFlag, nullptr, 0);
    AddChoice(button, selected);
    return button;
}

CCOnOffButton* CCRadioButton::AddOnOffButtonInRect(const CCRect& rect, uint32_t stripId,
                                                   int32_t selected, bool bitmapFlag) {
    auto* button = new CCOnOffButton(ChoiceId, rect, stripId, ButtonMode::SetOnly, selected,
                                     bitmapFlag, nullptr, 0);
    AddChoice(button, selected);
    return button;
}

CCOnOffButton* CCRadioButton::AddOnOffButtonAtPoint(const CCPoint& topLeft, uint32_t stripId,
                                                    uint16_t frameCount, int32_t selected,
                                                    bool bitmapFlag) {
    auto* button = new CCOnOffButton(ChoiceId, topLeft, stripId, frameCount, ButtonMode::SetOnly,
                                     selected, bitmapFlag, nullptr, 0);
    AddChoice(button, selected);
    return button;
}

CCOnOffButton* CCRadioButton::AddTintedOnOffButton(const CCPoint& topLeft, uint32_t stripId,
                                                   uint32_t secondStripId, uint16_t frameCount,
                                                   int32_t selected, const CCColour& offColour,
                                                   const CCColour& onColour,
                                                   const CCColour& hoverColour, bool bitmapFlag) {
    auto* button = new CCOnOffButton(ChoiceId, topLeft, stripId, secondStripId, frameCount,
                                     ButtonMode::SetOnly, selected, offColour, onColour,
                                     hoverColour, bitmapFlag, nullptr, 0);
    AddChoice(button, selected);
    return button;
}

uint32_t CCRadioButton::GetCursor(const CCPoint& point) {
    (void)point;
    return CCOnOffButton::ButtonCursor;
}

// Does nothing, so a reset leaves the selection as it is.
void CCRadioButton::ResetToDefault() {}

bool CCRadioButton::HandleMessage(CCMsg* message) {
    // The control's own messages are turned away, so its notification cannot start another round
    // here.
    if (message->Source == this)
        return false;
    switch (message->Code) {
    case CCMSG_VALUE_CHANGED: {
        // The position found doubles as the value to set. A sender that is not one of the choices
        // leaves the message unhandled.
        const auto found = std::find(Choices.begin(), Choices.end(), message->Source);
        if (found == Choices.end())
            return false;
        const int32_t v = static_cast<int32_t>(message->Param2);
        CCMsg update(CCMSG_PARAMETER_UPDATE, 0, ToNormalized(v == 0 ? 1 : 0), true);
        for (CControl* choice : Choices)
            if (choice != *found)
                choice->OnMessage(&update);
        // If the third of four buttons reports 1, the other three have just been updated and the
        // value becomes 2.
        if (v == 1)
            SetValue(static_cast<int32_t>(found - Choices.begin()),
                     {.Notify = true, .Redraw = true});
        // Called for each report from a choice, whether or not it changed the value.
        OnSelectionMade();
        return true;
    }
    case CCMSG_PARAMETER_UPDATE:
        SetValueFromModel(FromNormalized(message->Value), message->Redraw != 0, false);
        return true;
    case CCMSG_ENABLE_CHOICES: {
        // The message names its target group in Param2, so other groups leave it alone.
        if (message->Param2 != Id)
            return false;
        uint32_t k = 0;
        for (CCPageObject* child = FirstChild; child; child = child->NextSibling, ++k) {
            // Bit k belongs to the k-th child in sibling order: a mask of 5 enables the first and
            // third and disables the rest. The test for 32 comes first because the mask has no
            // bits beyond that, and children from the 33rd on are disabled.
            const bool enabled = k < 32 && ((message->Param1 >> k) & 1u) != 0;
            child->SetEnabled(enabled, enabled ? 0 : 80);
        }
        Invalidate(false);
        return true;
    }
    default:
        return false;
    }
}

bool CCRadioButton::HandleMouse(CCMouseMsg* message) {
    if (message->Code != CCMSG_MOUSEWHEEL || !HitTest({message->X, message->Y}))
        return false;
    // The wheel delta travels in Param1 as a signed number.
    const int32_t delta = static_cast<int32_t>(message->Param1);
    // Scrolling down moves to the next choice and up to the previous one. The index is not bounded
    // here; SetValueEx turns away -1 and anything above Max.
    SetValue(delta <= 0 ? Value + 1 : Value - 1, {.Notify = true, .Redraw = true});
    return true;
}

void CCRadioButton::DrawContent(CCDrawContext* context) {
    if (!IsShown() || !Background)
        return;
    context->DrawBitmap(Background, {Frame.left, Frame.top}, {0, 0}, {0, 0});
}

void CCRadioButton::SetValueEx(int32_t value, ValueChange change, bool force) {
    // Above the maximum rather than the range: with one choice the range is 1 while the only
    // index is 0, and a 1 would switch that choice off.
    if (value < 0 || value > Max)
        return;
    CCMsg on(CCMSG_PARAMETER_UPDATE, 0, 1.0f, change.Redraw);
    CCMsg off(CCMSG_PARAMETER_UPDATE, 0, 0.0f, change.Redraw);
    // Every button is told its state, not just the two that change, so one that had drifted is
    // brought back in line. For value 1 of three they receive off, on, off.
    for (size_t i = 0; i < Choices.size(); ++i)
        Choices[i]->OnMessage(static_cast<int32_t>(i) == value ? &on : &off);
    // Comes last, so that anything reacting to the new value finds the buttons already switched.
    CControl::SetValueEx(value, change, force);
}
