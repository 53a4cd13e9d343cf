#include "editor/CCEditor.h"

#include "device/BriskoProcess.h"
#include "editor/BackPageLink.h"
#include "editor/CPrefs.h"

#include "framework/CCBitmap.h"
#include "framework/CCDrawContext.h"
#include "framework/CCPlatform.h"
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

CCEditor::CCEditor(CAudioEffect* effect)
    : AEffEditor(effect), CCPageManager(0, 0, EditorWidth, EditorHeight) {}

CCEditor::~CCEditor() {
    // The fade thread draws into the back buffer and calls CopyToScreen: it ends first.
    StopFades();
    Fader.Shutdown();
    if (Window != platform::NoWindow || BackBuffer)
        close();
    ReleaseContent();
}

bool CCEditor::GetRect(CCRect** rect) {
    static CCRect EditorRect{0, 0, EditorWidth, EditorHeight};
    if (rect)
        *rect = &EditorRect;
    return true;
}

bool CCEditor::open(platform::WindowId parent) {
    CCAutoLock lock(Lock);
    AEffEditor::open(parent);
    if (Window == platform::NoWindow) {
        platform::WindowDesc desc;
        desc.Kind = platform::WindowKind::Child;
        desc.Title = "Window";
        desc.Width = EditorWidth;
        desc.Height = EditorHeight;
        desc.Owner = parent;
        desc.Visible = true;
        Window = platform::CreateWindow(desc);
        if (Window == platform::NoWindow)
            return false;
        platform::SetWindowHandler(Window, [this](const Event& event) { EditorWindowProc(event); });
    }
    if (!BackBuffer && !CreateBackBuffer())
        return false;
    CreateContent();
    // The main window draws the whole tree once before it shows itself.
    DrawingEnabled = 0;
    return true;
}

void CCEditor::close() {
    CCAutoLock lock(Lock);
    if (Window != platform::NoWindow)
        platform::SetWindowHandler(Window, nullptr);
    Context = nullptr;
    BackContext.reset();
    BackBuffer.reset();
    if (Window != platform::NoWindow)
        platform::DestroyWindow(Window);
    Window = platform::NoWindow;
    AEffEditor::close();
}

bool CCEditor::CreateBackBuffer() {
    CCAutoLock lock(Lock);
    Context = nullptr;
    BackContext.reset();
    auto buffer = std::make_unique<CCBitmap>();
    if (!buffer->CreateDIB(static_cast<int16_t>(Width), static_cast<int16_t>(Height)))
        return false;
    // Like every drawing-context store: its alpha bytes count as opaque.
    buffer->AlphaIgnored = true;
    BackBuffer = std::move(buffer);
    BackContext = std::make_unique<CCDrawContext>(BackBuffer.get());
    Context = BackContext.get();
    return true;
}

void CCEditor::CopyToScreen(const CCRect& rect) {
    CCAutoLock lock(Lock);
    if (Window == platform::NoWindow || !BackBuffer)
        return;
    // The editor's window covers the main window from its corner, so the rectangle is the same
    // on both. The platform copies the pixels before it returns and never waits for the window
    // thread, so the fade thread may call this too.
    const platform::WindowId target = SystemWindow != platform::NoWindow ? SystemWindow : Window;
    CCDrawContext screen(
        [target](const CCBitmap& source, const CCRect& destination, CCPoint) {
            const platform::BackBufferView view{source.Pixels, source.Width, source.Height,
                                                source.RowBytes()};
            return platform::PresentRect(target, view, destination);
        },
        Width, Height);
    BackBuffer->BlitToDC(&screen, rect, {rect.left, rect.top});
}

void CCEditor::RequestClose() {
    Event close;
    close.Type = EventType::Close;
    close.Window = SystemWindow;
    platform::PostEvent(std::move(close));
}

void CCEditor::RequestMinimise() {
    const platform::WindowId main = SystemWindow;
    platform::PostTask([main] { platform::MinimiseWindow(main); });
}

