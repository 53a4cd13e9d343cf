// The desktop backend: SDL2 windows and input, the X Shape extension for the colour key, and the
// udev monitor for device changes.

#include "platform/DeviceChanges.h"
#include "platform/EventLoop.h"
#include "platform/NativeBackend.h"
#include "platform/Utf8.h"
#include "platform/sdl/ForeignWindows.h"
#include "platform/sdl/KeyMap.h"
#include "platform/sdl/LostDisplay.h"
#include "platform/sdl/PopupMenuSdl.h"
#include "platform/sdl/Scale.h"
#include "platform/sdl/SdlAccess.h"
#include "platform/sdl/UdevMonitor.h"
#include "platform/sdl/X11Helpers.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace platform::detail {
namespace {

struct SdlWindow {
    SDL_Window* Window = nullptr;
    // The window's surface as last made: SDL frees it when it makes a new one, which only
    // GetCanvas asks for.
    SDL_Surface* Surface = nullptr;
    // The canvas where it is not the surface itself: on a scaled desktop (the window's own
    // pixels, shown enlarged) and where the surface's pixels are not 32-bit 0x..RRGGBB words.
    std::vector<uint32_t> Converted;
    WindowDesc Desc;
    bool ColourKeyed = false;
    uint32_t ColourKey = 0;
    std::vector<uint8_t> Transparent; // one bit a pixel, rows of sdl::ShapeRowBytes
    float WheelRemainder = 0;
    std::vector<std::string> DropBatch;
    sdl::RawEventHook Hook;
};

class SdlBackend;
SdlBackend* Current = nullptr;

struct SdlFree {
    void operator()(char* text) const { SDL_free(text); }
};

class SdlBackend final : public NativeBackend {
public:
    bool Start() override {
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        // The window's pixels go to the X server as they are (shared memory), not through a GL
        // texture: each small present of a drag would cost milliseconds where no GPU is at hand,
        // and the GL stack (driver and compiler, some 90 MB) stays out of the process.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // Before SDL's own handler, which hands errors on to the one it found and puts that back
        // when it quits: a late error can also arrive while SDL closes its connections.
        sdl::IgnoreLateWakeUps();
        // A display that was just closed by this process may refuse the next connection for a
        // moment.
        int attempts = 0;
        while (SDL_Init(SDL_INIT_VIDEO) != 0 && ++attempts < 4)
            SDL_Delay(50);
        if (attempts == 4) {
            std::fprintf(stderr, "brisko: the desktop cannot be reached: %s\n", SDL_GetError());
            return false;
        }
        sdl::EndOnLostDisplay();
        WakeEvent = SDL_RegisterEvents(1);
        SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
        SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
        SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);
        // For the true point of a press (NotePress).
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        Monitor = std::make_unique<sdl::UdevMonitor>([] { RaiseDevicesChanged(); });
        Scale = sdl::DesktopScale();
        Current = this;
        return true;
    }

    void Stop() override {
        Monitor.reset();
        for (auto& [id, cursor] : Cursors)
            SDL_FreeCursor(cursor);
        Cursors.clear();
        for (auto& [id, cursor] : ImageCursors)
            SDL_FreeCursor(cursor);
        ImageCursors.clear();
        for (auto& [id, w] : Windows)
            SDL_DestroyWindow(w.Window);
        Windows.clear();
        Current = nullptr;
        SDL_Quit();
    }

    uint32_t Now() override { return SDL_GetTicks(); }
    void Sleep(uint32_t milliseconds) override { SDL_Delay(milliseconds); }

    void Wait(uint32_t timeout) override {
        // A window drag follows the pointer itself: SDL reports no motion while the pointer keeps
        // its place in the moving window. So does an endless drag until relative motion comes.
        const bool watchPointer = WatchingPointer();
        if (Dragging != NoWindow || watchPointer)
            timeout = std::min<uint32_t>(timeout, 10);
        SDL_Event event;
        bool got = false;
        if (timeout == 0)
            got = SDL_PollEvent(&event) != 0;
        else if (timeout == WaitForever)
            got = SDL_WaitEvent(&event) != 0;
        else
            got = SDL_WaitEventTimeout(&event, static_cast<int>(timeout)) != 0;
        while (got) {
            Translate(event);
            got = SDL_PollEvent(&event) != 0;
        }
        if (Dragging != NoWindow)
            FollowDrag();
        if (watchPointer)
            FollowPointer(true);
    }

    void Wake() override {
        if (WakePending.exchange(true))
            return;
        SDL_Event event{};
        event.type = WakeEvent;
        SDL_PushEvent(&event);
    }

