#include "editor/CCEditor.h"

#include "device/BriskoProcess.h"
#include "editor/BackPageLink.h"
#include "editor/CCMainWindow.h"
#include "editor/CPrefs.h"

#include "framework/CCBitmap.h"
#include "framework/CCDrawAdapter.h"
#include "framework/CCDrawContext.h"
#include "framework/CCPlatform.h"
#include "platform/EventLoop.h"
#include "platform/Window.h"

using platform::Event;
using platform::EventType;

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
        platform::SetWindowHandler(Window,
                                   [this](const Event& event) { DispatchPlatformEvent(event); });
    }
    if (!BackBuffer && !CreateBackBuffer())
        return false;
    // The first frame is the page's background alone, shown before the page is built and the
    // pedal read: it holds no setting, so nothing on it can differ from the pedal, and the
    // window is there at once however long the read takes. The page draws over it once it
    // holds the pedal's values.
    CCBitmap* background = MainWindowObject ? CCCachedBitmap(BackgroundId) : nullptr;
    if (background) {
        CCDrawAdapter(Context).DrawBitmapAt(background, {0, 0});
        CopyToScreen(GetEditorRect());
        MainWindowObject->ShowFirstFrame();
    }
    CreateContent();
    // Held until the page has taken it from the cache, so that it is decoded once.
    if (background)
        CCReleaseBackground(background);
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

void CCEditor::OnUnclaimedPress(const Event&) {
    // Nothing claims the point: the press moves the whole main window.
    platform::BeginWindowDrag(SystemWindow != platform::NoWindow ? SystemWindow : Window);
}

bool CCEditor::AcceptsWheel() const {
    return ContentCreated;
}
