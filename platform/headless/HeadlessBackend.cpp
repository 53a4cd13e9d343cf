// The test backend: windows are pixel buffers in memory, time is a virtual clock, input is what
// the test injects, and the calls that leave no pixels are written to a log.

#include "platform/EventLoop.h"
#include "platform/NativeBackend.h"
#include "platform/Utf8.h"
#include "platform/headless/Headless.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace platform::detail {
namespace {

// Screen and Staged each hold Width x Height pixels row by row, sized once at creation. Moving
// keeps the size of Rect, so Desc.Width and Rect.Width() stay equal and either one serves as the
// row length.
struct HeadlessWindow {
    WindowDesc Desc;
    CCRect Rect; // on the screen
    bool Visible = false;
    bool Minimised = false;
    bool ColourKeyed = false;
    uint32_t ColourKey = 0;
    std::vector<uint32_t> Screen;
    // What presents have written and the screen shows once the window thread has shown it.
    std::vector<uint32_t> Staged;
    std::vector<CCRect> Presented;
};

class HeadlessBackend;
// The started backend, or null before Start and after Stop. It does not own the object.
HeadlessBackend* Current = nullptr;
// Set by tests for the next backends too, so that a program that starts its own backend fails.
std::atomic<bool> RefuseWindows{false};
std::mutex CurrentMutex; // guards the probes of tests against a stop on another thread

// Calls that would act on a desktop only change these fields or add a line to the log. Window
// calls go through With, which takes Mutex, so code that already holds Mutex must not call them.
class HeadlessBackend final : public NativeBackend {
public:
    bool Start() override {
        std::lock_guard<std::mutex> guard(CurrentMutex);
        Current = this;
        return true;
    }
    void Stop() override {
        std::lock_guard<std::mutex> guard(CurrentMutex);
        Current = nullptr;
    }

    uint32_t Now() override {
        std::lock_guard<std::mutex> guard(Mutex);
        return Clock;
    }
    void Sleep(uint32_t milliseconds) override {
        {
            std::lock_guard<std::mutex> guard(Mutex);
            Clock += milliseconds;
        }
        std::this_thread::yield();
    }

    // Time passes only when nothing is left to do: the clock jumps to the next timer, so a loop
    // that waits for a timer ends at once and deterministically. With no timer, the wait is real
    // and ends when another thread posts.
    void Wait(uint32_t timeout) override {
        // Woken remembers a wake that came before the wait began. Such a wake ends this call at
        // once without moving the clock, and is used up by it. A zero timeout also clears the
        // flag.
        std::unique_lock<std::mutex> lock(Mutex);
        if (Woken || timeout == 0) {
            Woken = false;
            return;
        }
        if (timeout == WaitForever) {
            // The predicate keeps a spurious wakeup from ending the wait. Only Wake sets the flag,
            // so a jump of the clock from a test does not end it.
            Wakeup.wait(lock, [this] { return Woken; });
            Woken = false;
            return;
        }
        // Unsigned addition wraps as a millisecond counter does: from 0xFFFFF000 a timeout of 4096
        // brings the clock to 0.
        Clock += timeout;
        // Released before yielding, so that another thread can use the backend in that time slice.
        lock.unlock();
        std::this_thread::yield();
    }
    void Wake() override {
        {
            std::lock_guard<std::mutex> guard(Mutex);
            // Set under Mutex so that the change cannot fall between a waiter's test of the flag
            // and its going to sleep, which would lose the notification. Several wakes before one
            // wait count as one.
            Woken = true;
        }
        Wakeup.notify_all();
    }

