/*
 * Keeps an integer value within a range and passes each change on to a listener or the parents, to
 * a linked text display and to the screen. The value setters all end in SetValueCore, which
 * limits, stores, announces and redraws in that order. OnMessage and OnMouse deal with enabling,
 * groups, hover, double clicks and long presses before they call HandleMessage and HandleMouse,
 * and Draw likewise wraps DrawContent. The default bitmap font and the long-press state are shared
 * between controls, so they must be cleared when the cache or the pressed control goes away.
 */
#include "framework/controls/CControl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "framework/CCBitmapCache.h"
#include "framework/CCBitmapFont.h"
#include "framework/CCDrawAdapter.h"
#include "framework/CCDrawContext.h"
#include "framework/CCImageStrip.h"
#include "framework/CCPageManager.h"
#include "framework/CCPlatform.h"
#include "framework/CCPreference.h"
#include "model/CVSProcess.h"
#include "model/PARAMETER_MANAGER.h"
#include "model/ValueConversions.h"

namespace {

constexpr int32_t IntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t IntMax = std::numeric_limits<int32_t>::max();

int32_t ToInt32(int64_t n) {
    return ClampToRange(n, IntMin, IntMax);
}

// The shared bitmap font and the cache its strip came from: once that cache is gone (framework
// stop), the font is dropped, as its strip went with the cache.
struct DefaultBitmapFontState {
    CCBitmapCache* Cache = nullptr;
    std::unique_ptr<CCBitmapFont> Font;
};

// Access to the shared font goes through here, so a font from a former cache is dropped before
// anyone can use it.
DefaultBitmapFontState& DefaultFont() {
    static DefaultBitmapFontState state;
    if (state.Font && state.Cache != GetBitmapCache()) {
        // Cleared before the font is deleted, so that its destructor does not meet a pointer to a
        // strip that went with the cache.
        state.Font->Strip = nullptr;
        state.Font.reset();
        state.Cache = nullptr;
    }
    return state;
}

// Long press: one switch and one pressed control for the whole program (window thread only).
bool LongPressOn = false;
// A plain pointer; the control's destructor resets it, so a late timer tick cannot reach a deleted
// control.
CControl* PressedControl = nullptr;

// Search callback for HitTest: context is the point to test, and objects that are not controls
// never match.
bool IsControlHit(void* context, CCPageObject* object) {
    auto* control = dynamic_cast<CControl*>(object);
    return control && control->HitTest(*static_cast<const CCPoint*>(context));
}

} // namespace

CCBitmapFont* GetDefaultBitmapFont() {
    return DefaultFont().Font.get();
}

// The link is held at both ends, so the end that is destroyed first clears the other's pointer,
// but only while that still points back here.
CCValueDisplay::~CCValueDisplay() {
    if (LinkedControl && LinkedControl->ValueDisplay == this)
        LinkedControl->ValueDisplay = nullptr;
}

// ---- Construction ----

CControl::CControl() = default;

CControl::CControl(uint32_t id, const CCRect& rect, int32_t min, int32_t max, int32_t value,
                   CCPageObject* listener, uint16_t groupBits)
    : CCPageObject(rect.left, rect.top, rect.right, rect.bottom, listener, id, groupBits),
      ControlId(static_cast<int32_t>(id)), Value(value) {
    // SetRange does not touch Value, so an initial value outside the range stays until the next
    // SetValue limits it.
    SetRange(min, max);
    EnsureDefaultBitmapFont();
}

CControl::~CControl() {
    if (PressedControl == this)
        PressedControl = nullptr;
    if (ValueDisplay && ValueDisplay->LinkedControl == this)
        ValueDisplay->LinkedControl = nullptr;
    ValueDisplay = nullptr;
    CCReleaseBackground(Overlay);
    Overlay = nullptr;
}