    bool CreateTopLevel(WindowId id, const WindowDesc& desc) override {
        SDL_Window* owner = desc.Kind == WindowKind::Main ? nullptr : SdlWindowOf(desc.Owner);
        // A window above an owner is mapped only once its hints are set: a window manager reads
        // them as it maps the window.
        const bool showNow = desc.Visible && !owner;
        Uint32 flags = SDL_WINDOW_BORDERLESS | (showNow ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
        if (desc.Kind == WindowKind::PopupMenu)
            flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_ALWAYS_ON_TOP;
        else if (desc.Kind == WindowKind::Dialog)
            flags |= SDL_WINDOW_UTILITY;
        const CCRect area =
            ToDesktop(CCRect{desc.Left, desc.Top, desc.Left + desc.Width, desc.Top + desc.Height});
        SDL_Window* window = SDL_CreateWindow(desc.Title.c_str(), area.left, area.top, area.Width(),
                                              area.Height(), flags);
        if (!window)
            return false;
        // SDL makes a new X window when it first makes the surface; everything that uses the X
        // window (the shape) comes after this.
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (!surface) {
            SDL_DestroyWindow(window);
            return false;
        }
        // Boxes and menus stay above their owner; a modal one also takes the focus whenever its
        // owner is activated.
        if (owner) {
            SDL_SetWindowModalFor(window, owner);
            if (desc.Modal)
                sdl::SetModalState(window);
            if (desc.Visible)
                SDL_ShowWindow(window);
        }
        SdlWindow& w = Windows[id];
        w.Window = window;
        w.Surface = surface;
        w.Desc = desc;
        ById[SDL_GetWindowID(window)] = id;
        return true;
    }

    void DestroyTopLevel(WindowId id) override {
        auto it = Windows.find(id);
        if (it == Windows.end())
            return;
        if (MouseWindow == id)
            MouseWindow = NoWindow;
        if (PressWindow == id)
            PressWindow = NoWindow;
        ById.erase(SDL_GetWindowID(it->second.Window));
        SDL_DestroyWindow(it->second.Window);
        Windows.erase(it);
    }

    bool Show(WindowId id, bool visible) override {
        return With(id, [&](SdlWindow& w) {
            if (visible)
                SDL_ShowWindow(w.Window);
            else
                SDL_HideWindow(w.Window);
        });
    }
    bool Move(WindowId id, int32_t left, int32_t top) override {
        return With(
            id, [&](SdlWindow& w) { SDL_SetWindowPosition(w.Window, left * Scale, top * Scale); });
    }
    bool GetRect(WindowId id, CCRect& rect) override {
        return With(id, [&](SdlWindow& w) {
            int x = 0, y = 0, width = 0, height = 0;
            SDL_GetWindowPosition(w.Window, &x, &y);
            SDL_GetWindowSize(w.Window, &width, &height);
            x = sdl::Unscale(x, Scale);
            y = sdl::Unscale(y, Scale);
            rect = CCRect{x, y, x + width / Scale, y + height / Scale};
        });
    }
    bool SetTopmost(WindowId id, bool topmost) override {
        return With(id, [&](SdlWindow& w) {
            SDL_SetWindowAlwaysOnTop(w.Window, topmost ? SDL_TRUE : SDL_FALSE);
        });
    }
    bool SetIcon(WindowId id, int32_t width, int32_t height,
                 const std::vector<uint32_t>& pixels) override {
        bool set = false;
        const bool known = With(id, [&](SdlWindow& w) {
            // SDL copies the pixels into the window's icon property.
            SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
                const_cast<uint32_t*>(pixels.data()), width, height, 32, width * 4,
                SDL_PIXELFORMAT_ARGB8888);
            if (!icon)
                return;
            SDL_SetWindowIcon(w.Window, icon);
            SDL_FreeSurface(icon);
            set = true;
        });
        return known && set;
    }
    bool Minimise(WindowId id) override {
        return With(id, [&](SdlWindow& w) { SDL_MinimizeWindow(w.Window); });
    }
    bool Restore(WindowId id) override {
        return With(id, [&](SdlWindow& w) { SDL_RestoreWindow(w.Window); });
    }
    bool IsMinimised(WindowId id) override {
        bool minimised = false;
        With(id, [&](SdlWindow& w) {
            minimised = (SDL_GetWindowFlags(w.Window) & SDL_WINDOW_MINIMIZED) != 0;
        });
        return minimised;
    }
    bool Raise(WindowId id) override {
        return With(id, [&](SdlWindow& w) { SDL_RaiseWindow(w.Window); });
    }
    bool Focus(WindowId id) override {
        return With(id, [&](SdlWindow& w) {
            // X refuses the focus for a window that is not shown.
            Uint32 flags = SDL_GetWindowFlags(w.Window);
            if ((flags & SDL_WINDOW_SHOWN) && !(flags & SDL_WINDOW_MINIMIZED) &&
                !(flags & SDL_WINDOW_INPUT_FOCUS))
                SDL_SetWindowInputFocus(w.Window);
        });
    }

