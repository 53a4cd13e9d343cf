/*
 * Shows text in a field, opens the in-place editor on a click and turns the committed text into a
 * value. HandleMouse hands the editor an id, and OnCommitted compares the id in the commit message
 * with it before it acts. Depending on LinkedControl, the text then goes to that control or to the
 * field's own value, after which ShowParameter replaces the typed text with the formatted one. The
 * label class at the end shares only the bounded copy and takes no input.
 */
#include "framework/controls/CCTextCtrl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/CCBitmap.h"
#include "framework/CCDrawAdapter.h"
#include "framework/CCDrawContext.h"
#include "framework/CCEditCtrl.h"
#include "model/PARAMETER_FIXEDSTRING.h"
#include "model/PARAMETER_MANAGER.h"

namespace {

// Copies at most size - 1 characters and terminates; nothing for a size of 0 or no buffer.
void CopyBounded(const char* text, char* buffer, size_t size) {
    if (!buffer || size == 0)
        return;
    size_t length = 0;
    // One place is kept for the terminator: with a size of 4, "abcdef" stops at length 3 and the
    // buffer receives "abc".
    if (text)
        while (length + 1 < size && text[length] != '\0')
            ++length;
    if (length)
        std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

// A text that begins with no number at all is a typo, not a value: read as a number it would
// become 0 and reach the pedal at once.
bool BeginsWithNumber(const char* text) {
    // strtod leaves end at the start of the text when it converts nothing. So "3 dB" passes, while
    // "dB" and an empty text do not.
    char* end = nullptr;
    (void)std::strtod(text, &end);
    return end != text;
}

} // namespace

// ---- CCTextCtrl ----

CCTextCtrl::CCTextCtrl(uint32_t id, const CCRect& rect, uint32_t bitmapId, CCPageObject* listener,
                       uint16_t groupBits)
    : CControl(id, rect, 0, 0, 0, listener, groupBits) {
    TakeBackground(bitmapId);
}

CCTextCtrl::CCTextCtrl(uint32_t id, const CCPoint& topLeft, uint32_t bitmapId,
                       CCPageObject* listener, uint16_t groupBits)
    : CControl(id, {topLeft.x, topLeft.y, topLeft.x, topLeft.y}, 0, 0, 0, listener, groupBits) {
    TakeBackground(bitmapId);
    // The frame starts with no width or height and takes its size from the bitmap; without a
    // bitmap it stays empty.
    if (Background)
        Frame = {topLeft.x, topLeft.y, topLeft.x + Background->Width,
                 topLeft.y + Background->Height};
}

CCTextCtrl::~CCTextCtrl() = default;

void CCTextCtrl::TakeBackground(uint32_t bitmapId) {
    if (bitmapId == 0)
        return;
    CCBitmap* bitmap = CCCachedBitmap(bitmapId);
    CCReleaseBackground(Background);
    Background = bitmap;
}

void CCTextCtrl::SetMaxLength(uint32_t length) {
    MaxLength = std::min(length, MaxTextLength);
}

void CCTextCtrl::SetText(const char* text, bool redraw) {
    // MaxLength is a public field that can be set past SetMaxLength, so it is capped again here.
    // The extra 1 is for the terminator: a MaxLength of 10 gives a size of 11.
    CopyBounded(text, Text, std::min<size_t>(MaxLength, MaxTextLength) + 1);
    if (redraw)
        Invalidate(true);
}

void CCTextCtrl::GetText(char* text, size_t size) {
    CopyBounded(Text, text, size);
}

bool CCTextCtrl::HitTest(const CCPoint& point) {
    // A field that is not clickable reports no hit, so the base class treats the pointer as being
    // outside it.
    if (!Clickable)
        return false;
    return CControl::HitTest(point);
}

uint32_t CCTextCtrl::GetCursor(const CCPoint& point) {
    return RectContainsPoint(Frame, point) ? CCCURSOR_TEXT : 0;
}

bool CCTextCtrl::HandleMouse(CCMouseMsg* message) {
    if (!Enabled || !Visible || !GroupVisible || !Clickable)
        return false;
    if (message->Code != CCMSG_LBUTTONDOWN || !RectContainsPoint(Frame, {message->X, message->Y}))
        return false;
    // A field that sticks out of its parent cannot be edited: the editor would cover what the
    // parent does not show.
    if (!Parent || Frame.left < Parent->Frame.left || Frame.top < Parent->Frame.top ||
        Frame.right > Parent->Frame.right || Frame.bottom > Parent->Frame.bottom)
        return false;
    // The edit runs under the linked control's id when there is one; OnCommitted checks Param1
    // against the same id.
    const uint32_t tag = LinkedControl ? static_cast<uint32_t>(LinkedControl->ControlId)
                                       : static_cast<uint32_t>(ControlId);
    CCEditCtrl::Open(tag, Frame.left, Frame.top, Frame.right, Frame.bottom, this, Text,
                     static_cast<uint16_t>(MaxLength & 0xFFFF), Password);
    return true;
}

bool CCTextCtrl::ShowParameter(uint32_t index) {
    PARAMETER_MANAGER* parameters = GetParameterManager();
    if (!parameters || !parameters->GetParameter(static_cast<int32_t>(index)))
        return false;
    // The value is formatted into a full-size buffer first, and SetText then cuts it to MaxLength.
    // Nothing is redrawn here, so callers invalidate the field themselves.
    char formatted[TextSize] = {};
    parameters->Format(static_cast<int32_t>(index), formatted);
    SetText(formatted, false);
    return true;
}

bool CCTextCtrl::HandleMessage(CCMsg* message) {
    switch (message->Code) {
    case CCMSG_PARAMETER_UPDATE:
        // The field shows its parameter as the parameter formats it, whatever the message holds.
        ShowParameter(static_cast<uint32_t>(ControlId));
        Invalidate(true);
        return true;
    case CCMSG_EDIT_COMMITTED:
        return OnCommitted(message);
    case CCMSG_EDIT_CANCELLED:
        return OnCancelled(message);
    default:
        return false;
    }
}

// Stores the typed text first, then decides what becomes of it. A commit whose id does not match
// changes no value, but the message still counts as handled. Text refused as a number is
// overwritten by the parameter's formatted value, if that parameter exists.
bool CCTextCtrl::OnCommitted(const CCMsg* message) {
    SetText(static_cast<const char*>(message->Pointer), false);
    PARAMETER_MANAGER* parameters = GetParameterManager();
    const auto ownId = static_cast<uint32_t>(ControlId);
    if (CControl* linked = LinkedControl) {
        const auto linkedId = static_cast<uint32_t>(linked->ControlId);
        if (message->Param1 == linkedId) {
            // A raw edit skips the number check, and the linked control receives the text as
            // typed.
            if (RawEdit) {
                linked->OnTextEdited(ownId, Text);
                Invalidate(true);
                return true;
            }
            if (!BeginsWithNumber(Text)) {
                // Nothing is sent; the field goes back to the value the control holds.
                ShowParameter(linkedId);
                Invalidate(true);
                return true;
            }
            // The linked control sets its value with force, so it writes its newly formatted
            // value back into this field on the way.
            linked->SetValueFromText(ownId, Text, true);
        }
        if (parameters && parameters->GetParameter(static_cast<int32_t>(ownId)))
            ShowParameter(linkedId);
    } else if (message->Param1 == ownId) {
        PARAMETER* parameter =
            parameters ? parameters->GetParameter(static_cast<int32_t>(ownId)) : nullptr;
        // A name is text; every other parameter holds a number.
        const bool isText = dynamic_cast<PARAMETER_FIXEDSTRING*>(parameter) != nullptr;
        // The number check needs a parameter to apply to: without one, any text goes on to
        // SetValueFromText, which does its own parsing.
        if (parameter && !isText && !BeginsWithNumber(Text)) {
            ShowParameter(ownId);
            Invalidate(true);
            return true;
        }
        // The last argument asks for a raw value, not a normalized one. As this field has no
        // range, a parsed 2.5 is stored as 2, while the notification still carries 2.5.
        SetValueFromText(ownId, Text, false);
        // Comes after the value has been sent, so that the field ends up with the parameter's
        // formatting instead of the typed text.
        ShowParameter(ownId);
    }
    Invalidate(true);
    return true;
}

// A linked control gets the message directly and the result is then false. Otherwise the message
// goes to the listener, or up through the parents when there is none.
bool CCTextCtrl::OnCancelled(CCMsg* message) {
    if (CControl* linked = LinkedControl) {
        linked->HandleMessage(message);
        return false;
    }
    if (Listener)
        SendToListener(message);
    else
        SendToParents(message);
    return true;
}

void DrawStretchableBackground(CCDrawContext* context, const CControl& control, int32_t endCap) {
    const CCBitmap* background = control.Background;
    if (!background)
        return;
    const CCColour savedTint = context->Tint;
    const CCColour& hover = control.HoverTint;
    // A hover tint of 0, 0, 0 means that no tint is set, so the current one stays.
    if (control.Hovered && (hover.R || hover.G || hover.B))
        context->Tint = hover;
    const CCRect& frame = control.Frame;
    const int32_t width = frame.right - frame.left;
    const int32_t height = frame.bottom - frame.top;
    const int32_t bitmapWidth = background->Width;
    if (width >= bitmapWidth) {
        context->DrawBitmap(background, {frame.left, frame.top}, {0, 0}, {0, 0});
    } else {
        // The end cap never reaches beyond the bitmap's own left edge.
        const int32_t cap = std::clamp(endCap, 0, bitmapWidth);
        // With a bitmap 100 wide, a frame 60 wide and a cap of 3, the left 57 pixels are drawn
        // first, then the bitmap's columns 97 to 99 at the frame's right end. In a frame narrower
        // than the cap only the cap is drawn, and it starts left of the frame.
        const int32_t leftPart = width - cap;
        if (leftPart > 0)
            context->DrawBitmap(background, {frame.left, frame.top}, {0, 0}, {leftPart, height});
        if (cap > 0)
            context->DrawBitmap(background, {frame.right - cap, frame.top},
                                {bitmapWidth - cap, 0}, {cap, height});
    }
    // The tint belongs to the shared context, so it is put back before the text and other controls
    // are drawn.
    context->Tint = savedTint;
}

void CCTextCtrl::DrawContent(CCDrawContext* context) {
    DrawStretchableBackground(context, *this, EndCapWidth);
    CCFont* font = GetFont();
    if (!font)
        return;
    if (Password) {
        char masked[TextSize] = {};
        // One asterisk per byte of the text. Text holds at most 255 characters, so the zeroed
        // buffer keeps its terminator.
        std::memset(masked, '*', std::strlen(Text));
        context->DrawString(font, masked, Frame, static_cast<int32_t>(TextAlign));
    } else {
        context->DrawString(font, Text, Frame, static_cast<int32_t>(TextAlign));
    }
}

// ---- CCStaticTextCtrl ----

CCStaticTextCtrl::CCStaticTextCtrl(uint32_t id, const CCRect& rect, CCFont* font, uint32_t bitmapId,
                                   CCPageObject* listener, uint16_t groupBits)
    : CControl(id, rect, 0, 0, 0, listener, groupBits) {
    if (font)
        SetFont(font);
    if (bitmapId != 0) {
        CCBitmap* bitmap = CCCachedBitmap(bitmapId);
        CCReleaseBackground(Background);
        Background = bitmap;
    }
}

void CCStaticTextCtrl::SetText(const char* text) {
    // A null pointer is turned into an empty text, since a std::string must not be assigned from
    // null.
    Text = text ? text : "";
    Invalidate(true);
}

bool CCStaticTextCtrl::HitTest(const CCPoint& point) {
    (void)point;
    return false;
}

void CCStaticTextCtrl::DrawContent(CCDrawContext* context) {
    if (Background)
        context->DrawBitmap(Background, {Frame.left, Frame.top}, {0, 0}, {0, 0});
    if (CCFont* font = GetFont())
        context->DrawString(font, Text.c_str(), Frame, static_cast<int32_t>(TextAlign));
}

void CCStaticTextCtrl::GetText(char* text, size_t size) {
    CopyBounded(Text.c_str(), text, size);
}