void CControl::SetRange(int32_t min, int32_t max) {
    Min = min;
    Max = max;
    // Worked out in 64 bits: a bipolar range doubles the larger end, which need not fit.
    int64_t range = 0;
    // Equal ends give 1, so that ToNormalized never divides by 0. A range of -10 to 5 gives 20,
    // twice the larger end, so 0 maps to 0.5 and 5 to 0.75. A range of 0 to 127 gives 127.
    if (min == max)
        range = 1;
    else if (min < 0 && max >= 1)
        range = 2 * std::max(-static_cast<int64_t>(min), static_cast<int64_t>(max));
    else
        range = static_cast<int64_t>(max) - min;
    Range = ToInt32(range);
}

void CControl::AllocateValueText(size_t size) {
    // A size of 0 leaves the buffer empty, which turns FormatValueText off.
    ValueText.assign(size, '\0');
}

// ---- Conversions ----

float CControl::ToNormalized(int32_t value) {
    if (FloatMode)
        return static_cast<float>(value);
    // The subtraction is done in 64 bits because value minus Min can exceed 32 bits.
    return static_cast<float>(static_cast<int64_t>(value) - Min) / static_cast<float>(Range);
}

int32_t CControl::FromNormalized(float value) const {
    // A number that is not finite would make the conversion to an integer undefined.
    if (!std::isfinite(value))
        return Value;
    if (FloatMode)
        return ToInt32(SaturatingTruncate(value));
    // Reverses ToNormalized: with a range of 0 to 100, 0.25 becomes 25. The result is not limited
    // to Min and Max here; SetValueCore does that.
    const float scaled = static_cast<float>(Range) * value + static_cast<float>(Min);
    return ToInt32(RoundHalfTowardZero(scaled));
}

// ---- Value changes ----

void CControl::ResendValue(ValueChange change) {
    // Forced, because the unchanged value would otherwise return early and notify nobody.
    SetValueEx(Value, change, true);
}

void CControl::SetValueForced(int32_t value, ValueChange change) {
    SetValueEx(value, change, true);
}

void CControl::SetValue(int32_t value, ValueChange change) {
    SetValueEx(value, change, false);
}

void CControl::SetNormalizedValue(float value) {
    SetValue(FromNormalized(value), {.Notify = true, .Redraw = true});
}

void CControl::SetValueEx(int32_t value, ValueChange change, bool force) {
    SetValueCore(value, static_cast<float>(value), change, force);
}

void CControl::SetValueFromModel(int32_t value, bool redraw, bool selfOnly) {
    // NotifyOnModelUpdate decides whether a value that came from the model is announced again; at
    // 0 it only updates the control.
    SetValue(value, {.Notify = NotifyOnModelUpdate != 0, .Redraw = redraw, .SelfOnly = selfOnly});
}

void CControl::RefreshValue() {
    // Brings a value left outside the range back into it, without a notification.
    SetValue(Value, {});
}

void CControl::SetRawFloatValue(float value, ValueChange change) {
    if (!std::isfinite(value))
        return;
    const uint8_t floatMode = FloatMode;
    // Float mode is on only during this call, so that the notification carries the number itself
    // and not its normalized form. Whoever handles that message sees the control in float mode.
    FloatMode = 1;
    SetValueCore(ToInt32(SaturatingTruncate(value)), value, change, true);
    FloatMode = floatMode;
}