    bool SetColourKey(WindowId id, uint32_t rgb) override {
        auto it = Windows.find(id);
        if (it == Windows.end())
            return false;
        SdlWindow& w = it->second;
        w.ColourKeyed = true;
        w.ColourKey = rgb & 0xFFFFFFu;
        // Shape the window from what it shows now.
        const Canvas canvas = CanvasOf(w);
        w.Transparent.assign(sdl::ShapeRowBytes(canvas.Width) * canvas.Height, 0);
        return UpdateShape(w, canvas, CCRect{0, 0, canvas.Width, canvas.Height}, true);
    }

    bool BeginDrag(WindowId id) override {
        return With(id, [&](SdlWindow& w) {
            Dragging = id;
            // The window keeps the point that was pressed under the pointer (in the desktop's
            // own pixels, however the window is scaled). That is the press's point: the pointer
            // may have moved on before the press is handled.
            if (PressWindow == id) {
                DragGrip = PressPoint;
            } else {
                int x = 0, y = 0;
                SDL_GetWindowPosition(w.Window, &x, &y);
                const CCPoint p = DesktopPointer();
                DragGrip = CCPoint{p.x - x, p.y - y};
            }
            SDL_CaptureMouse(SDL_TRUE);
        });
    }

    bool Capture(WindowId id, bool capture) override {
        if (!Windows.count(id))
            return false;
        return SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE) == 0;
    }

    Canvas GetCanvas(WindowId id) override {
        auto it = Windows.find(id);
        if (it == Windows.end())
            return Canvas{};
        SdlWindow& w = it->second;
        // The same surface unless the window's size changed since.
        if (SDL_Surface* surface = SDL_GetWindowSurface(w.Window);
            surface && surface != w.Surface) {
            w.Surface = surface;
            w.Converted.clear();
        }
        return CanvasOf(w);
    }

    void ShowCanvas(WindowId id, const CCRect&, const std::vector<CCRect>& changed) override {
        auto it = Windows.find(id);
        if (it == Windows.end() || !it->second.Surface)
            return;
        SdlWindow& w = it->second;
        SDL_Surface* surface = w.Surface;
        // The parts that kept their pixels are on the screen already.
        std::vector<SDL_Rect> updates;
        for (const CCRect& part : changed) {
            const CCRect r =
                RectIntersect(part, CCRect{0, 0, surface->w / Scale, surface->h / Scale});
            if (r.IsEmpty())
                continue;
            if (Scale > 1) {
                ShowScaled(w, r);
            } else if (!w.Converted.empty()) {
                ConvertOnto(surface,
                            w.Converted.data() + static_cast<size_t>(r.top) * surface->w + r.left,
                            surface->w, r);
            }
            if (w.ColourKeyed)
                UpdateShape(w, CanvasOf(w), r, false);
            const CCRect shown = sdl::ScaleRect(r, Scale);
            updates.push_back(SDL_Rect{shown.left, shown.top, shown.Width(), shown.Height()});
        }
        if (!updates.empty())
            SDL_UpdateWindowSurfaceRects(w.Window, updates.data(),
                                         static_cast<int>(updates.size()));
    }

    CCPoint ScreenSize() override {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(0, &bounds) != 0)
            return CCPoint{};
        return CCPoint{bounds.w / Scale, bounds.h / Scale};
    }
    CCPoint WorkAreaSize() override {
        SDL_Rect bounds{};
        if (SDL_GetDisplayUsableBounds(0, &bounds) != 0)
            return ScreenSize();
        return CCPoint{bounds.w / Scale, bounds.h / Scale};
    }

    bool SetSystemCursor(SystemCursor cursor) override {
        SDL_SystemCursor which = SDL_SYSTEM_CURSOR_ARROW;
        switch (cursor) {
        case SystemCursor::Arrow:
            which = SDL_SYSTEM_CURSOR_ARROW;
            break;
        case SystemCursor::Hand:
            which = SDL_SYSTEM_CURSOR_HAND;
            break;
        case SystemCursor::SizeWE:
            which = SDL_SYSTEM_CURSOR_SIZEWE;
            break;
        case SystemCursor::SizeNS:
            which = SDL_SYSTEM_CURSOR_SIZENS;
            break;
        }
        SDL_Cursor*& made = Cursors[static_cast<int>(which)];
        if (!made)
            made = SDL_CreateSystemCursor(which);
        if (!made)
            return false;
        SDL_SetCursor(made);
        return true;
    }

    bool SetImageCursor(uint16_t id, const CursorImage* image) override {
        SDL_Cursor*& made = ImageCursors[id];
        if (!made && image)
            made = MakeImageCursor(*image);
        if (!made) {
            ImageCursors.erase(id);
            return false;
        }
        SDL_SetCursor(made);
        return true;
    }

    void SetCursorVisible(bool visible) override {
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    }

    bool Warp(CCPoint screen) override {
        return SDL_WarpMouseGlobal(screen.x * Scale, screen.y * Scale) == 0;
    }

    CCPoint CursorPos() override {
        const CCPoint p = DesktopPointer();
        return CCPoint{sdl::Unscale(p.x, Scale), sdl::Unscale(p.y, Scale)};
    }

    bool SetRelativeMouse(bool on) override {
        // Where relative mode is refused, motion is measured from the absolute points instead.
        Relative = on && SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
        if (!on)
            SDL_SetRelativeMouseMode(SDL_FALSE);
        RelativeCame = false;
        LastMotion = CursorPos();
        MotionRemainder = CCPoint{};
        return true;
    }

    void StartTextInput(WindowId, const CCRect& area) override {
        const CCRect shown = sdl::ScaleRect(area, Scale);
        SDL_Rect r{shown.left, shown.top, shown.Width(), shown.Height()};
        SDL_SetTextInputRect(&r);
        SDL_StartTextInput();
    }
    // Typed text keeps arriving as characters, as the keyboard translation of the desktop the
    // program was made for always gives them.
    void StopTextInput() override {}

    std::string GetClipboard() override {
        char* text = SDL_GetClipboardText();
        std::string result = text ? text : "";
        SDL_free(text);
        return result;
    }
    bool SetClipboard(const std::string& text) override {
        return SDL_SetClipboardText(text.c_str()) == 0;
    }

    uint64_t DesktopWindowId(WindowId id) override { return sdl::X11WindowOf(SdlWindowOf(id)); }

    bool StandOver(WindowId owner, int processGroup) override {
        return sdl::StandOver(SdlWindowOf(owner), processGroup);
    }
    bool BringUp(WindowId owner, int processGroup) override {
        return sdl::BringUp(SdlWindowOf(owner), processGroup);
    }

    std::unique_ptr<PressWatch> WatchPresses(std::function<std::vector<WindowId>()> exempt,
                                             std::function<void()> onPress) override {
        return std::make_unique<sdl::PopupMenuPressWatch>(std::move(exempt), std::move(onPress));
    }

    // ---- for SdlAccess

    SDL_Window* SdlWindowOf(WindowId id) {
        auto it = Windows.find(id);
        return it == Windows.end() ? nullptr : it->second.Window;
    }
    bool SetHook(WindowId id, sdl::RawEventHook hook) {
        return With(id, [&](SdlWindow& w) { w.Hook = std::move(hook); });
    }

