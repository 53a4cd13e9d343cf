// The window table: top-level windows with the backend, child windows as areas of them, focus,
// capture, and the pixels presented from any thread.

#include "platform/Window.h"
#include "platform/LoopInternal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

using namespace loopinternal;

namespace loopinternal {

// Takes no lock: the callers here hold TableMutex, and the pointer is good only until the record
// is erased. Null means an unknown id, which the owner walks below use as their end.
WindowRecord* Find(Core& core, WindowId id) {
    auto it = core.Windows.find(id);
    return it == core.Windows.end() ? nullptr : &it->second;
}

// The top-left corner of a window in its top-level window's client coordinates.
CCPoint OffsetInTopLevel(Core& core, WindowId id) {
    // A child's Area is relative to its owner, so the corners add up along the chain: a child at
    // (10, 20) inside a child at (5, 5) gives (15, 25). The walk ends at the top-level window,
    // whose own place on the screen is not part of the sum.
    CCPoint offset;
    for (WindowRecord* w = Find(core, id); w && w->Kind == WindowKind::Child;
         w = Find(core, w->Owner)) {
        offset.x += w->Area.left;
        offset.y += w->Area.top;
    }
    return offset;
}

// The id is compared before the kind, so that a top-level window matches itself. The walk then
// stops there: a box owned by a window does not count as its descendant, and DestroyWindow leaves
// such a box alone.
bool IsSelfOrDescendant(Core& core, WindowId id, WindowId ancestor) {
    for (WindowRecord* w = Find(core, id); w; w = Find(core, w->Owner)) {
        if (w->Id == ancestor)
            return true;
        if (w->Kind != WindowKind::Child)
            break;
    }
    return false;
}

// The caller holds TableMutex. The flag is cleared even when there is nothing to show, because
// otherwise PresentRect on another thread would take a flush as still queued and queue no further
// one.
void FlushPresentsLocked(Core& core, WindowId top, Staging& s) {
    s.FlushQueued = false;
    if (s.Dirty.IsEmpty())
        return;
    const CCRect dirty = s.Dirty;
    s.Dirty = CCRect{};
    core.Native->ShowCanvas(top, dirty, s.Changed);
    s.Changed.clear();
}

// The entry for callers without the lock. A flush that arrives after its window was destroyed
// finds no staging and does nothing.
void FlushPresents(Core& core, WindowId top) {
    std::lock_guard<std::mutex> guard(core.TableMutex);
    auto it = core.Stagings.find(top);
    if (it != core.Stagings.end())
        FlushPresentsLocked(core, top, it->second);
}

// Shows the whole image of a top-level window again, as it was last presented.
void ShowAgainLocked(Core& core, WindowId top) {
    // Child windows have no staging of their own, so only a top-level id has an effect here.
    auto it = core.Stagings.find(top);
    if (it == core.Stagings.end())
        return;
    Staging& s = it->second;
    s.Dirty = CCRect{0, 0, s.Width, s.Height};
    // Replaces the noted parts instead of adding to them, since the whole image covers them all.
    s.Changed.assign(1, s.Dirty);
    FlushPresentsLocked(core, top, s);
}

} // namespace loopinternal

namespace detail::loop {

// Locks TableMutex, which is not recursive, so a caller that already holds it must use
// ShowAgainLocked.
void ShowAgain(WindowId id) {
    Core* core = Get();
    if (!core)
        return;
    std::lock_guard<std::mutex> guard(core->TableMutex);
    ShowAgainLocked(*core, id);
}

} // namespace detail::loop