// Common end of the value setters. Equal Min and Max mean no range, so both forms of the value
// pass unchanged. An unchanged value goes no further unless it is forced or the content has
// changed, and a content change alone redraws without notifying.
void CControl::SetValueCore(int32_t value, float floatValue, ValueChange change, bool force) {
    // Noted even if the value turns out to be unchanged; Draw clears the mark.
    if (!change.Redraw)
        RedrawPending = 1;
    if (Min != Max) {
        if (!Wrap) {
            if (value < Min)
                value = Min;
            else if (value > Max)
                value = Max;
        } else {
            // Wrapping jumps to the opposite end however far the value overshoots: with 0 to 11,
            // both 12 and 15 give 0, and -1 gives 11.
            if (value < Min)
                value = Max;
            else if (value > Max)
                value = Min;
        }
        // Within a range the float form follows the limited integer, so 2.5 is sent as 2.
        floatValue = static_cast<float>(value);
    }
    const bool contentChanged = IsContentChanged();
    if (contentChanged)
        change.Redraw = true;
    const bool changed = value != Value;
    if (!changed && !force && !contentChanged)
        return;
    // Stored before the message goes out, so that a handler that reads the control sees the new
    // value.
    Value = value;
    if (change.Notify && (changed || force)) {
        CCMsg message(CCMSG_VALUE_CHANGED, static_cast<uint32_t>(ControlId),
                      static_cast<uint32_t>(Value), FloatMode ? floatValue : ToNormalized(Value),
                      this);
        if (Listener)
            SendToListener(&message);
        else if (Parent)
            SendToParents(&message);
    }
    // The text comes from the parameter manager and not from Value, so it is formatted after the
    // listener has had its chance to store the change.
    if (ValueDisplay && FormatValueText())
        ValueDisplay->SetText(ValueText.data(), change.Redraw);
    if (GroupSelector && Parent && Parent->HasGroupChildren) {
        // Only the sixteen group bits can be selected; a value outside them shows no group
        // rather than shifting by a negative or too wide amount.
        uint16_t shown = 0;
        // The mask moves up by the value: mask 1 with value 3 gives 8, and mask 3 with value 15
        // gives 0x8000 once cut to sixteen bits.
        if (Value >= 0 && Value < 16)
            shown = static_cast<uint16_t>((uint32_t{GroupSelectorMask} << Value) & 0xFFFF);
        Parent->SelectGroups(shown, 0);
        // Invalidating the parent takes the place of this control's own redraw, hence the return.
        Parent->Invalidate(false);
        return;
    }
    if (change.Redraw && IsShown())
        InvalidateValue(change.SelfOnly);
}

bool CControl::IsContentChanged() {
    return false;
}

void CControl::ResetToDefault() {
    // A parameter with this id takes precedence; preferences are searched only without one, and
    // their ids have just 16 bits.
    if (PARAMETER_MANAGER* parameters = GetParameterManager();
        parameters && parameters->GetParameter(ControlId)) {
        SetValue(FromNormalized(parameters->GetDefaultValue(ControlId)),
                 {.Notify = true, .Redraw = true, .SelfOnly = true});
        return;
    }
    CVSProcess* process = GetProcess();
    CCPreferenceManager* preferences = process ? process->PreferenceManager : nullptr;
    if (!preferences || ControlId < 0 || ControlId > std::numeric_limits<uint16_t>::max())
        return;
    CCPreference* preference = preferences->Find(static_cast<uint16_t>(ControlId));
    if (!preference)
        return;
    // A float preference holds a normalized value and is converted; an integer one is used as it
    // is.
    if (preference->Type == CCPREF_FLOAT)
        SetValue(FromNormalized(preference->GetDefaultFloat()),
                 {.Notify = true, .Redraw = true, .SelfOnly = true});
    else if (preference->Type == CCPREF_INT)
        SetValue(preference->GetDefaultInt(), {.Notify = true, .Redraw = true, .SelfOnly = true});
}

void CControl::OnDoubleClick(const CCPoint& point) {
    (void)point;
    ResetToDefault();
}

void CControl::SetValueFromText(uint32_t id, const char* text, bool normalized) {
    (void)id;
    PARAMETER_MANAGER* parameters = GetParameterManager();
    if (!text || !parameters)
        return;
    float value = 0.0f;
    if (parameters->GetParameter(ControlId)) {
        value = parameters->Parse(ControlId, text);
    } else {
        // Text that names no finite number ("nan", "inf", "1e999") leaves the value as it is.
        const std::optional<double> number = ParseDecimalReal(text);
        if (!number)
            return;
        // Beyond the float range the conversion itself would be undefined: the nearest end.
        constexpr double FloatLimit = std::numeric_limits<float>::max();
        value = static_cast<float>(std::clamp(*number, -FloatLimit, FloatLimit));
    }
    // With a range of 0 to 100 and no parameter, "0.25" read as normalized gives 25, while "25.7"
    // read as raw gives 25 because the fraction is cut. Both ways are forced, so listener and
    // display are served even when the value stays the same.
    if (normalized)
        SetValueEx(FromNormalized(value), {.Notify = true, .Redraw = true, .SelfOnly = true}, true);
    else
        SetRawFloatValue(value, {.Notify = true, .Redraw = true, .SelfOnly = true});
}

