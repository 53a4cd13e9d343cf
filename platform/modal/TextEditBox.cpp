/*
 * Shows a TextEditModel in a dialog window of its own and feeds it that window's events. Open
 * creates the window; from then on HandleEvent passes keys and characters to the model, turns
 * mouse positions into caret positions through PositionAt, and calls Draw when the picture may
 * have changed. Draw settles Scroll and PositionAt reads it, so the two must lay out the text
 * alike. Return, Escape and loss of focus all end in Finish, which reports once; later events are
 * ignored.
 */
#include "platform/modal/TextEditBox.h"

#include <algorithm>
#include <cmath>

#include "platform/Window.h"
#include "platform/modal/ModalCanvas.h"

namespace platform {

namespace {
namespace look = detail::look;
constexpr int32_t Inset = 3; // between the border and the text
} // namespace

// Makes no window. Id stays NoWindow until Open sets it, and the destructor skips the window
// teardown while that holds, so a box whose window could not be made can simply be dropped.
TextEditBox::TextEditBox(Token, const TextEditBoxDesc& desc, EndHandler onEnd)
    : Model(desc.Limit, desc.Password), Align(desc.Align), FontHeight(desc.FontHeight),
      Owner(desc.Owner), OnEnd(std::move(onEnd)), Alive(std::make_shared<bool>(true)) {
    Model.SetText(desc.Text);
}

std::unique_ptr<TextEditBox> TextEditBox::Open(const TextEditBoxDesc& desc, EndHandler onEnd) {
    if (desc.Owner == NoWindow || !WindowExists(desc.Owner) || desc.Area.IsEmpty())
        return nullptr;
    auto box = std::make_unique<TextEditBox>(Token{}, desc, std::move(onEnd));
    const CCPoint corner = ClientToScreen(desc.Owner, {desc.Area.left, desc.Area.top});
    // Width and height carry over unchanged from the owner's client area; only the corner is
    // converted. Screen supplies the size for drawing and hit tests later on.
    box->Screen = {corner.x, corner.y, corner.x + desc.Area.Width(), corner.y + desc.Area.Height()};
    WindowDesc window;
    window.Kind = WindowKind::Dialog;
    window.Title = "edit";
    window.Left = corner.x;
    window.Top = corner.y;
    window.Width = desc.Area.Width();
    window.Height = desc.Area.Height();
    window.Owner = desc.Owner;
    window.Visible = true;
    box->Id = CreateWindow(window);
    if (box->Id == NoWindow)
        return nullptr;
    // The handler keeps a plain pointer. It stays valid when the unique_ptr is moved, since the
    // box itself does not move, and the destructor destroys the window along with the box.
    TextEditBox* self = box.get();
    SetWindowHandler(box->Id, [self](const Event& event) { self->HandleEvent(event); });
    FocusWindow(box->Id);
    StartTextInput(box->Id, CCRect{0, 0, desc.Area.Width(), desc.Area.Height()});
    box->Draw();
    return box;
}

TextEditBox::~TextEditBox() {
    *Alive = false;
    if (Id != NoWindow) {
        StopTextInput();
        DestroyWindow(Id);
    }
}

void TextEditBox::Finish(TextEditEnd end) {
    if (Ended)
        return;
    // Set before anything else runs, so events raised by stopping text input or by the handler
    // cannot report a second end.
    Ended = true;
    StopTextInput();
    // The handler may destroy the box; nothing of it is touched afterwards.
    if (OnEnd) {
        // A copy on the stack, because destroying the box also destroys OnEnd, and a function
        // object must outlive its own call.
        EndHandler handler = OnEnd;
        handler(end);
    }
}

size_t TextEditBox::PositionAt(int32_t x) {
    // Nothing is drawn on this canvas; it only measures text, with the same font as Draw so that
    // the widths agree.
    detail::ModalCanvas canvas(1, 1);
    detail::SelectFont(canvas.Cr(), FontHeight);
    const std::string shown = Model.DisplayText();
    const double width = canvas.TextWidth(shown);
    const double boxWidth = Screen.Width() - 2 * Inset;
    // The same origin as in Draw: alignment applies only to text narrower than the box, and wider
    // text is shifted left by Scroll.
    double origin = Inset - Scroll;
    if (width < boxWidth && Align == TextAlign::Right)
        origin = Inset + boxWidth - width;
    else if (width < boxWidth && Align == TextAlign::Center)
        origin = Inset + (boxWidth - width) / 2;
    // The caret goes to the character boundary nearest the point.
    size_t best = 0;
    double bestDistance = std::abs(x - origin);
    // Tries the boundary after each character. With the origin at 3 and characters 6 wide, the
    // boundaries lie at 3, 9 and 15, so a click at 10 gives position 1. On a tie the earlier
    // boundary stays.
    for (size_t i = 1; i <= shown.size(); ++i) {
        const double at = origin + canvas.TextWidth(std::string_view(shown).substr(0, i));
        const double distance = std::abs(x - at);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void TextEditBox::HandleEvent(const Event& event) {
    if (Ended)
        return;
    // Expires when the box is destroyed, so the check before the final redraw does not have to
    // read a member.
    const std::weak_ptr<bool> alive = Alive;
    bool redraw = false;
    switch (event.Type) {
    case EventType::KeyUp:
        if (event.Key == vk::Shift)
            ShiftDown = false;
        else if (event.Key == vk::Control)
            CtrlDown = false;
        break;
    case EventType::KeyDown: {
        if (event.Key == vk::Shift)
            ShiftDown = true;
        else if (event.Key == vk::Control)
            CtrlDown = true;
        // Shift and Ctrl count as held if either the event or the tracked key state says so.
        const TextEditKey result = Model.HandleKey(
            event.Key, event.Shift || ShiftDown, event.Ctrl || CtrlDown,
            [] { return GetClipboardText(); },
            [](const std::string& text) { SetClipboardText(text); });
        if (result == TextEditKey::Commit) {
            Finish(TextEditEnd::Commit);
            return;
        }
        if (result == TextEditKey::Cancel) {
            Finish(TextEditEnd::Cancel);
            return;
        }
        redraw = result == TextEditKey::Handled;
        break;
    }
    case EventType::Character:
        // Control keys come as key events; a character typed with Ctrl held is a shortcut.
        if (!event.Ctrl && !CtrlDown)
            redraw = Model.HandleCharacter(event.Character);
        break;
    case EventType::MouseDown:
    case EventType::MouseDoubleClick:
        if (event.Button != MouseButton::Left)
            break;
        // Client coordinates start at the box's own corner, hence the rectangle from 0, 0.
        if (!RectContainsPoint({0, 0, Screen.Width(), Screen.Height()}, event.Client)) {
            // A press outside the box (it holds the capture while selecting) takes the focus.
            Finish(TextEditEnd::FocusLost);
            return;
        }
        if (event.Type == EventType::MouseDoubleClick) {
            Model.SelectAll();
        } else {
            // Shift keeps the old anchor and extends the selection to the click. The capture keeps
            // moves coming while the pointer is outside the window, until the button is released.
            Model.SetCaret(PositionAt(event.Client.x), event.Shift);
            Selecting = true;
            SetMouseCapture(Id, true);
        }
        redraw = true;
        break;
    case EventType::MouseMove:
        if (Selecting) {
            // Extending leaves the anchor where the press put it, so the selection follows the
            // pointer in both directions.
            Model.SetCaret(PositionAt(event.Client.x), true);
            redraw = true;
        }
        break;
    case EventType::MouseUp:
        if (Selecting) {
            Selecting = false;
            SetMouseCapture(Id, false);
        }
        break;
    case EventType::Activate:
        if (!event.Active) {
            Finish(TextEditEnd::FocusLost);
            return;
        }
        break;
    case EventType::Close:
        Finish(TextEditEnd::FocusLost);
        return;
    case EventType::Paint:
        redraw = true;
        break;
    default:
        break;
    }
    if (redraw && !alive.expired())
        Draw();
}

void TextEditBox::Draw() {
    const int32_t width = Screen.Width();
    const int32_t height = Screen.Height();
    detail::ModalCanvas canvas(width, height);
    cairo_t* cr = canvas.Cr();
    detail::SelectFont(cr, FontHeight);
    canvas.FillRect({0, 0, width, height}, 0xFFFFFF);
    canvas.FrameRect({0, 0, width, height}, look::Frame);

    const std::string shown = Model.DisplayText();
    const double boxWidth = width - 2 * Inset;
    const double textWidth = canvas.TextWidth(shown);
    const double caretX = canvas.TextWidth(std::string_view(shown).substr(0, Model.Caret()));
    // Scroll so that the caret stays inside the box.
    if (textWidth <= boxWidth) {
        Scroll = 0;
    } else {
        // Scroll moves only as far as the caret needs. In a box 100 wide, a caret at 130 brings
        // Scroll from 0 to 30; moving it back to 20 then sets Scroll to 20.
        if (caretX - Scroll > boxWidth)
            Scroll = static_cast<int32_t>(std::ceil(caretX - boxWidth));
        if (caretX - Scroll < 0)
            Scroll = static_cast<int32_t>(std::floor(caretX));
        // Takes up the slack after deletions: if text 160 wide shrinks to 120, a Scroll of 60
        // drops to 20 and no gap is left on the right.
        Scroll = std::clamp(Scroll, 0, static_cast<int32_t>(std::ceil(textWidth - boxWidth)));
    }
    double origin = Inset - Scroll;
    if (textWidth < boxWidth && Align == TextAlign::Right)
        origin = Inset + boxWidth - textWidth;
    else if (textWidth < boxWidth && Align == TextAlign::Center)
        origin = Inset + (boxWidth - textWidth) / 2;

    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    // Centres the font's ascent and descent in the box: with height 20, ascent 9 and descent 3 the
    // baseline is 13, leaving 4 pixels above and below.
    const double baseline = (height + font.ascent - font.descent) / 2;
    cairo_save(cr);
    // Keeps scrolled text and the highlight off the one-pixel frame.
    cairo_rectangle(cr, 1, 1, width - 2, height - 2);
    cairo_clip(cr);
    if (Model.HasSelection()) {
        const double from =
            origin + canvas.TextWidth(std::string_view(shown).substr(0, Model.SelectionStart()));
        const double to =
            origin + canvas.TextWidth(std::string_view(shown).substr(0, Model.SelectionEnd()));
        canvas.SetColour(look::Highlight);
        cairo_rectangle(cr, from, 2, to - from, height - 4);
        cairo_fill(cr);
    }
    // The text in two inks: white on the selection, dark elsewhere.
    canvas.Text(shown, origin, baseline, look::Text);
    if (Model.HasSelection()) {
        const double from =
            origin + canvas.TextWidth(std::string_view(shown).substr(0, Model.SelectionStart()));
        const double to =
            origin + canvas.TextWidth(std::string_view(shown).substr(0, Model.SelectionEnd()));
        // The whole text is drawn again, clipped to the selection, so the glyphs land exactly on
        // the dark ones.
        cairo_save(cr);
        cairo_rectangle(cr, from, 0, to - from, height);
        cairo_clip(cr);
        canvas.Text(shown, origin, baseline, look::HighlightText);
        cairo_restore(cr);
    } else {
        // The caret, one pixel wide, is drawn only when nothing is selected.
        canvas.FillRect({static_cast<int32_t>(std::lround(origin + caretX)), 2,
                         static_cast<int32_t>(std::lround(origin + caretX)) + 1, height - 2},
                        look::Text);
    }
    cairo_restore(cr);
    canvas.Present(Id);
}

} // namespace platform