// Gives NoWindow when the loop has no core, a side is not positive, a child's owner is unknown or
// the backend refuses. The record enters the table as the last step, so a failed call leaves no
// window behind, though it may have used up an id.
WindowId CreateWindow(const WindowDesc& desc) {
    Core* core = Get();
    if (!core || desc.Width <= 0 || desc.Height <= 0)
        return NoWindow;
    WindowRecord record;
    record.Kind = desc.Kind;
    record.Owner = desc.Owner;
    record.Visible = desc.Visible;
    record.Modal = desc.Modal;
    // The holder exists from the start, with an empty function in it until SetWindowHandler
    // replaces it.
    record.Handler = std::make_shared<EventHandler>();
    // Held from taking the id to storing the record, so two threads cannot get the same id.
    std::lock_guard<std::mutex> guard(core->TableMutex);
    record.Id = core->NextId++;
    if (desc.Kind == WindowKind::Child) {
        WindowRecord* owner = Find(*core, desc.Owner);
        if (!owner)
            return NoWindow;
        // The owner's TopLevel is already resolved, so a child at any depth gets its top-level
        // window without a walk.
        record.TopLevel = owner->TopLevel;
        // Stored as edges, not as a size: Left 10 and Width 100 give a right edge of 110.
        record.Area = CCRect{desc.Left, desc.Top, desc.Left + desc.Width, desc.Top + desc.Height};
    } else {
        record.TopLevel = record.Id;
        // A box owned by a child window stays above the child's top-level window.
        WindowDesc native = desc;
        if (const WindowRecord* owner = Find(*core, desc.Owner))
            native.Owner = owner->TopLevel;
        if (!core->Native->CreateTopLevel(record.Id, native))
            return NoWindow;
        // One staging for each top-level window; its children present into the same image at their
        // offset.
        Staging& s = core->Stagings[record.Id];
        s.Width = desc.Width;
        s.Height = desc.Height;
        s.Image = core->Native->GetCanvas(record.Id);
    }
    core->Windows[record.Id] = record;
    return record.Id;
}

namespace {

// The top-level window that a top-level window stands over, through the boxes between them;
// itself when it has no owner.
WindowId Bottom(Core& core, WindowId top) {
    // The limit ends the walk even if owners form a ring. For box 7 owned by child 5 of window 2,
    // the first step moves from 7 to 2, and the second finds no owner and returns 2.
    for (int depth = 0; depth < 16; ++depth) {
        const WindowRecord* w = Find(core, top);
        const WindowRecord* owner = w ? Find(core, w->Owner) : nullptr;
        if (!owner || owner->TopLevel == top)
            return top;
        top = owner->TopLevel;
    }
    return top;
}

// The shown top-level windows over a top-level window, oldest first, and the newest modal one.
struct Over {
    std::vector<WindowId> Windows;
    WindowId Modal = NoWindow;
};

// Locks TableMutex itself, so it must be called without it. It returns ids, not records, because
// the table may change once the lock is released. Hidden boxes are skipped, so a modal box that is
// not shown does not hold back its owner.
Over WindowsOver(Core& core, WindowId top) {
    Over over;
    std::lock_guard<std::mutex> guard(core.TableMutex);
    for (auto& [id, w] : core.Windows) {
        if (w.Kind == WindowKind::Child || id == top || !w.Visible || Bottom(core, id) != top)
            continue;
        over.Windows.push_back(id);
        // Later matches overwrite earlier ones, which leaves the last modal box in table order.
        if (w.Modal)
            over.Modal = id;
    }
    return over;
}

} // namespace