void CControl::OnTextEdited(uint32_t id, const char* text) {
    (void)id;
    (void)text;
}

bool CControl::FormatValueText() {
    PARAMETER_MANAGER* parameters = GetParameterManager();
    // Needs a buffer from AllocateValueText; without one the control has no value text and a
    // linked display is not updated.
    if (ValueText.empty() || !parameters)
        return false;
    parameters->Format(ControlId, ValueText.data(), ValueText.size());
    return true;
}

void CControl::SetValueDisplay(CCValueDisplay* display) {
    // A display and a control belong to each other one to one: the old display is released here,
    // and the new display's former control further down, before the new link is made.
    if (ValueDisplay && ValueDisplay != display && ValueDisplay->LinkedControl == this)
        ValueDisplay->LinkedControl = nullptr;
    ValueDisplay = display;
    if (!display)
        return;
    if (display->LinkedControl && display->LinkedControl != this)
        display->LinkedControl->ValueDisplay = nullptr;
    display->LinkedControl = this;
    if (FormatValueText())
        display->SetText(ValueText.data(), false);
}

void CControl::SetGroupSelector(bool on, uint16_t baseMask) {
    GroupSelector = on ? 1 : 0;
    GroupSelectorMask = baseMask;
    // The flag reaches only a parent that is already set when this is called.
    if (Parent)
        Parent->NoGroupRecursion = 1;
}

// ---- Fonts and overlay ----

void CControl::EnsureDefaultBitmapFont() {
    DefaultBitmapFontState& state = DefaultFont();
    CCBitmapFontProvider provider = GetBitmapFontProvider();
    CCBitmapCache* cache = GetBitmapCache();
    // Does nothing until both the provider and the cache exist. Each control built with an id and
    // a frame tries again, so the font appears with the first one that finds both.
    if (state.Font || !provider || !cache)
        return;
    uint8_t width = 0;
    const uint32_t id = provider(&width);
    if (CCImageStrip* strip = cache->GetImageStrip(id, width, true)) {
        state.Font = std::make_unique<CCBitmapFont>(strip);
        state.Cache = cache;
    }
}

void CControl::SetBitmapFont(uint32_t resourceId, uint8_t glyphWidth) {
    // The old font goes first, so if no strip is found, GetFont falls back to the default font.
    BitmapFont.reset();
    CCBitmapCache* cache = GetBitmapCache();
    if (!cache)
        return;
    if (CCImageStrip* strip = cache->GetImageStrip(resourceId, glyphWidth, true))
        BitmapFont = std::make_unique<CCBitmapFont>(strip);
}

void CControl::SetOverlay(uint32_t bitmapId) {
    // Acts only on a change between no overlay and one. To exchange a bitmap, pass 0 first;
    // another id alone leaves the present overlay in place.
    if (bitmapId != 0 && !Overlay) {
        Overlay = CCCachedBitmap(bitmapId);
        Invalidate(false);
    } else if (bitmapId == 0 && Overlay) {
        CCReleaseBackground(Overlay);
        Overlay = nullptr;
        Invalidate(false);
    }
}

CCFont* CControl::GetFont() {
    // An explicit font wins over the control's own bitmap font, and that over the shared one. The
    // result is null when none of them exists.
    if (Font)
        return Font;
    if (BitmapFont)
        return BitmapFont.get();
    return GetDefaultBitmapFont();
}

// ---- Page-object slots ----