    bool CreateTopLevel(WindowId id, const WindowDesc& desc) override {
        std::lock_guard<std::mutex> guard(Mutex);
        // Tested before anything is logged or stored, so a refused window leaves no trace.
        if (RefuseWindows.load())
            return false;
        Log("create window " + std::to_string(id) + " " + std::to_string(desc.Width) + "x" +
            std::to_string(desc.Height) + " at " + std::to_string(desc.Left) + "," +
            std::to_string(desc.Top));
        HeadlessWindow& w = Windows[id];
        w.Desc = desc;
        w.Rect = CCRect{desc.Left, desc.Top, desc.Left + desc.Width, desc.Top + desc.Height};
        w.Visible = desc.Visible;
        // The cast comes first so that the product is computed as size_t and not in 32 bits. A
        // 640x650 window gets 416000 pixels, all 0, and Staged starts as an equal copy.
        w.Screen.assign(static_cast<size_t>(desc.Width) * desc.Height, 0);
        w.Staged = w.Screen;
        return true;
    }
    void DestroyTopLevel(WindowId id) override {
        std::lock_guard<std::mutex> guard(Mutex);
        // An id that is not in the map is ignored and leaves no line in the log.
        if (Windows.erase(id) != 0)
            Log("destroy window " + std::to_string(id));
    }
    bool Show(WindowId id, bool visible) override {
        // The lambda runs with Mutex held, as Log requires. The line is written even when the
        // visibility does not change.
        return With(id, [&](HeadlessWindow& w) {
            w.Visible = visible;
            Log(std::string(visible ? "show window " : "hide window ") + std::to_string(id));
        });
    }
    bool Move(WindowId id, int32_t left, int32_t top) override {
        return With(id, [&](HeadlessWindow& w) {
            // The new rectangle is built from the old size before it replaces the old one: a
            // 640x650 window moved to 10,20 becomes 10,20,650,670. Moves are not logged.
            w.Rect = CCRect{left, top, left + w.Rect.Width(), top + w.Rect.Height()};
        });
    }
    bool GetRect(WindowId id, CCRect& rect) override {
        return With(id, [&](HeadlessWindow& w) { rect = w.Rect; });
    }
    bool SetTopmost(WindowId id, bool topmost) override {
        return With(id, [&](HeadlessWindow&) {
            Log("topmost " + std::to_string(id) + (topmost ? " on" : " off"));
        });
    }
    bool SetIcon(WindowId id, int32_t width, int32_t height,
                 const std::vector<uint32_t>&) override {
        return With(id, [&](HeadlessWindow&) {
            Log("icon " + std::to_string(id) + " " + std::to_string(width) + "x" +
                std::to_string(height));
        });
    }
    // As on the desktop, the window hears of its own minimising and restoring.
    bool Minimise(WindowId id) override {
        bool changed = false;
        bool known = With(id, [&](HeadlessWindow& w) {
            changed = !w.Minimised;
            w.Minimised = true;
            Log("minimise " + std::to_string(id));
        });
        // The event is sent after With has released Mutex, so that whatever the queue does in
        // response can lock it again. Minimising twice logs two lines but sends one event, and an
        // unknown window sends none.
        if (changed)
            Tell(EventType::Minimise, id);
        return known;
    }
    bool Restore(WindowId id) override {
        bool changed = false;
        bool known = With(id, [&](HeadlessWindow& w) {
            changed = w.Minimised;
            w.Minimised = false;
            Log("restore " + std::to_string(id));
        });
        // Only a window that was minimised hears of a restore; the call itself is logged either
        // way.
        if (changed)
            Tell(EventType::Restore, id);
        return known;
    }
    // Must be called without Mutex held, since it enters the event loop's queue.
    static void Tell(EventType type, WindowId id) {
        Event e;
        e.Type = type;
        e.Window = id;
        loop::EnqueueNative(e);
    }
    bool IsMinimised(WindowId id) override {
        // An unknown window counts as not minimised.
        bool minimised = false;
        With(id, [&](HeadlessWindow& w) { minimised = w.Minimised; });
        return minimised;
    }
    bool Raise(WindowId id) override {
        return With(id, [&](HeadlessWindow&) { Log("raise " + std::to_string(id)); });
    }
    bool Focus(WindowId id) override {
        return With(id, [&](HeadlessWindow&) { Log("focus " + std::to_string(id)); });
    }
    bool SetColourKey(WindowId id, uint32_t rgb) override {
        return With(id, [&](HeadlessWindow& w) {
            w.ColourKeyed = true;
            // The top byte is dropped because IsTransparent compares only the low 24 bits:
            // 0xFFFF00FF is kept as 0xFF00FF.
            w.ColourKey = rgb & 0xFFFFFFu;
            Log("colour key " + std::to_string(id));
        });
    }
    bool BeginDrag(WindowId id) override {
        return With(id, [&](HeadlessWindow&) { Log("drag " + std::to_string(id)); });
    }
    bool Capture(WindowId id, bool capture) override {
        return With(id, [&](HeadlessWindow&) {
            Log("capture " + std::to_string(id) + (capture ? " on" : " off"));
        });
    }

