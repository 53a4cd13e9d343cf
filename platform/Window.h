#pragma once

#include "base/CCRect.h"
#include "platform/Event.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class WindowKind {
    Main,      // the borderless top-level window of the program
    Child,     // an area of its owner (Left and Top in the owner's client coordinates) that
               // receives the input over it and presents into it
    Dialog,    // a top-level window above its owner (message boxes, the text edit box)
    PopupMenu, // a borderless top-level window that takes the keyboard while it is open
};

struct WindowDesc {
    WindowKind Kind = WindowKind::Main;
    std::string Title;
    int32_t Left = 0; // screen coordinates, or the owner's client coordinates for a Child
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    WindowId Owner = NoWindow; // required for a Child
    bool Visible = false;
    bool AcceptFiles = false; // FilesDropped events for drops on the window
    // A box or menu that its owner waits on: while it is shown it stays above the owner, and
    // raising or focusing the owner raises and focuses it instead.
    bool Modal = false;
};

// All window calls are for the window thread. An unknown window is a failure (false, NoWindow or
// an empty result), never a crash.
WindowId CreateWindow(const WindowDesc& desc);
// Destroys the window and its child windows; their timers stop and their queued events are
// discarded. The owner of a shown box or menu is shown again at once where the box was.
bool DestroyWindow(WindowId window);
// The handler receives the window's events on the window thread. A handler may destroy its own
// window or run a nested loop.
bool SetWindowHandler(WindowId window, EventHandler handler);
bool WindowExists(WindowId window);

bool ShowWindow(WindowId window, bool visible);
// Moves a window (screen coordinates; owner's client coordinates for a child) without resizing.
bool MoveWindow(WindowId window, int32_t left, int32_t top);
// Screen rectangle of the window (for a child, of its area on the screen).
bool GetWindowRect(WindowId window, CCRect& rect);
bool SetTopmost(WindowId window, bool topmost);
bool IsTopmost(WindowId window);
// The icon the desktop shows for a top-level window: width x height pixels 0xAARRGGBB with
// straight alpha, top row first.
bool SetWindowIcon(WindowId window, int32_t width, int32_t height,
                   const std::vector<uint32_t>& pixels);
bool MinimiseWindow(WindowId window);
bool RestoreWindow(WindowId window);
bool IsMinimised(WindowId window);
// Raises the window above the other ordinary windows, without making it topmost. The shown
// windows it owns come above it again; while one of them is modal, they are raised in its place
// and the newest modal one takes the keyboard focus.
bool RaiseWindow(WindowId window);
// Gives the keyboard focus to the window (a child takes the key events of its top-level window),
// or to the newest modal window shown over it.
bool FocusWindow(WindowId window);
WindowId GetFocusWindow();

// The desktop's own id of the window's top-level window (the X window), with which another
// program's dialog can be made to stand over it; 0 where the desktop has none.
uint64_t GetDesktopWindowId(WindowId window);

// The shown windows of another program's process group (a chooser the program started) stand
// over the window's top-level window as its modal dialogs; true when the group shows one.
// BringProgramWindowsUp raises them and gives them the keyboard. Both false where the desktop
// cannot tell whose a window is.
bool KeepProgramWindowsOver(WindowId window, int processGroup);
bool BringProgramWindowsUp(WindowId window, int processGroup);

// Makes every pixel of exactly this colour (0xRRGGBB) transparent to the eye and to the mouse,
// as presented from now on (and in what is already on the window).
bool SetColourKey(WindowId window, uint32_t rgb = 0xFF00FF);

// The window follows the mouse until the left button is released: the move of a window by its
// caption, which the program starts for a left press that no object claims.
bool BeginWindowDrag(WindowId window);

// While captured, the window receives every mouse event, also outside it, until released. The
// window gets CaptureLost when the capture ends other than by its own release.
bool SetMouseCapture(WindowId window, bool capture);
WindowId GetMouseCapture();

CCPoint ClientToScreen(WindowId window, CCPoint client);
CCPoint ScreenToClient(WindowId window, CCPoint screen);

// The primary screen's size, and the area a maximised window may use on it.
CCPoint GetScreenSize();
CCPoint GetWorkAreaSize();

// A view of a 32-bit bottom-up image: the first row in memory is the bottom line; each pixel
// holds the bytes B, G, R, A. Stride is the distance of two rows in bytes (Width * 4 when packed).
struct BackBufferView {
    const uint8_t* Bits = nullptr;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Stride = 0;
};

// Shows the rectangle (client coordinates, same for buffer and window) of the buffer on the
// window, clipped to both. Any thread may call it: the pixels are copied before it returns and
// from another thread than the window thread the window thread shows them later; it never waits
// for the window thread.
bool PresentRect(WindowId window, const BackBufferView& buffer, const CCRect& rect);

// Typed text always arrives as Character events for the window with the keyboard focus (Return,
// Escape, Backspace and Tab too, as 13, 27, 8 and 9, after their KeyDown). The text edit box
// tells input methods where its text is with StartTextInput; StopTextInput ends that.
void StartTextInput(WindowId window, const CCRect& area);
void StopTextInput();
std::string GetClipboardText();
bool SetClipboardText(const std::string& text);

} // namespace platform