CCPageObject* CControl::ValueDisplayObject() const {
    // Casts sideways from the display interface to the page object that implements it, as in
    // CCTextCtrl; null if there is no display or it is no page object.
    return dynamic_cast<CCPageObject*>(ValueDisplay);
}

void CControl::SetEnabled(bool enabled, uint8_t alpha) {
    CCPageObject::SetEnabled(enabled, alpha);
    // The display follows its control, so that a disabled control does not leave an active-looking
    // text beside it. Visibility and groups are passed on likewise.
    if (CCPageObject* display = ValueDisplayObject())
        display->SetEnabled(enabled, alpha);
}

void CControl::SetVisible(bool visible) {
    CCPageObject::SetVisible(visible);
    if (CCPageObject* display = ValueDisplayObject())
        display->SetVisible(visible);
}

uint16_t CControl::SetGroups(uint16_t set, uint16_t clear) {
    const uint16_t bits = CCPageObject::SetGroups(set, clear);
    if (CCPageObject* display = ValueDisplayObject())
        display->SetGroups(set, clear);
    return bits;
}

bool CControl::HitTest(const CCPoint& point) {
    CCPoint probe = point;
    // A child control under the point takes the hit, so the parent reports none and the two do not
    // both react.
    if (FindIf(IsControlHit, &probe))
        return false;
    return CCPageObject::HitTest(point);
}

bool CControl::OnMessage(CCMsg* message) {
    const auto id = static_cast<uint32_t>(ControlId);
    switch (message->Code) {
    case CCMSG_ENABLE_BY_ID:
        if (message->Param1 != id)
            break;
        SetEnabled(message->Param2 != 0, 0);
        return true;
    case CCMSG_SHOW_GROUP_BY_ID:
        // The id is in Param2 and the group bits are in Param1, the reverse of enabling by id.
        if (message->Param2 != id)
            break;
        SelectGroups(static_cast<uint16_t>(message->Param1), 0);
        Invalidate(false);
        return true;
    case CCMSG_PARAMETER_UPDATE:
        if (id != CCID_NONE && id != CCID_ALWAYS_DISABLED && message->Param1 == id)
            SetEnabled(message->Disabled == 0, 0);
        // An update for id 0 concerns every control. For a control with id 5, updates for 5 and 0
        // go on to HandleMessage, and one for 7 is refused.
        if (message->Param1 > 0 && message->Param1 != id)
            return false;
        break;
    case CCMSG_TIMER:
        if (message->Param1 != CCTIMER_LONG_PRESS || !LongPressOn)
            break;
        // The 544 goes up from the control that was pressed, which need not be the control
        // that the tick reached first.
        if (CControl* pressed = PressedControl) {
            // Forgotten before the message is sent, so a further tick or a nested call cannot
            // report the same press twice.
            PressedControl = nullptr;
            CCMsg longPress(CCMSG_ENABLE_CHOICES, static_cast<uint32_t>(pressed->ControlId), 0.0f,
                            static_cast<CCPageObject*>(pressed));
            pressed->SendToParents(&longPress);
        }
        return true;
    default:
        break;
    }
    return HandleMessage(message);
}

void CControl::CancelLongPress(bool forgetControl) {
    if (CCPlatform* platform = GetPlatform())
        platform->KillTimer(CCTIMER_LONG_PRESS);
    if (forgetControl)
        PressedControl = nullptr;
}