private:
    template <typename Fn> bool With(WindowId id, Fn fn) {
        auto it = Windows.find(id);
        if (it == Windows.end())
            return false;
        fn(it->second);
        return true;
    }

    static bool PlainPixels(const SDL_Surface* surface) {
        const Uint32 format = surface->format->format;
        return (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) &&
               surface->pitch % 4 == 0;
    }

    // Presents are written straight into the surface where its pixels are 0x..RRGGBB words, as
    // the desktop's usual 24- and 32-bit displays have them; other surfaces take them from a
    // canvas of their own, converted as they are shown.
    Canvas CanvasOf(SdlWindow& w) {
        SDL_Surface* surface = w.Surface;
        if (!surface)
            return Canvas{};
        if (Scale > 1)
            return ScaledCanvasOf(w);
        const Uint32 format = surface->format->format;
        if (PlainPixels(surface))
            return Canvas{static_cast<uint8_t*>(surface->pixels), surface->w, surface->h,
                          surface->pitch};
        const size_t size = static_cast<size_t>(surface->w) * surface->h;
        if (w.Converted.size() != size) {
            w.Converted.assign(size, 0);
            SDL_ConvertPixels(surface->w, surface->h, format, surface->pixels, surface->pitch,
                              SDL_PIXELFORMAT_ARGB8888, w.Converted.data(), surface->w * 4);
        }
        return Canvas{reinterpret_cast<uint8_t*>(w.Converted.data()), surface->w, surface->h,
                      static_cast<ptrdiff_t>(surface->w) * 4};
    }

    // ---- the scaled desktop: the program's pixels and points against the desktop's

    CCRect ToDesktop(const CCRect& r) const { return sdl::ScaleRect(r, Scale); }

    // SDL's global mouse state can lag behind the server; the server is asked directly.
    CCPoint DesktopPointer() {
        CCPoint p;
        if (!Windows.empty() && sdl::QueryPointer(Windows.begin()->second.Window, p, nullptr))
            return p;
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        return CCPoint{x, y};
    }

    // Relative motion in the program's pixels; what is left of a pixel counts with the next.
    CCPoint UnscaleMotion(int32_t dx, int32_t dy) {
        MotionRemainder.x += dx;
        MotionRemainder.y += dy;
        const CCPoint whole{MotionRemainder.x / Scale, MotionRemainder.y / Scale};
        MotionRemainder.x -= whole.x * Scale;
        MotionRemainder.y -= whole.y * Scale;
        return whole;
    }

    // On a scaled desktop the canvas holds the window's own pixels; the surface shows each as a
    // square of Scale x Scale.
    Canvas ScaledCanvasOf(SdlWindow& w) {
        const int32_t width = w.Surface->w / Scale, height = w.Surface->h / Scale;
        const size_t size = static_cast<size_t>(width) * height;
        if (w.Converted.size() != size)
            w.Converted.assign(size, 0);
        return Canvas{reinterpret_cast<uint8_t*>(w.Converted.data()), width, height,
                      static_cast<ptrdiff_t>(width) * 4};
    }

    // Enlarges a rectangle of the canvas (the window's pixels) onto the surface.
    void ShowScaled(SdlWindow& w, const CCRect& r) {
        SDL_Surface* surface = w.Surface;
        const ptrdiff_t stride = surface->w / Scale;
        if (!PlainPixels(surface)) {
            const CCRect shown = ToDesktop(r);
            ScaledRows.resize(static_cast<size_t>(shown.Width()) * shown.Height());
            sdl::UpscaleNearest(w.Converted.data() + r.top * stride + r.left, stride,
                                CCRect{0, 0, r.Width(), r.Height()}, Scale, ScaledRows.data(),
                                shown.Width());
            ConvertOnto(surface, ScaledRows.data(), shown.Width(), shown);
            return;
        }
        if (SDL_MUSTLOCK(surface))
            SDL_LockSurface(surface);
        sdl::UpscaleNearest(w.Converted.data(), stride, r, Scale,
                            static_cast<uint32_t*>(surface->pixels), surface->pitch / 4);
        if (SDL_MUSTLOCK(surface))
            SDL_UnlockSurface(surface);
    }

    // Writes 0xAARRGGBB pixels (stride in pixels) into a rectangle of the surface, in its format.
    static void ConvertOnto(SDL_Surface* surface, const uint32_t* pixels, int32_t stride,
                            const CCRect& target) {
        if (SDL_MUSTLOCK(surface))
            SDL_LockSurface(surface);
        SDL_ConvertPixels(target.Width(), target.Height(), SDL_PIXELFORMAT_ARGB8888, pixels,
                          stride * 4, surface->format->format,
                          static_cast<uint8_t*>(surface->pixels) +
                              static_cast<size_t>(target.top) * surface->pitch +
                              static_cast<size_t>(target.left) * surface->format->BytesPerPixel,
                          surface->pitch);
        if (SDL_MUSTLOCK(surface))
            SDL_UnlockSurface(surface);
    }

    // An image cursor, enlarged as the windows are.
    SDL_Cursor* MakeImageCursor(const CursorImage& image) {
        std::vector<uint32_t> scaled;
        const uint32_t* pixels = image.Pixels.data();
        if (Scale > 1) {
            scaled.resize(image.Pixels.size() * Scale * Scale);
            sdl::UpscaleNearest(pixels, image.Width, CCRect{0, 0, image.Width, image.Height}, Scale,
                                scaled.data(), static_cast<ptrdiff_t>(image.Width) * Scale);
            pixels = scaled.data();
        }
        const int32_t width = image.Width * Scale, height = image.Height * Scale;
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint32_t*>(pixels), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!surface)
            return nullptr;
        SDL_Cursor* cursor = SDL_CreateColorCursor(surface, image.HotX * Scale, image.HotY * Scale);
        SDL_FreeSurface(surface);
        return cursor;
    }

    bool UpdateShape(SdlWindow& w, const Canvas& canvas, const CCRect& r, bool force) {
        if (!canvas.Pixels)
            return false;
        const int width = canvas.Width, height = canvas.Height;
        if (w.Transparent.size() != sdl::ShapeRowBytes(width) * height)
            w.Transparent.assign(sdl::ShapeRowBytes(width) * height, 0);
        const auto* pixels = reinterpret_cast<const uint32_t*>(canvas.Pixels);
        const int32_t stride = static_cast<int32_t>(canvas.Pitch / 4);
        // Most presents leave the shape as it was: that is found without building its runs.
        if (!force &&
            !sdl::ShapeChanged(pixels, stride, w.ColourKey, r, w.Transparent.data(), width))
            return true;
        std::vector<CCRect> opaque;
        sdl::ShapeRuns(pixels, stride, w.ColourKey, r, w.Transparent.data(), width, opaque);
        if (Scale > 1)
            for (CCRect& run : opaque)
                run = sdl::ScaleRect(run, Scale);
        return sdl::ApplyShape(w.Window, sdl::ScaleRect(r, Scale), opaque);
    }

    WindowId IdOf(Uint32 sdlId) {
        auto it = ById.find(sdlId);
        return it == ById.end() ? NoWindow : it->second;
    }

    static Uint32 EventWindowId(const SDL_Event& e) {
        switch (e.type) {
        case SDL_WINDOWEVENT:
            return e.window.windowID;
        case SDL_MOUSEMOTION:
            return e.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            return e.button.windowID;
        case SDL_MOUSEWHEEL:
            return e.wheel.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return e.key.windowID;
        case SDL_TEXTINPUT:
            return e.text.windowID;
        case SDL_TEXTEDITING:
            return e.edit.windowID;
        case SDL_DROPBEGIN:
        case SDL_DROPFILE:
        case SDL_DROPCOMPLETE:
        case SDL_DROPTEXT:
            return e.drop.windowID;
        default:
            return 0;
        }
    }

    // x and y in the desktop's pixels of the window, as SDL reports them.
    Event MouseEvent(EventType type, WindowId id, int32_t x, int32_t y) {
        Event e;
        e.Type = type;
        e.Window = id;
        SDL_Keymod mods = SDL_GetModState();
        e.Shift = (mods & KMOD_SHIFT) != 0;
        e.Ctrl = (mods & KMOD_CTRL) != 0;
        CCRect rect;
        GetRect(id, rect);
        e.Client = CCPoint{sdl::Unscale(x, Scale), sdl::Unscale(y, Scale)};
        e.Screen = CCPoint{e.Client.x + rect.left, e.Client.y + rect.top};
        return e;
    }

    static MouseButton ButtonOf(Uint8 button) {
        switch (button) {
        case SDL_BUTTON_LEFT:
            return MouseButton::Left;
        case SDL_BUTTON_RIGHT:
            return MouseButton::Right;
        case SDL_BUTTON_MIDDLE:
            return MouseButton::Middle;
        default:
            return MouseButton::None;
        }
    }

    void Translate(SDL_Event& event) {
        // A dropped file's or text's string is ours to free, whatever becomes of the event.
        const std::unique_ptr<char, SdlFree> dropped(
            event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT ? event.drop.file : nullptr);
        if (event.type == WakeEvent) {
            WakePending.store(false);
            return;
        }
        if (event.type == SDL_SYSWMEVENT) {
            NotePress(event);
            return;
        }
        // SDL turns SIGINT and SIGTERM into a quit request: a termination request, on which the
        // loop asks the main windows to close, so that the program ends in its usual order.
        if (event.type == SDL_QUIT) {
            RequestTermination();
            return;
        }
        WindowId id = IdOf(EventWindowId(event));
        if (id == NoWindow && event.type != SDL_MOUSEMOTION && event.type != SDL_MOUSEBUTTONUP)
            return;
        if (id != NoWindow) {
            SdlWindow& w = Windows[id];
            if (w.Hook && w.Hook(event))
                return;
        }
        switch (event.type) {
        case SDL_MOUSEMOTION:
            TranslateMotion(event.motion, id);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (event.type == SDL_MOUSEBUTTONUP && Dragging != NoWindow &&
                event.button.button == SDL_BUTTON_LEFT) {
                Dragging = NoWindow;
                SDL_CaptureMouse(SDL_FALSE);
                break;
            }
            if (id == NoWindow)
                break;
            MouseWindow = id;
            MouseButton button = ButtonOf(event.button.button);
            if (button == MouseButton::None)
                break;
            EventType type = EventType::MouseUp;
            if (event.type == SDL_MOUSEBUTTONDOWN)
                type = event.button.clicks >= 2 && event.button.clicks % 2 == 0
                           ? EventType::MouseDoubleClick
                           : EventType::MouseDown;
            // The pointer's last steps before the button come first.
            if (WatchingPointer())
                FollowPointer(false);
            Event e = MouseEvent(type, id, event.button.x, event.button.y);
            e.Button = button;
            ApplyEndless(e);
            loop::EnqueueNative(std::move(e));
            break;
        }
        case SDL_MOUSEWHEEL: {
            SdlWindow& w = Windows[id];
            float notches = event.wheel.preciseY;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
                notches = -notches;
            // Touchpads report fractions of a notch; they are gathered into whole notches.
            w.WheelRemainder += notches;
            float whole = std::trunc(w.WheelRemainder);
            if (whole == 0)
                break;
            w.WheelRemainder -= whole;
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            Event e = MouseEvent(EventType::Wheel, id, x, y);
            e.WheelDelta = static_cast<int32_t>(whole) * 120;
            loop::EnqueueNative(std::move(e));
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            uint32_t key = sdl::VirtualKeyFromSdl(event.key.keysym.sym);
            if (key == 0)
                break;
            Event e;
            e.Type = event.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp;
            e.Window = id;
            e.Key = key;
            SDL_Keymod mods = SDL_GetModState();
            e.Shift = (mods & KMOD_SHIFT) != 0;
            e.Ctrl = (mods & KMOD_CTRL) != 0;
            loop::EnqueueNative(e);
            // The keys whose characters text input does not give.
            uint32_t character = vk::ControlCharacterOf(key);
            if (event.type == SDL_KEYDOWN && character != 0) {
                Event c;
                c.Type = EventType::Character;
                c.Window = id;
                c.Character = character;
                loop::EnqueueNative(c);
            }
            break;
        }
        case SDL_TEXTINPUT:
            for (uint32_t code : DecodeUtf8(event.text.text)) {
                Event c;
                c.Type = EventType::Character;
                c.Window = id;
                c.Character = code;
                loop::EnqueueNative(c);
            }
            break;
        case SDL_DROPBEGIN:
            Windows[id].DropBatch.clear();
            break;
        case SDL_DROPFILE:
            if (dropped && Windows[id].Desc.AcceptFiles)
                Windows[id].DropBatch.push_back(dropped.get());
            break;
        case SDL_DROPTEXT:
            break;
        case SDL_DROPCOMPLETE:
            FlushDrop(id);
            break;
        case SDL_WINDOWEVENT:
            TranslateWindowEvent(event.window, id);
            break;
        default:
            break;
        }
    }

    // Where the last left press was, from the X event that SDL's button event comes after.
    void NotePress(const SDL_Event& event) {
        uint64_t xwindow = 0;
        CCPoint point;
        if (!sdl::LeftPressOf(event, xwindow, point))
            return;
        PressWindow = NoWindow;
        for (const auto& [id, w] : Windows)
            if (sdl::X11WindowOf(w.Window) == xwindow) {
                PressWindow = id;
                PressPoint = point;
            }
    }

    // A mouse event at a screen point, whatever the real pointer's place.
    void PlaceAt(Event& e, CCPoint screen) {
        e.Screen = screen;
        CCRect rect;
        GetRect(e.Window, rect);
        e.Client = CCPoint{screen.x - rect.left, screen.y - rect.top};
    }

    void ApplyEndless(Event& e) {
        // Buttons during an endless drag report the gathered point, not the real one.
        if (loop::EndlessActive())
            PlaceAt(e, loop::EndlessMotion(0, 0));
    }

    void TranslateMotion(const SDL_MouseMotionEvent& motion, WindowId id) {
        if (Dragging != NoWindow) {
            FollowDrag();
            return;
        }
        if (id == NoWindow)
            return;
        MouseWindow = id;
        Event e = MouseEvent(EventType::MouseMove, id, motion.x, motion.y);
        if (loop::EndlessActive()) {
            if (Relative && (motion.xrel != 0 || motion.yrel != 0))
                RelativeCame = true;
            CCPoint d;
            if (Relative) {
                d = UnscaleMotion(motion.xrel, motion.yrel);
            } else {
                d = CCPoint{e.Screen.x - LastMotion.x, e.Screen.y - LastMotion.y};
                LastMotion = e.Screen;
            }
            PlaceAt(e, loop::EndlessMotion(d.x, d.y));
        }
        loop::EnqueueNative(std::move(e));
    }

    // Relative mode reports only the motion of devices that move relatively: a pointer moved to
    // absolute positions (a tablet, a remote desktop, the X test extension) moves without a word.
    // Until relative motion comes in a drag, the drag takes its motion from the pointer's place.
    bool WatchingPointer() const {
        return Relative && !RelativeCame && loop::EndlessActive() && MouseWindow != NoWindow &&
               Windows.count(MouseWindow);
    }

    void FollowPointer(bool pumpAfter) {
        CCPoint p;
        if (!sdl::QueryPointer(Windows.at(MouseWindow).Window, p, nullptr))
            return;
        p = CCPoint{sdl::Unscale(p.x, Scale), sdl::Unscale(p.y, Scale)};
        const uint32_t query = ++PointerQueries;
        // The server sends the relative motion of a move before it answers the query: what
        // arrived up to the answer tells whether the pointer's new place was reported already.
        // A button among it has followed the pointer itself, later than this query.
        if (pumpAfter) {
            SDL_Event event;
            while (SDL_PollEvent(&event) != 0)
                Translate(event);
        }
        if (query != PointerQueries || RelativeCame || !loop::EndlessActive() ||
            !Windows.count(MouseWindow) || (p.x == LastMotion.x && p.y == LastMotion.y))
            return;
        Event e = MouseEvent(EventType::MouseMove, MouseWindow, 0, 0);
        PlaceAt(e, loop::EndlessMotion(p.x - LastMotion.x, p.y - LastMotion.y));
        LastMotion = p;
        loop::EnqueueNative(std::move(e));
    }

    void FollowDrag() {
        CCPoint p;
        bool leftDown = true;
        auto it = Windows.find(Dragging);
        if (it == Windows.end() || !sdl::QueryPointer(it->second.Window, p, &leftDown)) {
            Dragging = NoWindow;
            return;
        }
        SDL_SetWindowPosition(it->second.Window, p.x - DragGrip.x, p.y - DragGrip.y);
        if (!leftDown) {
            Dragging = NoWindow;
            SDL_CaptureMouse(SDL_FALSE);
        }
    }

    void TranslateWindowEvent(const SDL_WindowEvent& window, WindowId id) {
        Event e;
        e.Window = id;
        switch (window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            e.Type = EventType::Close;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            e.Type = EventType::Minimise;
            break;
        case SDL_WINDOWEVENT_RESTORED:
            e.Type = EventType::Restore;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            e.Type = EventType::Activate;
            e.Active = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            e.Type = EventType::Activate;
            e.Active = false;
            break;
        case SDL_WINDOWEVENT_EXPOSED: {
            // The surface still holds the image; showing it again needs nobody else.
            loop::ShowAgain(id);
            e.Type = EventType::Paint;
            CCRect rect;
            GetRect(id, rect);
            e.Rect = CCRect{0, 0, rect.Width(), rect.Height()};
            break;
        }
        default:
            return;
        }
        loop::EnqueueNative(std::move(e));
    }

    void FlushDrop(WindowId id) {
        auto it = Windows.find(id);
        if (it == Windows.end() || it->second.DropBatch.empty())
            return;
        Event e;
        e.Type = EventType::FilesDropped;
        e.Window = id;
        e.Files = std::move(it->second.DropBatch);
        it->second.DropBatch.clear();
        loop::EnqueueNative(std::move(e));
    }

    std::map<WindowId, SdlWindow> Windows;
    std::map<Uint32, WindowId> ById;
    std::map<int, SDL_Cursor*> Cursors;
    std::map<uint16_t, SDL_Cursor*> ImageCursors;
    Uint32 WakeEvent = 0;
    std::atomic<bool> WakePending{false};
    WindowId Dragging = NoWindow;
    // The point of the dragged window that stays under the pointer.
    CCPoint DragGrip;
    // The window of the last left press, and its point there in the desktop's pixels.
    WindowId PressWindow = NoWindow;
    CCPoint PressPoint;
    bool Relative = false;
    // Whether relative motion came since the endless drag began.
    bool RelativeCame = false;
    // The window of the last mouse event, where an endless drag's motion is reported.
    WindowId MouseWindow = NoWindow;
    uint32_t PointerQueries = 0;
    CCPoint LastMotion;
    std::unique_ptr<sdl::UdevMonitor> Monitor;
    // Each of the program's pixels is shown as Scale x Scale pixels of the desktop.
    int Scale = 1;
    // Relative motion of the desktop's pixels not yet a whole pixel of the program's.
    CCPoint MotionRemainder;
    // The enlarged pixels of a present on a surface whose pixels are not 0x..RRGGBB words.
    std::vector<uint32_t> ScaledRows;
};

} // namespace

