#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/controls/CControl.h"

class CCFont;

// The cursor shown over an editable text field.
constexpr uint32_t CCCURSOR_TEXT = 300;

// A one-line text field: a stretchable background bitmap and a text. A click opens the in-place
// editor over it, and the committed text becomes the value of its parameter or of the control
// whose value it displays.
class CCTextCtrl : public CControl, public CCValueDisplay {
public:
    static constexpr uint32_t TextSize = 256;
    static constexpr uint32_t MaxTextLength = TextSize - 1;

    char Text[TextSize] = {};
    uint32_t MaxLength = MaxTextLength;
    bool RawEdit = false;
    bool Clickable = true;
    bool Password = false;
    int32_t EndCapWidth = 3;

    CCTextCtrl(uint32_t id, const CCRect& rect, uint32_t bitmapId, CCPageObject* listener,
               uint16_t groupBits);
    CCTextCtrl(uint32_t id, const CCPoint& topLeft, uint32_t bitmapId, CCPageObject* listener,
               uint16_t groupBits);
    ~CCTextCtrl() override;

    void SetText(const char* text, bool redraw) override;
    void SetClickable(bool clickable) { Clickable = clickable; }
    void SetPassword(bool password) { Password = password; }
    // At most MaxTextLength.
    void SetMaxLength(uint32_t length);
    void SetEndCapWidth(int32_t width) { EndCapWidth = width; }

    bool HitTest(const CCPoint& point) override;
    uint32_t GetCursor(const CCPoint& point) override;
    bool HandleMessage(CCMsg* message) override;
    bool HandleMouse(CCMouseMsg* message) override;
    void DrawContent(CCDrawContext* context) override;
    void GetText(char* text, size_t size) override;

private:
    void TakeBackground(uint32_t bitmapId);
    // Writes the formatted value of the parameter at index into the field; false when there is
    // no such parameter.
    bool ShowParameter(uint32_t index);
    bool OnCommitted(const CCMsg* message);
    bool OnCancelled(CCMsg* message);
};

// Draws a control's background bitmap over its frame as text fields and menus show it: whole
// when the frame is at least as wide as the bitmap, else the bitmap's left part and its
// rightmost endCap pixels at the frame's right end. A hover tint applies while hovered.
void DrawStretchableBackground(CCDrawContext* context, const CControl& control, int32_t endCap);

// A label: a background bitmap and a text of any length. It never takes the mouse.
class CCStaticTextCtrl : public CControl {
public:
    std::string Text;

    CCStaticTextCtrl(uint32_t id, const CCRect& rect, CCFont* font, uint32_t bitmapId,
                     CCPageObject* listener, uint16_t groupBits);

    void SetText(const char* text);

    bool HitTest(const CCPoint& point) override;
    void DrawContent(CCDrawContext* context) override;
    void GetText(char* text, size_t size) override;
};