    Canvas GetCanvas(WindowId id) override {
        // For an unknown window the canvas goes back as constructed.
        Canvas canvas;
        With(id, [&](HeadlessWindow& w) {
            // The pointer is used after Mutex has been released. It stays valid until the window
            // is destroyed because Staged is not resized after creation; code that resizes it
            // would leave callers with a dangling pointer.
            canvas.Pixels = reinterpret_cast<uint8_t*>(w.Staged.data());
            canvas.Width = w.Desc.Width;
            canvas.Height = w.Desc.Height;
            // In bytes, not pixels: 2560 for a window 640 wide.
            canvas.Pitch = static_cast<ptrdiff_t>(w.Desc.Width) * 4;
        });
        return canvas;
    }

    void ShowCanvas(WindowId id, const CCRect& rect, const std::vector<CCRect>&) override {
        // Drawing into the canvas stays invisible to the probes until this copy. The rectangle is
        // not clipped here, so it must already lie within the window.
        With(id, [&](HeadlessWindow& w) {
            const size_t width = static_cast<size_t>(w.Desc.Width);
            // Copies only the rectangle's part of each row. With a width of 640 and a rectangle
            // from left 10, top 5 to right 30, the first copy starts at pixel 5 * 640 + 10 = 3210
            // and takes 80 bytes.
            for (int32_t y = rect.top; y < rect.bottom; ++y)
                std::memcpy(&w.Screen[y * width + rect.left], &w.Staged[y * width + rect.left],
                            static_cast<size_t>(rect.Width()) * 4);
            w.Presented.push_back(rect);
            Log("present " + std::to_string(id));
        });
    }

    CCPoint ScreenSize() override {
        std::lock_guard<std::mutex> guard(Mutex);
        return ScreenDimensions;
    }
    CCPoint WorkAreaSize() override {
        std::lock_guard<std::mutex> guard(Mutex);
        // The work area is the whole screen, as nothing here reserves room at its edges.
        return ScreenDimensions;
    }

    bool SetSystemCursor(SystemCursor cursor) override {
        // Indexed by the numeric value of the cursor, so the names must stay in the order of
        // SystemCursor and a new cursor needs an entry here.
        static const char* const Names[] = {"arrow", "hand", "size-we", "size-ns"};
        std::lock_guard<std::mutex> guard(Mutex);
        Log(std::string("cursor ") + Names[static_cast<int>(cursor)]);
        return true;
    }
    bool SetImageCursor(uint16_t id, const CursorImage*) override {
        std::lock_guard<std::mutex> guard(Mutex);
        Log("cursor image " + std::to_string(id));
        return true;
    }
    void SetCursorVisible(bool visible) override {
        std::lock_guard<std::mutex> guard(Mutex);
        // Only a change is logged, so repeated calls with the same value leave one line at most.
        if (visible != PointerVisible)
            Log(visible ? "pointer shown" : "pointer hidden");
        PointerVisible = visible;
    }
    bool Warp(CCPoint screen) override {
        std::lock_guard<std::mutex> guard(Mutex);
        // Moves the pointer without queuing a mouse event. The next injected mouse input measures
        // its motion from this point.
        Pointer = screen;
        Log("warp " + std::to_string(screen.x) + " " + std::to_string(screen.y));
        return true;
    }
    CCPoint CursorPos() override {
        std::lock_guard<std::mutex> guard(Mutex);
        return Pointer;
    }
    bool SetRelativeMouse(bool on) override {
        std::lock_guard<std::mutex> guard(Mutex);
        Log(on ? "relative on" : "relative off");
        return true;
    }