std::unique_ptr<NativeBackend> MakeSdlBackend() {
    return std::make_unique<SdlBackend>();
}

} // namespace platform::detail

namespace platform::sdl {

SDL_Window* GetSdlWindow(WindowId window) {
    return detail::Current ? detail::Current->SdlWindowOf(window) : nullptr;
}

bool SetRawEventHook(WindowId window, RawEventHook hook) {
    return detail::Current && detail::Current->SetHook(window, std::move(hook));
}

} // namespace platform::sdl

#include "platform/sdl/SdlTesting.h"

namespace platform::sdl {

bool SimulateDrop(WindowId window, const std::vector<std::string>& files) {
    SDL_Window* sdlWindow = GetSdlWindow(window);
    if (!sdlWindow)
        return false;
    Uint32 id = SDL_GetWindowID(sdlWindow);
    SDL_Event event{};
    event.drop.windowID = id;
    event.type = SDL_DROPBEGIN;
    SDL_PushEvent(&event);
    for (const std::string& file : files) {
        event.type = SDL_DROPFILE;
        event.drop.file = SDL_strdup(file.c_str());
        SDL_PushEvent(&event);
    }
    event.type = SDL_DROPCOMPLETE;
    event.drop.file = nullptr;
    SDL_PushEvent(&event);
    return true;
}

} // namespace platform::sdl
