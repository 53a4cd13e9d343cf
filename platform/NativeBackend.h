#pragma once

#include "base/CCRect.h"
#include "platform/Cursor.h"
#include "platform/Event.h"
#include "platform/Window.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What a backend does for the common loop (the files over platform/LoopInternal.h). Only
// top-level windows reach a backend; child windows, routing, timers, presents from other threads
// and the cursor counter are the loop's. Everything is called on the window thread except Wake.
namespace platform::detail {

constexpr uint32_t WaitForever = 0xFFFFFFFFu;

// Watches for as long as it lives: see NativeBackend::WatchPresses.
class PressWatch {
public:
    virtual ~PressWatch() = default;
};

// Where the pixels of a top-level window's image are kept.
struct Canvas {
    uint8_t* Pixels = nullptr;
    int32_t Width = 0;
    int32_t Height = 0;
    ptrdiff_t Pitch = 0;
};

class NativeBackend {
public:
    virtual ~NativeBackend() = default;

    virtual bool Start() = 0;
    virtual void Stop() = 0;

    virtual uint32_t Now() = 0;
    virtual void Sleep(uint32_t milliseconds) = 0;

    // Waits at most timeout for desktop events or a Wake and hands what arrived to
    // loop::EnqueueNative. A zero timeout only polls.
    virtual void Wait(uint32_t timeout) = 0;
    // Any thread: ends a Wait early.
    virtual void Wake() = 0;

    virtual bool CreateTopLevel(WindowId id, const WindowDesc& desc) = 0;
    virtual void DestroyTopLevel(WindowId id) = 0;
    virtual bool Show(WindowId id, bool visible) = 0;
    virtual bool Move(WindowId id, int32_t left, int32_t top) = 0;
    virtual bool GetRect(WindowId id, CCRect& rect) = 0;
    virtual bool SetTopmost(WindowId id, bool topmost) = 0;
    // Pixels as platform::SetWindowIcon takes them, already checked against the size.
    virtual bool SetIcon(WindowId id, int32_t width, int32_t height,
                         const std::vector<uint32_t>& pixels) = 0;
    virtual bool Minimise(WindowId id) = 0;
    virtual bool Restore(WindowId id) = 0;
    virtual bool IsMinimised(WindowId id) = 0;
    virtual bool Raise(WindowId id) = 0;
    virtual bool Focus(WindowId id) = 0;
    virtual bool SetColourKey(WindowId id, uint32_t rgb) = 0;
    virtual bool BeginDrag(WindowId id) = 0;
    virtual bool Capture(WindowId id, bool capture) = 0;

    // The image of a top-level window that presents write into: Width x Height pixels
    // 0xAARRGGBB, top row first, Pitch bytes apart. The loop writes into it from any thread, but
    // only under its table lock, under which it also makes every call that may move the image:
    // this one, and DestroyTopLevel. Null pixels for an unknown window.
    virtual Canvas GetCanvas(WindowId id) = 0;
    // Shows a rectangle (window coordinates, already clipped) of the canvas on the window.
    // changed holds the parts of it whose pixels may differ from what the window shows; the rest
    // the backend may leave as it is.
    virtual void ShowCanvas(WindowId id, const CCRect& rect,
                            const std::vector<CCRect>& changed) = 0;

    virtual CCPoint ScreenSize() = 0;
    virtual CCPoint WorkAreaSize() = 0;

    virtual bool SetSystemCursor(SystemCursor cursor) = 0;
    // The image is given the first time an id is selected; later selections pass null.
    virtual bool SetImageCursor(uint16_t id, const CursorImage* image) = 0;
    virtual void SetCursorVisible(bool visible) = 0;
    virtual bool Warp(CCPoint screen) = 0;
    virtual CCPoint CursorPos() = 0;
    virtual bool SetRelativeMouse(bool on) = 0;

    virtual void StartTextInput(WindowId id, const CCRect& area) = 0;
    virtual void StopTextInput() = 0;
    virtual std::string GetClipboard() = 0;
    virtual bool SetClipboard(const std::string& text) = 0;

    // The desktop's own id of a top-level window, for another program's window to stand over
    // it; 0 where there is none.
    virtual uint64_t DesktopWindowId(WindowId id) {
        (void)id;
        return 0;
    }

    // The shown windows of another program's process group (a chooser's) stand over the owner
    // as its modal dialogs; true when the group shows one. BringUp raises them and gives them
    // the keyboard. Where the backend cannot tell another program's windows, both are false.
    virtual bool StandOver(WindowId owner, int processGroup) {
        (void)owner;
        (void)processGroup;
        return false;
    }
    virtual bool BringUp(WindowId owner, int processGroup) {
        (void)owner;
        (void)processGroup;
        return false;
    }

    // While the watch lives, a press of a mouse button on any of the program's windows other
    // than those exempt names calls onPress, also when the nested loop withholds that press from
    // its window: the desktop gives a popup menu no other word of a click on the window it
    // blocks. Null where the backend needs no watch for that.
    virtual std::unique_ptr<PressWatch> WatchPresses(std::function<std::vector<WindowId>()> exempt,
                                                     std::function<void()> onPress) {
        (void)exempt;
        (void)onPress;
        return nullptr;
    }
};

std::unique_ptr<NativeBackend> MakeSdlBackend();
std::unique_ptr<NativeBackend> MakeHeadlessBackend();

// The backend that runs, null when none does. Window thread only.
NativeBackend* RunningBackend();

// The loop's side, for backends.
namespace loop {
// Queues an event of a top-level window (client point relative to it); the loop routes it to a
// child window, the captured window or the focused window as it is delivered.
void EnqueueNative(Event event);
// During an endless drag: adds relative motion and returns the screen point to report.
CCPoint EndlessMotion(int32_t dx, int32_t dy);
bool EndlessActive();
// Shows the whole canvas of a top-level window again, as it was last presented.
void ShowAgain(WindowId id);
} // namespace loop

} // namespace platform::detail
