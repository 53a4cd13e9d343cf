#pragma once

#include "platform/Event.h"

// What the editor may ask of the main window that hosts it (the main window lives above the
// editor, so the editor knows it only through this).
class CCMainWindow {
public:
    virtual ~CCMainWindow() = default;
    virtual platform::WindowId GetMainWindow() const = 0;
    // Keeps the window above all others, or makes it an ordinary window again.
    virtual void SetTopmost(bool on) = 0;
    // Shows the window with what the editor has copied to it so far: the editor asks for this
    // once its first frame is there, before it builds its page and reads the pedal. A host
    // that shows its window only with the whole page does nothing here.
    virtual void ShowFirstFrame() {}
};