void CCEditor::Paint(const CCRect& area) {
    // A paint request without width stands for the whole window.
    CopyToScreen(area.left == area.right ? ClientRect : area);
}

bool CCEditor::Dispatch(CCMsg& message) {
    return DispatchMessage(&message);
}

void CCEditor::OnLeftPress(const Event& event) {
    // A press in the window takes the keyboard from an open edit box, which commits it.
    CloseEditControl();
    platform::FocusWindow(Window);
    CCMouseMsg probe(CCMSG_HITPROBE, event.Client.x, event.Client.y);
    Dispatch(probe);
    if (!probe.Source) {
        // Nothing claims the point: the press moves the whole main window.
        platform::BeginWindowDrag(SystemWindow != platform::NoWindow ? SystemWindow : Window);
        return;
    }
    platform::SetMouseCapture(Window, true);
    CCMouseMsg down = MouseMessage(CCMSG_LBUTTONDOWN, event);
    down.Source = probe.Source;
    Dispatch(down);
}

void CCEditor::OnWheel(const Event& event) {
    // Nothing turns while a box, dialog or menu asks its question: the answer might depend on
    // the value the wheel would change.
    if (!ContentCreated || platform::NestedLoopDepth() > 0)
        return;
    CCMouseMsg wheel(CCMSG_MOUSEWHEEL, event.Client.x, event.Client.y);
    wheel.Param1 = static_cast<uint32_t>(event.WheelDelta);
    wheel.Shift = event.Shift ? 1 : 0;
    wheel.Ctrl = event.Ctrl ? 1 : 0;
    Dispatch(wheel);
}

void CCEditor::EditorWindowProc(const Event& event) {
    CCAutoLock lock(Lock);
    const bool left = event.Button == MouseButton::Left;
    const bool right = event.Button == MouseButton::Right;
    switch (event.Type) {
    case EventType::MouseMove: {
        CCMouseMsg move = MouseMessage(CCMSG_MOUSEMOVE, event);
        Dispatch(move);
        break;
    }
    case EventType::MouseDown:
        if (left) {
            OnLeftPress(event);
        } else if (right) {
            platform::SetMouseCapture(Window, true);
            CCMouseMsg down = MouseMessage(CCMSG_RBUTTONDOWN, event);
            Dispatch(down);
        }
        break;
    case EventType::MouseUp:
        if (left || right) {
            platform::SetMouseCapture(Window, false);
            CCMouseMsg up = MouseMessage(left ? CCMSG_LBUTTONUP : CCMSG_RBUTTONUP, event);
            Dispatch(up);
        }
        break;
    case EventType::MouseDoubleClick:
        if (left)
            CloseEditControl();
        if (left || right) {
            CCMouseMsg twice = MouseMessage(left ? CCMSG_LBUTTONDBLCLK : CCMSG_RBUTTONDBLCLK, event);
            Dispatch(twice);
        }
        break;
    case EventType::Wheel:
        OnWheel(event);
        break;
    case EventType::KeyDown:
    case EventType::KeyUp: {
        CCMsg key(event.Type == EventType::KeyDown ? CCMSG_KEYDOWN : CCMSG_KEYUP,
                  CCMapKeyCode(event.Key));
        Dispatch(key);
        break;
    }
    case EventType::Timer: {
        // A one-shot timer is disarmed before its tick runs, so that the tick may start it again.
        if (Platform)
            Platform->BeforeTick(event.TimerId);
        CCMsg tick(CCMSG_TIMER, event.TimerId);
        Dispatch(tick);
        break;
    }
    case EventType::CaptureLost: {
        // Something else took the mouse (a box, another window): the drag ends here.
        const CCPoint screen = platform::GetCursorScreenPos();
        CCMouseMsg up(CCMSG_LBUTTONUP, ReleasePoint, ReleasePoint);
        up.ScreenX = screen.x;
        up.ScreenY = screen.y;
        Dispatch(up);
        break;
    }
    case EventType::Paint:
        Paint(event.Rect);
        break;
    default:
        break;
    }
}
