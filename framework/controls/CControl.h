#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/CCColour.h"
#include "framework/CCPageObject.h"

class CCBitmap;
class CCBitmapFont;
class CControl;

// How a change of a control's value is passed on: whether the listener is told
// (CCMSG_VALUE_CHANGED), whether the control is redrawn, and whether that redraw is for the
// control alone. A flag left out is
// off, so `{}` stores the value silently and `{.Notify = true, .Redraw = true}` is a user's change.
struct ValueChange {
    bool Notify = false;
    bool Redraw = false;
    bool SelfOnly = false;
};

// The long-press timer: one-shot, as its id lies below the first repeating one.
constexpr uint32_t CCTIMER_LONG_PRESS = 259;
constexpr uint32_t CCTIMER_LONG_PRESS_MS = 400;
// A pointer that moves further than this from where it was pressed is no long press.
constexpr int32_t CCLONG_PRESS_SLOP = 8;

// What a control needs of the text field that shows its formatted value (the text field derives
// from it besides its control base). The two sides know each other: the control holds the field
// as its ValueDisplay, the field holds the control as LinkedControl, and whichever goes first
// unlinks the other, so neither is left pointing at a freed object.
class CCValueDisplay {
public:
    CCValueDisplay() = default;
    CCValueDisplay(const CCValueDisplay&) = delete;
    CCValueDisplay& operator=(const CCValueDisplay&) = delete;
    virtual ~CCValueDisplay();

    // Takes the formatted value; redraws itself when asked.
    virtual void SetText(const char* text, bool redraw) = 0;

    // The control whose value the field shows; set by CControl::SetValueDisplay.
    CControl* LinkedControl = nullptr;
};

// The base of every control that holds a value: an integer value with a minimum, a maximum and
// the range that the normalized conversions divide by; every change passes through
// SetValueCore, which clamps or wraps it, reports it upward (CCMSG_VALUE_CHANGED), updates a
// linked value text, switches a group of sibling panels and redraws. The control's id is the index
// of the parameter it edits.
class CControl : public CCPageObject {
public:
    CCPoint LongPressStart;
    int32_t ControlId = 0;
    int32_t Value = 0;
    int32_t Min = 0;
    int32_t Max = 0;
    int32_t Range = 1; // never 0
    uint16_t GroupSelectorMask = 0;
    uint8_t GroupSelector = 0;
    uint8_t FloatMode = 0;
    uint8_t RedrawPending = 0;
    uint8_t Hovered = 0;
    uint8_t DrawnHover = 0;
    uint8_t NotifyOnModelUpdate = 0;
    uint8_t Wrap = 0;
    uint8_t ShowValueText = 0;
    CCColour ValueTextColour{0, 0, 0, 255};
    CCRect ValueTextRect;
    CCValueDisplay* ValueDisplay = nullptr;
    // The formatted value; empty until whoever turns the value text on gives it a size
    // (AllocateValueText). Every write into it is bounded by that size.
    std::vector<char> ValueText;
    std::unique_ptr<CCBitmapFont> BitmapFont;
    CCBitmap* Overlay = nullptr;
    CCColour HoverTint{0, 0, 0, 0};

    CControl();
    CControl(uint32_t id, const CCRect& rect, int32_t min, int32_t max, int32_t value,
             CCPageObject* listener, uint16_t groupBits);
    ~CControl() override;

    // Page-object slots.
    bool OnMessage(CCMsg* message) override;
    bool OnMouse(CCMouseMsg* message) override;
    void SetEnabled(bool enabled, uint8_t alpha) override;
    void SetVisible(bool visible) override;
    bool HitTest(const CCPoint& point) override;
    void Draw(CCDrawContext* context) override;
    uint16_t SetGroups(uint16_t set, uint16_t clear) override;
    CCFont* GetFont() override;

    // The control's own slots, in their order.
    virtual void ResendValue(ValueChange change);
    virtual void SetValueForced(int32_t value, ValueChange change);
    virtual void SetValue(int32_t value, ValueChange change);
    virtual void SetNormalizedValue(float value);
    virtual void ResetToDefault();
    virtual void OnDoubleClick(const CCPoint& point);
    virtual float ToNormalized(int32_t value);
    virtual bool HandleMessage(CCMsg* message);
    virtual bool HandleMouse(CCMouseMsg* message);
    virtual void DrawContent(CCDrawContext* context);
    virtual void GetText(char* text, size_t size);
    virtual void CentreValueText(uint8_t count);
    virtual void SetValueFromText(uint32_t id, const char* text, bool normalized);
    virtual void OnTextEdited(uint32_t id, const char* text);
    virtual void SetValueEx(int32_t value, ValueChange change, bool force);
    virtual bool IsContentChanged();
    // Asks for the redraw that a change of the value needs: the whole control, unless a class
    // knows which part of it the value changed.
    virtual void InvalidateValue(bool selfOnly) { Invalidate(selfOnly); }

    void SetRange(int32_t min, int32_t max);
    // A normalized value (or, in float mode, the value itself) as an integer value. A value that
    // is not a finite number gives the current value, so it changes nothing.
    int32_t FromNormalized(float value) const;
    void SetValueFromModel(int32_t value, bool redraw, bool selfOnly);
    void SetNotifyOnModelUpdate(bool notify) { NotifyOnModelUpdate = notify ? 1 : 0; }
    void RefreshValue();
    // Stores the integer part of a value as it is; a value that is not finite is refused.
    void SetRawFloatValue(float value, ValueChange change);
    void SetValueDisplay(CCValueDisplay* display);
    void SetGroupSelector(bool on, uint16_t baseMask);
    void EnsureDefaultBitmapFont();
    void SetBitmapFont(uint32_t resourceId, uint8_t glyphWidth);
    void SetOverlay(uint32_t bitmapId);
    void OnSelectionMade() {}
    void SetValueCore(int32_t value, float floatValue, ValueChange change, bool force);

    // A buffer of that size (terminator included) for the formatted value.
    void AllocateValueText(size_t size);
    // The formatted value, or null while there is no buffer.
    const char* GetValueText() const { return ValueText.empty() ? nullptr : ValueText.data(); }

    // The process-wide long-press switch, off unless turned on.
    static void SetLongPressEnabled(bool enabled);
    static bool IsLongPressEnabled();

private:
    // Formats the parameter of this control's id into ValueText; false when nothing was written.
    bool FormatValueText();
    CCPageObject* ValueDisplayObject() const;
    void CancelLongPress(bool forgetControl);
};

// The bitmap font that controls without one of their own use, made from the installed
// bitmap-font provider; null while none is installed.
CCBitmapFont* GetDefaultBitmapFont();