    void StartTextInput(WindowId id, const CCRect&) override {
        std::lock_guard<std::mutex> guard(Mutex);
        Log("text input " + std::to_string(id));
    }
    void StopTextInput() override {
        std::lock_guard<std::mutex> guard(Mutex);
        Log("text input off");
    }
    std::string GetClipboard() override {
        std::lock_guard<std::mutex> guard(Mutex);
        return Clipboard;
    }
    bool SetClipboard(const std::string& text) override {
        std::lock_guard<std::mutex> guard(Mutex);
        Clipboard = text;
        return true;
    }

    // ---- for the probes; the caller holds Mutex where noted

    template <typename Fn> bool With(WindowId id, Fn fn) {
        // The result tells whether the window exists, not how fn fared. Mutex is not recursive, so
        // fn must not call a method that locks it, With included.
        std::lock_guard<std::mutex> guard(Mutex);
        auto it = Windows.find(id);
        if (it == Windows.end())
            return false;
        fn(it->second);
        return true;
    }
    void Log(std::string line) { Calls.push_back(std::move(line)); } // Mutex held

    // Mouse input moves the desktop's pointer; during an endless drag the motion is relative and
    // the reported point is the loop's virtual one.
    Event MouseEvent(EventType type, WindowId id, MouseButton button, CCPoint client, bool shift,
                     bool ctrl) {
        Event e;
        e.Type = type;
        e.Window = id;
        e.Button = button;
        e.Shift = shift;
        e.Ctrl = ctrl;
        CCRect rect;
        // Locks Mutex itself, so it has to come before the block below and not inside it. For an
        // unknown window the rectangle stays as constructed and the event is still made.
        GetRect(id, rect);
        CCPoint screen{client.x + rect.left, client.y + rect.top};
        CCPoint previous;
        {
            // The old position is read and replaced under one lock, since the difference of the
            // two is the motion of an endless drag.
            std::lock_guard<std::mutex> guard(Mutex);
            previous = Pointer;
            Pointer = screen;
        }
        // With a window at 100,100 and the pointer at 500,300, input at client 410,200 is screen
        // 510,300, so the loop is given the motion 10,0. The point it returns replaces both
        // coordinates in the event, while Pointer keeps 510,300.
        if (loop::EndlessActive()) {
            screen = loop::EndlessMotion(screen.x - previous.x, screen.y - previous.y);
            client = CCPoint{screen.x - rect.left, screen.y - rect.top};
        }
        e.Client = client;
        e.Screen = screen;
        return e;
    }

    // Guards the fields below except WheelRemainder. Where CurrentMutex is needed too, it is taken
    // first; the opposite order could deadlock.
    std::mutex Mutex;
    std::condition_variable Wakeup;
    bool Woken = false;
    // 4096 ms before the 32-bit counter wraps to 0.
    uint32_t Clock = 0xFFFFF000u;
    std::map<WindowId, HeadlessWindow> Windows;
    CCPoint ScreenDimensions{1920, 1080};
    CCPoint Pointer{0, 0};
    bool PointerVisible = true;
    std::string Clipboard;
    std::vector<std::string> Calls;
    // The part of a notch not yet sent, shared by all windows. InjectWheel uses it under
    // CurrentMutex, not Mutex.
    float WheelRemainder = 0;
};

// Holds CurrentMutex while fn runs, so Stop on another thread waits until the probe is done.
// Without a started backend fn is skipped and the probes return their initial values. fn must not
// call another probe that comes through here, as the mutex is not recursive.
template <typename Fn> void WithBackend(Fn fn) {
    std::lock_guard<std::mutex> guard(CurrentMutex);
    if (Current)
        fn(*Current);
}

} // namespace