bool CControl::OnMouse(CCMouseMsg* message) {
    if (!IsShown())
        return false;
    // Moves still get through to a disabled control, so that its hover state stays current.
    if (!Enabled && message->Code != CCMSG_MOUSEMOVE)
        return false;
    const CCPoint point{message->X, message->Y};
    switch (message->Code) {
    case CCMSG_HITPROBE:
        if (!HitTest(point))
            break;
        message->Source = this;
        return true;
    case CCMSG_LBUTTONDBLCLK:
        // Only the control under the pointer takes the double click; others pass it on as it
        // came, so that the one under the pointer still sees a double click.
        if (!HitTest(point))
            break;
        OnDoubleClick(point);
        // After the reset the message continues as an ordinary press, so HandleMouse needs no case
        // for double clicks and the second of two quick clicks still counts.
        message->Code = CCMSG_LBUTTONDOWN;
        [[fallthrough]];
    case CCMSG_LBUTTONDOWN:
        // Only notes the press and starts the timer; the press itself goes on to HandleMouse as
        // usual.
        if (LongPressOn && HitTest(point)) {
            PressedControl = this;
            LongPressStart = point;
            if (CCPlatform* platform = GetPlatform())
                platform->SetTimer(CCTIMER_LONG_PRESS, CCTIMER_LONG_PRESS_MS);
        }
        break;
    case CCMSG_LBUTTONUP:
        if (LongPressOn)
            CancelLongPress(true);
        break;
    case CCMSG_MOUSEMOVE: {
        const bool hit = HitTest(point);
        Hovered = hit ? 1 : 0;
        if (LongPressOn && PressedControl) {
            const CCPoint start = PressedControl->LongPressStart;
            // The distance is taken in 64 bits, since the difference of two 32-bit coordinates can
            // overflow. Moving further than the slop makes the press a drag and stops the timer.
            if (std::llabs(int64_t{point.x} - start.x) > CCLONG_PRESS_SLOP ||
                std::llabs(int64_t{point.y} - start.y) > CCLONG_PRESS_SLOP) {
                CancelLongPress(false);
                PressedControl->LongPressStart = {0, 0};
            }
        }
        // A control that has captured the mouse stays the hovered one even while the pointer is
        // outside it.
        if (static_cast<uint32_t>(ControlId) != CCID_NONE && (hit || Captured)) {
            CCPageManager* manager = GetManager();
            if (manager && manager->Hover != this)
                manager->SetHover(this);
        }
        break;
    }
    default:
        break;
    }
    const bool result = HandleMouse(message);
    // DrawnHover is the state at the last drawing, so a redraw is asked for only when the screen
    // no longer matches.
    if (DrawnHover != Hovered)
        Invalidate(true);
    return result;
}

void CControl::SetLongPressEnabled(bool enabled) {
    // A tick that arrives after switching off is not taken as a long press, because OnMessage
    // checks this switch.
    LongPressOn = enabled;
    if (!enabled)
        PressedControl = nullptr;
}

bool CControl::IsLongPressEnabled() {
    return LongPressOn;
}

void CControl::Draw(CCDrawContext* context) {
    // Cleared before drawing, so that a change made while drawing is marked anew.
    RedrawPending = 0;
    context->PushClip();
    context->IntersectClip(Frame);
    DrawContent(context);
    if (Overlay)
        context->DrawBitmap(Overlay, {Frame.left, Frame.top}, {0, 0},
                            {Frame.Width(), Frame.Height()});
    context->PopClip();
    // Drawn after the frame's clip is removed, as the text has its own rectangle that may lie
    // outside the frame. A linked display shows the value itself, so the text is then left out.
    if (ShowValueText && !ValueDisplay && !ValueText.empty() && GetParameterManager()) {
        context->PushClip();
        context->IntersectClip(ValueTextRect);
        FormatValueText();
        if (BitmapFont)
            context->DrawString(BitmapFont.get(), ValueText.data(), ValueTextRect, TextAlignRight);
        else
            context->DrawString(Font, ValueText.data(), ValueTextRect, TextAlignCentre);
        context->PopClip();
    }
    DrawnHover = Hovered;
}

// ---- Slots a control class fills ----

bool CControl::HandleMessage(CCMsg* message) {
    (void)message;
    return false;
}

bool CControl::HandleMouse(CCMouseMsg* message) {
    (void)message;
    return false;
}

void CControl::DrawContent(CCDrawContext* context) {
    (void)context;
}

void CControl::GetText(char* text, size_t size) {
    // The base control has no text and returns an empty one, so that callers can read the buffer
    // in any case.
    if (text && size > 0)
        text[0] = '\0';
}

void CControl::CentreValueText(uint8_t count) {
    (void)count;
}