// Works in three steps: collect the ids while the owner links are whole, drop the timers, capture
// and focus that refer to them, then erase the records. Children go with their window.
bool DestroyWindow(WindowId window) {
    Core* core = Get();
    if (!core)
        return false;
    std::vector<WindowId> doomed;
    // What a shown box leaves uncovered is drawn again at once, also while the owner's thread
    // is busy with a long operation and would answer the desktop's request to draw it late.
    WindowId uncovered = NoWindow;
    {
        std::lock_guard<std::mutex> guard(core->TableMutex);
        const WindowRecord* record = Find(*core, window);
        if (!record)
            return false;
        // Worked out now, because the owner link that leads to the window beneath is gone after
        // the erasing below. It stays NoWindow for a child, a hidden window or one that stands
        // over nothing.
        if (record->Kind != WindowKind::Child && record->Visible && Bottom(*core, window) != window)
            uncovered = Bottom(*core, window);
        for (auto& [id, w] : core->Windows)
            if (IsSelfOrDescendant(*core, id, window))
                doomed.push_back(id);
    }
    // The first half of a timer's key is its window. erase returns the next position, so the
    // iterator is advanced by hand only when the timer stays.
    for (auto it = core->Timers.begin(); it != core->Timers.end();) {
        if (std::find(doomed.begin(), doomed.end(), it->first.first) != doomed.end())
            it = core->Timers.erase(it);
        else
            ++it;
    }
    if (std::find(doomed.begin(), doomed.end(), core->Capture) != doomed.end()) {
        core->Native->Capture(core->Capture, false);
        core->Capture = NoWindow;
    }
    // Focus is left with no window; it does not pass to the owner.
    if (std::find(doomed.begin(), doomed.end(), core->Focus) != doomed.end())
        core->Focus = NoWindow;
    std::lock_guard<std::mutex> guard(core->TableMutex);
    for (WindowId id : doomed) {
        WindowRecord* w = Find(*core, id);
        // Only a top-level window has a native window and a staging to give up; a child is just
        // its record.
        if (w && w->Kind != WindowKind::Child) {
            core->Native->DestroyTopLevel(id);
            core->Stagings.erase(id);
        }
        core->Windows.erase(id);
    }
    // The lock is still held, hence the Locked form. On another thread nothing is shown here, as
    // showing the canvas is left to the window thread.
    if (uncovered != NoWindow && OnWindowThread(*core))
        ShowAgainLocked(*core, uncovered);
    return true;
}

bool SetWindowHandler(WindowId window, EventHandler handler) {
    Core* core = Get();
    if (!core)
        return false;
    std::lock_guard<std::mutex> guard(core->TableMutex);
    WindowRecord* w = Find(*core, window);
    if (!w)
        return false;
    // A new holder, so that a handler that replaces itself keeps running to its end.
    w->Handler = std::make_shared<EventHandler>(std::move(handler));
    return true;
}

// Tells of the moment of the call only: another thread may destroy the window right after the lock
// is released.
bool WindowExists(WindowId window) {
    Core* core = Get();
    if (!core)
        return false;
    std::lock_guard<std::mutex> guard(core->TableMutex);
    return Find(*core, window) != nullptr;
}

namespace {
// Looks up a window and calls fn with its record; false for an unknown window.
template <typename Fn> bool WithWindow(WindowId window, Fn fn) {
    Core* core = Get();
    if (!core)
        return false;
    // fn gets a copy and runs without the lock, so it may lock TableMutex itself or call functions
    // here that do. A change made to the copy would be lost; fn must find the record again to
    // store one.
    WindowRecord copy;
    {
        std::lock_guard<std::mutex> guard(core->TableMutex);
        WindowRecord* w = Find(*core, window);
        if (!w)
            return false;
        copy = *w;
    }
    return fn(*core, copy);
}
} // namespace

bool ShowWindow(WindowId window, bool visible) {
    return WithWindow(window, [&](Core& core, const WindowRecord& w) {
        // The backend knows nothing of child windows, so for them only the flag changes and
        // nothing is drawn.
        if (w.Kind == WindowKind::Child) {
            std::lock_guard<std::mutex> guard(core.TableMutex);
            Find(core, window)->Visible = visible;
            return true;
        }
        {
            // Kept in its own block: ShowAgain below takes the same mutex and would deadlock if
            // this guard still lived.
            std::lock_guard<std::mutex> guard(core.TableMutex);
            Find(core, window)->Visible = visible;
        }
        if (!core.Native->Show(window, visible))
            return false;
        // A window just mapped kept nothing of what was shown into it before: it shows its
        // image again at once, not only when the desktop asks for it from the message loop.
        if (visible && OnWindowThread(core))
            detail::loop::ShowAgain(window);
        return true;
    });
}

bool MoveWindow(WindowId window, int32_t left, int32_t top) {
    return WithWindow(window, [&](Core& core, const WindowRecord& w) {
        if (w.Kind == WindowKind::Child) {
            std::lock_guard<std::mutex> guard(core.TableMutex);
            CCRect& a = Find(core, window)->Area;
            // Keeps the size: an area of {10, 10, 110, 60} moved to (30, 40) becomes {30, 40, 130,
            // 90}. The new position is relative to the owner for a child, whereas a top-level
            // window is moved by the backend.
            a = CCRect{left, top, left + a.Width(), top + a.Height()};
            return true;
        }
        return core.Native->Move(window, left, top);
    });
}

