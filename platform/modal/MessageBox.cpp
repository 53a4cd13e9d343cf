/*
 * Shows a modal box with an icon, wrapped text and one or two buttons, and returns the answer.
 * ShowMessageBox first settles the cases that need no window, a program that is ending or a
 * scripted answer, and otherwise builds a MessageBoxWindow and runs it. The constructor fixes
 * lines, buttons and size, so Run can place the window and draw at once. Run then waits in a
 * nested loop while events change focus and pressed state or reach Finish, whose flag ends the
 * loop.
 */
#include "platform/modal/MessageBox.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/Window.h"
#include "platform/modal/ModalCanvas.h"
#include "platform/modal/ModalScript.h"

namespace platform {

namespace {

using detail::ModalCanvas;
namespace look = detail::look;

constexpr int32_t Margin = 16;
constexpr int32_t CaptionHeight = 26;
constexpr int32_t IconSize = 32;
constexpr int32_t ButtonWidth = 84;
constexpr int32_t ButtonHeight = 26;
constexpr int32_t ButtonGap = 8;
constexpr int32_t LineHeight = 18;
// Text of the full 420 makes the box 16 + 32 + 12 + 420 + 16 = 496 wide.
constexpr double MaxTextWidth = 420;

// Rect stays empty until the MessageBoxWindow constructor has worked out the box size; drawing and
// hit-testing both use it.
struct Button {
    const char* Label;
    BoxAnswer Answer;
    CCRect Rect;
};

// What Escape and closing the box answer.
BoxAnswer DismissAnswer(BoxStyle style) {
    switch (style) {
    case BoxStyle::OkCancelWarning:
        return BoxAnswer::Cancel;
    case BoxStyle::YesNoInfo:
        // ShowFileDialog replaces an existing file only on Yes, so dismissing its question leaves
        // the file alone.
        return BoxAnswer::No;
    default:
        return BoxAnswer::Ok;
    }
}

// Boxes with one button answer it whatever the user did to close them.
BoxAnswer Normalise(BoxStyle style, BoxAnswer answer) {
    switch (style) {
    case BoxStyle::OkCancelWarning:
        // Anything but the agreeing answer counts as a refusal: a scripted Yes for this style
        // becomes Cancel.
        return answer == BoxAnswer::Ok ? BoxAnswer::Ok : BoxAnswer::Cancel;
    case BoxStyle::YesNoInfo:
        return answer == BoxAnswer::Yes ? BoxAnswer::Yes : BoxAnswer::No;
    default:
        return BoxAnswer::Ok;
    }
}

// x and y are the top left corner of a 32 by 32 square, so c is 16, its centre. The warning is a
// triangle with its own mark; the other styles share a disc of radius 15 and differ in colour and
// sign.
void DrawIcon(const ModalCanvas& canvas, BoxStyle style, double x, double y) {
    cairo_t* cr = canvas.Cr();
    const double c = IconSize / 2.0;
    if (style == BoxStyle::OkCancelWarning) {
        canvas.SetColour(0xF2C300);
        cairo_move_to(cr, x + c, y + 1);
        cairo_line_to(cr, x + IconSize - 1, y + IconSize - 2);
        cairo_line_to(cr, x + 1, y + IconSize - 2);
        cairo_close_path(cr);
        cairo_fill(cr);
        canvas.SetColour(0x000000);
        cairo_rectangle(cr, x + c - 1.5, y + 10, 3, 11);
        cairo_rectangle(cr, x + c - 1.5, y + 24, 3, 3);
        cairo_fill(cr);
        return;
    }
    canvas.SetColour(style == BoxStyle::OkError ? 0xD93025 : 0x2F6FD6);
    cairo_arc(cr, x + c, y + c, c - 1, 0, 2 * M_PI);
    cairo_fill(cr);
    canvas.SetColour(0xFFFFFF);
    if (style == BoxStyle::OkError) {
        cairo_set_line_width(cr, 3.5);
        cairo_move_to(cr, x + 10, y + 10);
        // The second move_to starts a separate stroke; without it the two bars of the cross would
        // be joined by a line.
        cairo_line_to(cr, x + 22, y + 22);
        cairo_move_to(cr, x + 22, y + 10);
        cairo_line_to(cr, x + 10, y + 22);
        cairo_stroke(cr);
    } else {
        cairo_rectangle(cr, x + c - 1.75, y + 13, 3.5, 12);
        cairo_arc(cr, x + c, y + 8.5, 2.2, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

class MessageBoxWindow {
public:
    MessageBoxWindow(WindowId owner, std::string_view caption, std::string_view text,
                     BoxStyle style)
        : Owner(owner), Caption(caption), Style(style) {
        Lines = detail::WrapText(text, MaxTextWidth);
        // The caption is not wrapped, so a long one widens the box: measured at 500 it counts as
        // 516 and gives a width of 592.
        double textWidth = detail::MeasureText(Caption) + 2 * 8;
        for (const auto& line : Lines)
            textWidth = std::max(textWidth, detail::MeasureText(line));
        if (style == BoxStyle::OkCancelWarning)
            Buttons = {{"OK", BoxAnswer::Ok, {}}, {"Cancel", BoxAnswer::Cancel, {}}};
        else if (style == BoxStyle::YesNoInfo)
            Buttons = {{"Yes", BoxAnswer::Yes, {}}, {"No", BoxAnswer::No, {}}};
        else
            Buttons = {{"OK", BoxAnswer::Ok, {}}};

        // Two buttons take 2 * 84 + 8 = 176. With the margins that is 208, so the minimum width of
        // 260 still leaves room for them.
        const int32_t buttonsWidth = static_cast<int32_t>(Buttons.size()) * ButtonWidth +
                                     static_cast<int32_t>(Buttons.size() - 1) * ButtonGap;
        const int32_t textHeight = static_cast<int32_t>(Lines.size()) * LineHeight;
        Width =
            std::max({Margin + IconSize + 12 + static_cast<int32_t>(std::ceil(textWidth)) + Margin,
                      buttonsWidth + 2 * Margin, 260});
        // The body is at least as tall as the icon: one line (18) counts as 32 and gives a height
        // of 132, three lines (54) give 154.
        const int32_t body = std::max(textHeight, IconSize);
        Height = CaptionHeight + Margin + body + Margin + ButtonHeight + Margin;
        // The row is right-aligned: at width 260 two buttons start at 68 and 160, and the second
        // ends at 244, one margin from the edge.
        int32_t x = Width - Margin - buttonsWidth;
        const int32_t y = Height - Margin - ButtonHeight;
        for (auto& button : Buttons) {
            button.Rect = {x, y, x + ButtonWidth, y + ButtonHeight};
            x += ButtonWidth + ButtonGap;
        }
    }

    BoxAnswer Run() {
        // Centred over the owner, or over the screen when there is none.
        CCRect over{0, 0, GetScreenSize().x, GetScreenSize().y};
        CCRect ownerRect;
        if (Owner != NoWindow && GetWindowRect(Owner, ownerRect))
            over = ownerRect;
        WindowDesc desc;
        desc.Kind = WindowKind::Dialog;
        desc.Title = Caption;
        desc.Width = Width;
        desc.Height = Height;
        // The offset may be negative: a box 260 wide over an owner 200 wide at 100 starts at 70.
        desc.Left = over.left + (over.Width() - Width) / 2;
        desc.Top = over.top + (over.Height() - Height) / 2;
        desc.Owner = Owner;
        desc.Visible = true;
        desc.Modal = true;
        Id = CreateWindow(desc);
        // Without a window nobody can be asked, so the question counts as dismissed.
        if (Id == NoWindow)
            return DismissAnswer(Style);
        // The handler keeps a pointer to this object, which therefore must not move or go away
        // before DestroyWindow below.
        SetWindowHandler(Id, [this](const Event& event) { Handle(event); });
        FocusWindow(Id);
        Draw();

        NestedLoopRules rules;
        if (Owner != NoWindow)
            rules.Blocked.push_back(Owner);
        const NestedLoopResult result = RunNestedLoop([this] { return Answered; }, rules);
        DestroyWindow(Id);
        // The owner may have been destroyed while the nested loop ran, so it is looked up again
        // before it gets the focus.
        if (Owner != NoWindow && WindowExists(Owner))
            FocusWindow(Owner);
        // An answer given before the loop was told to quit still counts.
        if (result == NestedLoopResult::Quit && !Answered)
            return DismissAnswer(Style);
        return Answer;
    }

private:
    void Finish(BoxAnswer answer) {
        // The first answer wins; events that still arrive before the loop looks at Answered cannot
        // change it.
        if (Answered)
            return;
        Answer = answer;
        Answered = true;
    }

    int ButtonAt(CCPoint point) const {
        for (size_t i = 0; i < Buttons.size(); ++i)
            if (RectContainsPoint(Buttons[i].Rect, point))
                return static_cast<int>(i);
        return -1;
    }

    void Handle(const Event& event) {
        switch (event.Type) {
        case EventType::Paint:
            Draw();
            break;
        case EventType::Close:
            Finish(DismissAnswer(Style));
            break;
        case EventType::KeyDown:
            HandleKey(event);
            break;
        case EventType::MouseDown:
        case EventType::MouseDoubleClick:
            if (event.Button == MouseButton::Left) {
                // A press beside the buttons gives -1 and leaves the focus where it was.
                Pressed = ButtonAt(event.Client);
                if (Pressed >= 0)
                    Focused = Pressed;
                Draw();
            }
            break;
        case EventType::MouseUp:
            if (event.Button == MouseButton::Left) {
                const int over = ButtonAt(event.Client);
                const int pressed = Pressed;
                // Cleared before the redraw, so a button left with the mouse held down is not
                // drawn pressed any longer. Pressing No and releasing over Yes answers nothing.
                Pressed = -1;
                if (pressed >= 0 && over == pressed)
                    Finish(Buttons[static_cast<size_t>(pressed)].Answer);
                else
                    Draw();
            }
            break;
        default:
            break;
        }
    }

    void HandleKey(const Event& event) {
        const int count = static_cast<int>(Buttons.size());
        switch (event.Key) {
        case vk::Return:
        case vk::Space:
            Finish(Buttons[static_cast<size_t>(Focused)].Answer);
            return;
        case vk::Escape:
            Finish(DismissAnswer(Style));
            return;
        case vk::Tab:
            // Adding count - 1 steps back without going below zero: with two buttons, 0 becomes 1;
            // with one, the focus stays at 0.
            Focused = (Focused + (event.Shift ? count - 1 : 1)) % count;
            break;
        case vk::Left:
        case vk::Up:
            Focused = (Focused + count - 1) % count;
            break;
        case vk::Right:
        case vk::Down:
            Focused = (Focused + 1) % count;
            break;
        default:
            // The first letters answer at once, as the system's boxes do (Y, N).
            for (const auto& button : Buttons)
                if (event.Key == static_cast<uint32_t>(button.Label[0]) &&
                    (button.Answer == BoxAnswer::Yes || button.Answer == BoxAnswer::No)) {
                    // Only Yes and No have a letter; O and C do nothing in a box with OK and
                    // Cancel.
                    Finish(button.Answer);
                    return;
                }
            return;
        }
        Draw();
    }

    // Paints the whole box afresh from Focused and Pressed, so whoever changes either calls this
    // afterwards. Id must already name the window, as Present needs it.
    void Draw() {
        ModalCanvas canvas(Width, Height);
        canvas.FillRect({0, 0, Width, Height}, look::Face);
        canvas.FillRect({0, 0, Width, CaptionHeight}, 0x3C4650);
        canvas.Text(Caption, 8, 18, 0xFFFFFF);
        canvas.FrameRect({0, 0, Width, Height}, look::Frame);

        const int32_t bodyTop = CaptionHeight + Margin;
        DrawIcon(canvas, Style, Margin, bodyTop);
        const int32_t textHeight = static_cast<int32_t>(Lines.size()) * LineHeight;
        // Text shorter than the icon is centred beside it: one line moves down by (32 - 18) / 2 =
        // 7. From two lines (36) on, it starts at the top of the body.
        double y = bodyTop + std::max(0, (IconSize - textHeight) / 2) + 13;
        for (const auto& line : Lines) {
            canvas.Text(line, Margin + IconSize + 12, y, look::Text);
            y += LineHeight;
        }
        for (size_t i = 0; i < Buttons.size(); ++i) {
            const Button& button = Buttons[i];
            const bool pressed = static_cast<int>(i) == Pressed;
            canvas.FillRect(button.Rect, pressed ? look::ButtonPressed : look::Button);
            canvas.FrameRect(button.Rect,
                             static_cast<int>(i) == Focused ? look::Highlight : look::Frame);
            if (static_cast<int>(i) == Focused) {
                const CCRect inner{button.Rect.left + 1, button.Rect.top + 1, button.Rect.right - 1,
                                   button.Rect.bottom - 1};
                canvas.FrameRect(inner, look::Highlight);
            }
            const double w = canvas.TextWidth(button.Label);
            canvas.Text(button.Label, button.Rect.left + (ButtonWidth - w) / 2,
                        button.Rect.top + 17, look::Text);
        }
        canvas.Present(Id);
    }

    WindowId Owner;
    std::string Caption;
    BoxStyle Style;
    std::vector<std::string> Lines;
    std::vector<Button> Buttons;
    int32_t Width = 0;
    int32_t Height = 0;
    WindowId Id = NoWindow;
    // An index into Buttons, kept in range because it takes only a button that was hit or a
    // remainder by their count. Starting at 0, Return in a fresh box answers Yes or OK.
    int Focused = 0;
    int Pressed = -1;
    bool Answered = false;
    BoxAnswer Answer = BoxAnswer::Cancel;
};

} // namespace

BoxAnswer ShowMessageBox(WindowId owner, std::string_view caption, std::string_view text,
                         BoxStyle style) {
    // The program is ending: a box would only be cancelled at once.
    if (TerminationRequested())
        return DismissAnswer(style);
    if (detail::ModalsScripted()) {
        const headless::MessageBoxCall call{owner, std::string(caption), std::string(text), style};
        const auto scripted = detail::TakeScriptedBox(call);
        if (!scripted) {
            // The result does not matter here, since either way the box counts as dismissed.
            detail::WaitScripted(owner, 0);
            return DismissAnswer(style);
        }
        if (!detail::WaitScripted(owner, scripted->AfterMs))
            return DismissAnswer(style);
        // A script may name an answer the style has no button for; callers still get only one the
        // real box could give.
        return Normalise(style, scripted->Answer);
    }
    MessageBoxWindow box(owner, caption, text, style);
    return box.Run();
}

} // namespace platform
