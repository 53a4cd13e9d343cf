#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "base/CCRect.h"
#include "platform/Event.h"
#include "platform/modal/TextEdit.h"

namespace platform {

// How an edit box ended: Return, Escape, or the keyboard focus went elsewhere (a click outside
// the box, another window to the front).
enum class TextEditEnd { Commit, Cancel, FocusLost };

struct TextEditBoxDesc {
    WindowId Owner = NoWindow;
    CCRect Area;      // in the owner's client coordinates
    std::string Text; // selected as a whole when the box opens
    size_t Limit = 0; // characters; 0 for as many as the box holds
    bool Password = false;
    TextAlign Align = TextAlign::Left;
    double FontHeight = 10; // pixels
};

// A one-line edit box in a borderless window of its own over a field of its owner: caret,
// selection, clipboard, a length limit, a password mode. The end handler is called once, on the
// window thread, from the box's event handling; it may destroy the box.
class TextEditBox {
public:
    using EndHandler = std::function<void(TextEditEnd)>;

    // Null when the owner does not exist or the window cannot be made.
    static std::unique_ptr<TextEditBox> Open(const TextEditBoxDesc& desc, EndHandler onEnd);
    ~TextEditBox();
    TextEditBox(const TextEditBox&) = delete;
    TextEditBox& operator=(const TextEditBox&) = delete;

    std::string GetText() const { return Model.Text(); }
    const TextEditModel& State() const { return Model; }
    WindowId Window() const { return Id; }
    // The screen rectangle the box covers.
    CCRect ScreenRect() const { return Screen; }

    // The box's events; the window's handler calls it, tests may too.
    void HandleEvent(const Event& event);

private:
    struct Token {};

public:
    TextEditBox(Token, const TextEditBoxDesc& desc, EndHandler onEnd);

private:
    void Draw();
    size_t PositionAt(int32_t x);
    void Finish(TextEditEnd end);

    TextEditModel Model;
    TextAlign Align;
    double FontHeight;
    [[maybe_unused]] WindowId Owner;
    WindowId Id = NoWindow;
    CCRect Screen;
    int32_t Scroll = 0; // pixels of text scrolled out on the left
    bool Selecting = false;
    bool ShiftDown = false; // key events carry no modifier states of their own
    bool CtrlDown = false;
    bool Ended = false;
    EndHandler OnEnd;
    std::shared_ptr<bool> Alive;
};

} // namespace platform
