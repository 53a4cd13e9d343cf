// The window procedure of a page tree: how the platform's events become framework messages.

#include "framework/CCPageManager.h"

#include "base/CCMsg.h"
#include "platform/Cursor.h"
#include "platform/EventLoop.h"
#include "platform/Window.h"

namespace {

using platform::Event;
using platform::EventType;
using platform::MouseButton;

// The release that ends a drag whose capture was taken away lies outside every object, so that
// the holder lets go without taking it for a click.
constexpr int32_t ReleasePoint = -32768;

CCMouseMsg MouseMessage(uint16_t code, const Event& event) {
    CCMouseMsg message(code, event.Client.x, event.Client.y);
    message.ScreenX = event.Screen.x;
    message.ScreenY = event.Screen.y;
    message.Shift = event.Shift ? 1 : 0;
    message.Ctrl = event.Ctrl ? 1 : 0;
    return message;
}

} // namespace

void CCPageManager::DispatchPlatformEvent(const Event& event) {
    CCAutoLock lock(Lock);
    const bool left = event.Button == MouseButton::Left;
    const bool right = event.Button == MouseButton::Right;
    switch (event.Type) {
    case EventType::MouseMove: {
        CCMouseMsg move = MouseMessage(CCMSG_MOUSEMOVE, event);
        DispatchMessage(&move);
        break;
    }
    case EventType::MouseDown:
        if (left) {
            OnLeftPress(event);
        } else if (right) {
            platform::SetMouseCapture(Window, true);
            CCMouseMsg down = MouseMessage(CCMSG_RBUTTONDOWN, event);
            DispatchMessage(&down);
        }
        break;
    case EventType::MouseUp:
        if (left || right) {
            platform::SetMouseCapture(Window, false);
            CCMouseMsg up = MouseMessage(left ? CCMSG_LBUTTONUP : CCMSG_RBUTTONUP, event);
            DispatchMessage(&up);
        }
        break;
    case EventType::MouseDoubleClick:
        if (left)
            CloseEditControl();
        if (left || right) {
            CCMouseMsg twice =
                MouseMessage(left ? CCMSG_LBUTTONDBLCLK : CCMSG_RBUTTONDBLCLK, event);
            DispatchMessage(&twice);
        }
        break;
    case EventType::Wheel:
        OnWheel(event);
        break;
    case EventType::KeyDown:
    case EventType::KeyUp: {
        CCMsg key(event.Type == EventType::KeyDown ? CCMSG_KEYDOWN : CCMSG_KEYUP,
                  CCMapKeyCode(event.Key));
        DispatchMessage(&key);
        break;
    }
    case EventType::Timer: {
        // A one-shot timer is disarmed before its tick runs, so that the tick may start it again.
        if (Platform)
            Platform->BeforeTick(event.TimerId);
        CCMsg tick(CCMSG_TIMER, event.TimerId);
        DispatchMessage(&tick);
        break;
    }
    case EventType::CaptureLost: {
        // Something else took the mouse (a box, another window): the drag ends here.
        const CCPoint screen = platform::GetCursorScreenPos();
        CCMouseMsg up(CCMSG_LBUTTONUP, ReleasePoint, ReleasePoint);
        up.ScreenX = screen.x;
        up.ScreenY = screen.y;
        DispatchMessage(&up);
        break;
    }
    case EventType::Paint:
        // A paint request without width stands for the whole window.
        CopyToScreen(event.Rect.left == event.Rect.right ? Frame : event.Rect);
        break;
    default:
        break;
    }
}

void CCPageManager::OnLeftPress(const Event& event) {
    // A press in the window takes the keyboard from an open edit box, which commits it.
    CloseEditControl();
    platform::FocusWindow(Window);
    CCMouseMsg probe(CCMSG_HITPROBE, event.Client.x, event.Client.y);
    DispatchMessage(&probe);
    if (!probe.Source) {
        OnUnclaimedPress(event);
        return;
    }
    platform::SetMouseCapture(Window, true);
    CCMouseMsg down = MouseMessage(CCMSG_LBUTTONDOWN, event);
    down.Source = probe.Source;
    DispatchMessage(&down);
}

void CCPageManager::OnWheel(const Event& event) {
    // Nothing turns while a box, dialog or menu asks its question: the answer might depend on
    // the value the wheel would change.
    if (!AcceptsWheel() || platform::NestedLoopDepth() > 0)
        return;
    CCMouseMsg wheel(CCMSG_MOUSEWHEEL, event.Client.x, event.Client.y);
    wheel.Param1 = static_cast<uint32_t>(event.WheelDelta);
    wheel.Shift = event.Shift ? 1 : 0;
    wheel.Ctrl = event.Ctrl ? 1 : 0;
    DispatchMessage(&wheel);
}