// The probes do not reach the new backend until its Start has run.
std::unique_ptr<NativeBackend> MakeHeadlessBackend() {
    return std::make_unique<HeadlessBackend>();
}

} // namespace platform::detail

namespace platform::headless {

using detail::HeadlessBackend;
using detail::WithBackend;

void AdvanceMs(uint32_t milliseconds) {
    WithBackend([&](HeadlessBackend& b) {
        std::lock_guard<std::mutex> guard(b.Mutex);
        // Changes the time only; a loop blocked in an endless Wait is not woken by it.
        b.Clock += milliseconds;
    });
}

void RefuseTopLevelWindows(bool refuse) {
    // Needs no running backend and survives Stop, so a test that sets it has to clear it again for
    // the next ones.
    detail::RefuseWindows.store(refuse);
}

void SetNowMs(uint32_t now) {
    WithBackend([&](HeadlessBackend& b) {
        std::lock_guard<std::mutex> guard(b.Mutex);
        b.Clock = now;
    });
}

void InjectMouseDown(WindowId window, MouseButton button, CCPoint client, int clicks, bool shift,
                     bool ctrl) {
    WithBackend([&](HeadlessBackend& b) {
        // The double click takes the place of the second press's MouseDown. Any count other than 2
        // gives an ordinary press.
        EventType type = clicks == 2 ? EventType::MouseDoubleClick : EventType::MouseDown;
        // MouseEvent locks Mutex itself, so it is not held here.
        detail::loop::EnqueueNative(b.MouseEvent(type, window, button, client, shift, ctrl));
    });
}

void InjectMouseUp(WindowId window, MouseButton button, CCPoint client, bool shift, bool ctrl) {
    WithBackend([&](HeadlessBackend& b) {
        detail::loop::EnqueueNative(
            b.MouseEvent(EventType::MouseUp, window, button, client, shift, ctrl));
    });
}

void InjectMouseMove(WindowId window, CCPoint client, bool shift, bool ctrl) {
    WithBackend([&](HeadlessBackend& b) {
        detail::loop::EnqueueNative(
            b.MouseEvent(EventType::MouseMove, window, MouseButton::None, client, shift, ctrl));
    });
}

void InjectWheel(WindowId window, CCPoint client, float notches) {
    WithBackend([&](HeadlessBackend& b) {
        // Made before the notches are counted, because it also moves the pointer: a fraction too
        // small to send a wheel event still does that.
        Event e = b.MouseEvent(EventType::Wheel, window, MouseButton::None, client, false, false);
        float total = b.WheelRemainder + notches;
        // The cast cuts towards zero, so the remainder keeps its sign. Injecting 0.5 sends
        // nothing; a following 0.75 makes 1.25, which sends one notch and keeps 0.25. A total of
        // -1.5 sends -1 and keeps -0.5.
        int whole = static_cast<int>(total);
        b.WheelRemainder = total - static_cast<float>(whole);
        if (whole == 0)
            return;
        // One notch counts 120, so two notches down arrive as -240 in a single event.
        e.WheelDelta = whole * 120;
        detail::loop::EnqueueNative(std::move(e));
    });
}

void InjectKey(WindowId window, uint32_t virtualKey, bool down) {
    Event e;
    e.Type = down ? EventType::KeyDown : EventType::KeyUp;
    e.Window = window;
    e.Key = virtualKey;
    InjectEvent(e);
    // Queued after the KeyDown, so the character follows its key. Releasing a key, or pressing one
    // without a control character, adds nothing.
    if (uint32_t character = vk::ControlCharacterOf(virtualKey); down && character) {
        Event c;
        c.Type = EventType::Character;
        c.Window = window;
        c.Character = character;
        InjectEvent(c);
    }
}

void InjectText(WindowId window, const std::string& utf8) {
    // Gives one Character event per decoded code point, in order and without key events. Empty
    // text queues nothing.
    for (uint32_t code : DecodeUtf8(utf8)) {
        Event e;
        e.Type = EventType::Character;
        e.Window = window;
        e.Character = code;
        InjectEvent(e);
    }
}

void InjectDrop(WindowId window, const std::vector<std::string>& files) {
    Event e;
    e.Type = EventType::FilesDropped;
    e.Window = window;
    e.Files = files;
    InjectEvent(e);
}

void InjectClose(WindowId window) {
    Event e;
    e.Type = EventType::Close;
    e.Window = window;
    InjectEvent(e);
}

void InjectEvent(const Event& event) {
    // Goes straight to the loop's queue without WithBackend, so neither CurrentMutex nor the
    // pointer position is involved.
    detail::loop::EnqueueNative(event);
}

uint32_t ScreenPixel(WindowId window, int32_t x, int32_t y) {
    uint32_t pixel = 0;
    WithBackend([&](HeadlessBackend& b) {
        b.With(window, [&](detail::HeadlessWindow& w) {
            // Rejects points outside before the index is formed; a negative x would otherwise read
            // from the row above. At width 640 the point 3,2 is pixel 1283. The mask removes the
            // alpha byte.
            if (x >= 0 && y >= 0 && x < w.Rect.Width() && y < w.Rect.Height())
                pixel = w.Screen[static_cast<size_t>(y) * w.Rect.Width() + x] & 0xFFFFFFu;
        });
    });
    return pixel;
}

bool IsTransparent(WindowId window, int32_t x, int32_t y) {
    bool transparent = true;
    WithBackend([&](HeadlessBackend& b) {
        b.With(window, [&](detail::HeadlessWindow& w) {
            // Inside the window a pixel is opaque unless a key is set and the shown colour equals
            // it. The test is made at each call, so a key set later also applies to pixels already
            // on the screen.
            if (x >= 0 && y >= 0 && x < w.Rect.Width() && y < w.Rect.Height())
                transparent = w.ColourKeyed &&
                              (w.Screen[static_cast<size_t>(y) * w.Rect.Width() + x] & 0xFFFFFFu) ==
                                  w.ColourKey;
        });
    });
    return transparent;
}

std::vector<CCRect> PresentedRects(WindowId window) {
    std::vector<CCRect> rects;
    WithBackend([&](HeadlessBackend& b) {
        b.With(window, [&](detail::HeadlessWindow& w) { rects = w.Presented; });
    });
    return rects;
}

void ClearPresentedRects(WindowId window) {
    WithBackend([&](HeadlessBackend& b) {
        // Forgets the list only; the pixels on the screen remain.
        b.With(window, [&](detail::HeadlessWindow& w) { w.Presented.clear(); });
    });
}

void SetScreenSize(int32_t width, int32_t height) {
    WithBackend([&](HeadlessBackend& b) {
        std::lock_guard<std::mutex> guard(b.Mutex);
        // Changes the work area too, since both are read from this field. No window is moved or
        // told.
        b.ScreenDimensions = CCPoint{width, height};
    });
}

std::vector<std::string> CallLog() {
    std::vector<std::string> calls;
    WithBackend([&](HeadlessBackend& b) {
        std::lock_guard<std::mutex> guard(b.Mutex);
        // Copied under the lock, so the caller's list does not change as more calls are logged.
        calls = b.Calls;
    });
    return calls;
}

void ClearCallLog() {
    WithBackend([&](HeadlessBackend& b) {
        std::lock_guard<std::mutex> guard(b.Mutex);
        b.Calls.clear();
    });
}

bool CursorVisible() {
    bool visible = true;
    WithBackend([&](HeadlessBackend& b) {
        std::lock_guard<std::mutex> guard(b.Mutex);
        visible = b.PointerVisible;
    });
    return visible;
}

CCPoint CursorPosition() {
    CCPoint p;
    WithBackend([&](HeadlessBackend& b) {
        std::lock_guard<std::mutex> guard(b.Mutex);
        p = b.Pointer;
    });
    return p;
}

} // namespace platform::headless