// Screen coordinates for both kinds. With the top-level window at (100, 100), a child at offset
// (15, 25) of 80 by 20 pixels gives {115, 125, 195, 145}. When the result is false, rect is
// unchanged.
bool GetWindowRect(WindowId window, CCRect& rect) {
    return WithWindow(window, [&](Core& core, const WindowRecord& w) {
        CCRect top;
        if (!core.Native->GetRect(w.TopLevel, top))
            return false;
        if (w.Kind != WindowKind::Child) {
            rect = top;
            return true;
        }
        CCPoint offset;
        {
            std::lock_guard<std::mutex> guard(core.TableMutex);
            offset = OffsetInTopLevel(core, window);
        }
        rect = CCRect{top.left + offset.x, top.top + offset.y, top.left + offset.x + w.Area.Width(),
                      top.top + offset.y + w.Area.Height()};
        return true;
    });
}

namespace {
// Lets a caller pass a child's id for things only a top-level window can do: minimising a child,
// for example, minimises the window around it. fn runs without TableMutex.
template <typename Fn> bool OnTopLevel(WindowId window, Fn fn) {
    return WithWindow(
        window, [&](Core& core, const WindowRecord& w) { return fn(*core.Native, w.TopLevel); });
}
} // namespace

bool SetTopmost(WindowId window, bool topmost) {
    return WithWindow(window, [&](Core& core, const WindowRecord& w) {
        // The backend goes first, so the flag changes only once it has agreed. It is kept in the
        // top-level record, where IsTopmost reads it for children too.
        if (!core.Native->SetTopmost(w.TopLevel, topmost))
            return false;
        std::lock_guard<std::mutex> guard(core.TableMutex);
        Find(core, w.TopLevel)->Topmost = topmost;
        return true;
    });
}
// Reads the flag kept by SetTopmost and does not ask the backend; an unknown window also gives
// false.
bool IsTopmost(WindowId window) {
    return WithWindow(window, [&](Core& core, const WindowRecord& w) {
        std::lock_guard<std::mutex> guard(core.TableMutex);
        return Find(core, w.TopLevel)->Topmost;
    });
}
bool SetWindowIcon(WindowId window, int32_t width, int32_t height,
                   const std::vector<uint32_t>& pixels) {
    // The sides are tested before the casts, since a negative one would turn into a huge size.
    // Multiplying as size_t avoids overflow of a 32-bit int; a 32 by 32 icon needs exactly 1024
    // pixels.
    if (width <= 0 || height <= 0 ||
        pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return false;
    return OnTopLevel(window, [&](NativeBackend& n, WindowId t) {
        return n.SetIcon(t, width, height, pixels);
    });
}
bool MinimiseWindow(WindowId window) {
    return OnTopLevel(window, [](NativeBackend& n, WindowId t) { return n.Minimise(t); });
}
bool RestoreWindow(WindowId window) {
    return OnTopLevel(window, [](NativeBackend& n, WindowId t) { return n.Restore(t); });
}
bool IsMinimised(WindowId window) {
    return OnTopLevel(window, [](NativeBackend& n, WindowId t) { return n.IsMinimised(t); });
}
bool RaiseWindow(WindowId window) {
    return WithWindow(window, [&](Core& core, const WindowRecord& w) {
        // Raised itself, the window would cover the boxes that the user is to answer first.
        const Over over = WindowsOver(core, w.TopLevel);
        // With a modal box shown, the window itself is not raised and only the boxes over it are.
        // Without one, the window goes up first and its boxes after it, so that they end above it.
        if (over.Modal == NoWindow && !core.Native->Raise(w.TopLevel))
            return false;
        for (WindowId id : over.Windows)
            core.Native->Raise(id);
        if (over.Modal != NoWindow) {
            // Input goes to the modal box, as in FocusWindow, whichever window the caller named.
            core.Focus = over.Modal;
            core.Native->Focus(over.Modal);
        }
        return true;
    });
}
// Stays 0 for an unknown window, because the callback that would set it does not run.
uint64_t GetDesktopWindowId(WindowId window) {
    uint64_t id = 0;
    OnTopLevel(window, [&](NativeBackend& n, WindowId t) {
        id = n.DesktopWindowId(t);
        return true;
    });
    return id;
}
bool KeepProgramWindowsOver(WindowId window, int processGroup) {
    return OnTopLevel(window, [&](NativeBackend& n, WindowId t) {
        return n.StandOver(t, processGroup);
    });
}
bool BringProgramWindowsUp(WindowId window, int processGroup) {
    return OnTopLevel(window, [&](NativeBackend& n, WindowId t) {
        return n.BringUp(t, processGroup);
    });
}
bool SetColourKey(WindowId window, uint32_t rgb) {
    // The shape is read from the window's image, which presents from other threads write.
    return WithWindow(window, [&](Core& core, const WindowRecord& w) {
        std::lock_guard<std::mutex> guard(core.TableMutex);
        return core.Native->SetColourKey(w.TopLevel, rgb);
    });
}
bool BeginWindowDrag(WindowId window) {
    return OnTopLevel(window, [](NativeBackend& n, WindowId t) { return n.BeginDrag(t); });
}

// A shown modal box over the window takes the focus in its place, and GetFocusWindow then names
// that box. Otherwise the table remembers the exact window, perhaps a child, while the backend is
// given its top-level window.
bool FocusWindow(WindowId window) {
    return WithWindow(window, [&](Core& core, const WindowRecord& w) {
        const WindowId modal = WindowsOver(core, w.TopLevel).Modal;
        if (modal != NoWindow) {
            core.Focus = modal;
            return core.Native->Focus(modal);
        }
        core.Focus = window;
        return core.Native->Focus(w.TopLevel);
    });
}

WindowId GetFocusWindow() {
    Core* core = Get();
    return core ? core->Focus : NoWindow;
}

bool SetMouseCapture(WindowId window, bool capture) {
    return WithWindow(window, [&](Core& core, const WindowRecord& w) {
        if (capture) {
            WindowId previous = core.Capture;
            // Set before the event is queued, so the old holder's handler already finds the new
            // holder through GetMouseCapture.
            core.Capture = window;
            // Capturing again for the same window sends no event. The loss is queued, so the old
            // holder's handler does not run inside this call.
            if (previous != NoWindow && previous != window) {
                Event lost;
                lost.Type = EventType::CaptureLost;
                lost.Window = previous;
                Enqueue(core, Queued{lost, false, 0});
            }
            return core.Native->Capture(w.TopLevel, true);
        }
        // Only the holder can release, so a window that has already lost the capture cannot take
        // it from its successor. A release asked for by the holder queues no CaptureLost.
        if (core.Capture != window)
            return false;
        core.Capture = NoWindow;
        return core.Native->Capture(w.TopLevel, false);
    });
}

WindowId GetMouseCapture() {
    Core* core = Get();
    return core ? core->Capture : NoWindow;
}

// For a window whose corner is at (115, 125), the client point (5, 5) becomes (120, 130), and
// ScreenToClient turns it back. Both return the point unchanged when the window's rectangle cannot
// be had.
CCPoint ClientToScreen(WindowId window, CCPoint client) {
    CCRect rect;
    if (!GetWindowRect(window, rect))
        return client;
    return CCPoint{client.x + rect.left, client.y + rect.top};
}

CCPoint ScreenToClient(WindowId window, CCPoint screen) {
    CCRect rect;
    if (!GetWindowRect(window, rect))
        return screen;
    return CCPoint{screen.x - rect.left, screen.y - rect.top};
}

CCPoint GetScreenSize() {
    Core* core = Get();
    return core ? core->Native->ScreenSize() : CCPoint{};
}

CCPoint GetWorkAreaSize() {
    Core* core = Get();
    return core ? core->Native->WorkAreaSize() : CCPoint{};
}

namespace {

// Copies the clipped rectangle of the bottom-up buffer to the staging's image at onTop, and
// notes the parts whose pixels changed: columns of Band pixels, adjacent changed ones merged,
// each from the first to the last row that changed in it. The meters of a page change in a few
// narrow columns of the wide rectangle that their redraw presents.
void CopyChanged(const BackBufferView& buffer, const CCRect& clip, Staging& s,
                 const CCRect& onTop) {
    // A width of 100 gives four bands, the last only 4 pixels wide.
    constexpr int32_t Band = 32;
    constexpr size_t MostChanged = 16;
    struct Rows {
        // Below zero marks a band without a change. Bottom is one past the last changed row, so
        // Bottom minus Top is the height.
        int32_t Top = -1;
        int32_t Bottom = 0;
    };
    const int32_t width = clip.Width();
    const size_t bytes = static_cast<size_t>(width) * 4;
    std::vector<Rows> bands(static_cast<size_t>((width + Band - 1) / Band));
    for (int32_t y = 0; y < clip.Height(); ++y) {
        // The buffer's last row in memory is the top of the picture: with a height of 100 and
        // clip.top 10, row y = 0 is read from memory row 89. The clip must already lie inside both
        // buffer and image, as nothing is checked here.
        const uint8_t* source =
            buffer.Bits + static_cast<size_t>(buffer.Height - 1 - (clip.top + y)) * buffer.Stride +
            static_cast<size_t>(clip.left) * 4;
        uint8_t* target = s.Image.Pixels + (onTop.top + y) * s.Image.Pitch +
                          static_cast<ptrdiff_t>(onTop.left) * 4;
        // One comparison settles an unchanged row, without looking at its bands.
        if (std::memcmp(target, source, bytes) == 0)
            continue;
        for (size_t b = 0; b < bands.size(); ++b) {
            const size_t from = b * Band * 4;
            // The last band may be narrower than the others, so the length is cut to what is left
            // of the row.
            if (std::memcmp(target + from, source + from,
                            std::min<size_t>(Band * 4, bytes - from)) == 0)
                continue;
            if (bands[b].Top < 0)
                bands[b].Top = y;
            bands[b].Bottom = y + 1;
        }
        // Copied after the bands were compared; earlier, the old pixels would be gone and no
        // change would be seen.
        std::memcpy(target, source, bytes);
    }
    for (size_t b = 0; b < bands.size();) {
        if (bands[b].Top < 0) {
            ++b;
            continue;
        }
        const int32_t left = onTop.left + static_cast<int32_t>(b) * Band;
        int32_t top = bands[b].Top, bottom = bands[b].Bottom;
        // Takes in the whole run of changed bands, and their rows grow to the span that covers all
        // of them. It leaves b one past the run, which the right edge below relies on.
        for (; b < bands.size() && bands[b].Top >= 0; ++b) {
            top = std::min(top, bands[b].Top);
            bottom = std::max(bottom, bands[b].Bottom);
        }
        // With onTop from 40 to 140 and bands 2 and 3 changed, left is 104 and right would be 168,
        // so it is cut to 140.
        const int32_t right = std::min(onTop.left + static_cast<int32_t>(b) * Band, onTop.right);
        s.Changed.push_back(CCRect{left, onTop.top + top, right, onTop.top + bottom});
    }
    // Presents that pile up for the window thread are shown as the one rectangle around them.
    if (s.Changed.size() > MostChanged) {
        CCRect all = s.Changed.front();
        for (const CCRect& part : s.Changed)
            RectUnion(all, part);
        s.Changed.assign(1, all);
    }
}

} // namespace

bool PresentRect(WindowId window, const BackBufferView& buffer, const CCRect& rect) {
    // Holds a share of the core for the whole call, so that it lives on while a thread other than
    // the window's presents.
    std::shared_ptr<Core> core = Hold();
    if (!core || !buffer.Bits || buffer.Width <= 0 || buffer.Height <= 0 ||
        buffer.Stride < buffer.Width * 4)
        return false;
    // Decides how the pixels reach the screen: the window thread shows them before returning,
    // while another thread only writes them and queues a flush.
    const bool onWindowThread = OnWindowThread(*core);
    WindowId top = NoWindow;
    {
        std::lock_guard<std::mutex> guard(core->TableMutex);
        WindowRecord* w = Find(*core, window);
        if (!w)
            return false;
        top = w->TopLevel;
        auto it = core->Stagings.find(top);
        if (it == core->Stagings.end())
            return false;
        Staging& s = it->second;
        // Only the window thread may have the backend move the image; the other threads write
        // where it was when the window thread last looked.
        if (onWindowThread)
            s.Image = core->Native->GetCanvas(top);
        if (!s.Image.Pixels)
            return false;
        const CCPoint offset = OffsetInTopLevel(*core, window);
        // A child is limited by its area, a top-level window by the size in its staging.
        const int32_t width = w->Kind == WindowKind::Child ? w->Area.Width() : s.Width;
        const int32_t height = w->Kind == WindowKind::Child ? w->Area.Height() : s.Height;
        CCRect clip = rect;
        clip = RectIntersect(
            clip, CCRect{0, 0, std::min(width, buffer.Width), std::min(height, buffer.Height)});
        // The window's image ends at the top-level window's edge.
        const int32_t imageWidth = std::min(s.Width, s.Image.Width);
        const int32_t imageHeight = std::min(s.Height, s.Image.Height);
        // The image's bounds moved into the window's own coordinates. In an image 200 wide, a
        // child at offset 150 can show columns 0 to 49, and one at offset -10 starts at column 10.
        clip = RectIntersect(
            clip, CCRect{-offset.x, -offset.y, imageWidth - offset.x, imageHeight - offset.y});
        // Nothing visible to copy counts as success, not as an error.
        if (clip.IsEmpty())
            return true;
        const CCRect onTop{clip.left + offset.x, clip.top + offset.y, clip.right + offset.x,
                           clip.bottom + offset.y};
        CopyChanged(buffer, clip, s, onTop);
        // Dirty grows by the whole presented rectangle, even where CopyChanged found the pixels
        // equal; the parts that differ are in Changed.
        if (s.Dirty.IsEmpty())
            s.Dirty = onTop;
        else
            RectUnion(s.Dirty, onTop);
        if (onWindowThread) {
            // Also shows what other threads have left in this staging. A flush they queued then
            // finds Dirty empty and does nothing.
            FlushPresentsLocked(*core, top, s);
            return true;
        }
        // One queued flush shows everything gathered until it runs, so many presents from a busy
        // thread put only one entry in the queue.
        if (s.FlushQueued)
            return true;
        s.FlushQueued = true;
    }
    // Queued after the block above has released TableMutex. It names the top-level window, because
    // stagings are found by that id.
    Queued q;
    q.E.Type = EventType::Paint;
    q.E.Window = top;
    q.Flush = true;
    Enqueue(*core, std::move(q));
    return true;
}

void StartTextInput(WindowId window, const CCRect& area) {
    WithWindow(window, [&](Core& core, const WindowRecord& w) {
        CCRect screen;
        // May be called here because WithWindow has released the lock.
        if (GetWindowRect(window, screen)) {
            CCRect top;
            core.Native->GetRect(w.TopLevel, top);
            // The difference of the two screen corners is the window's offset in its top-level
            // window: corners at 115 and 100 move the area right by 15. For a top-level window it
            // is zero.
            CCPoint o{screen.left - top.left, screen.top - top.top};
            core.Native->StartTextInput(w.TopLevel, CCRect{area.left + o.x, area.top + o.y,
                                                           area.right + o.x, area.bottom + o.y});
        }
        return true;
    });
}

void StopTextInput() {
    if (Core* core = Get())
        core->Native->StopTextInput();
}

// Without a core the result is an empty string, the same as for a clipboard with empty text.
std::string GetClipboardText() {
    Core* core = Get();
    return core ? core->Native->GetClipboard() : std::string();
}

bool SetClipboardText(const std::string& text) {
    Core* core = Get();
    return core && core->Native->SetClipboard(text);
}

} // namespace platform
