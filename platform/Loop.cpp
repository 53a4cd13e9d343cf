// The backend-neutral part of the layer: the window table, routing of input to child windows,
// the event queue with its nested loops, timers, presents from any thread and the cursor state.

#include "platform/Backend.h"
#include "platform/Clock.h"
#include "platform/Cursor.h"
#include "platform/DeviceChanges.h"
#include "platform/EventLoop.h"
#include "platform/NativeBackend.h"
#include "platform/Window.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace platform {
namespace {

using detail::NativeBackend;

// One entry of the window table. A child copies TopLevel from its owner when it is created and a
// top-level window names itself there, so code can use TopLevel for either kind without testing
// which it has.
struct WindowRecord {
    WindowId Id = NoWindow;
    WindowKind Kind = WindowKind::Main;
    WindowId Owner = NoWindow;
    WindowId TopLevel = NoWindow;
    CCRect Area; // a child's area in its owner's client coordinates
    bool Visible = false;
    bool Topmost = false;
    // Shared, so that DeliverTo can keep a handler alive through its call even when the handler
    // replaces itself or destroys its window.
    std::shared_ptr<EventHandler> Handler;
};

// Pixels waiting to reach a top-level window: its whole image, and the part of it that changed
// since the window thread last showed it.
struct Staging {
    int32_t Width = 0;
    int32_t Height = 0;
    // Width * Height pixels, rows from the top down without padding: in an image 400 wide, pixel
    // (5, 2) is entry 2 * 400 + 5 = 805.
    std::vector<uint32_t> Pixels;
    // In the top-level window's client coordinates, whichever child the pixels came from; empty
    // when nothing waits to be shown.
    CCRect Dirty;
    // True while a flush of this window waits in the queue, so that a burst of presents from
    // another thread queues one entry rather than one for each.
    bool FlushQueued = false;
};

struct Queued {
    Event E;
    bool Flush = false;      // show the staged pixels of E.Window
    uint64_t Generation = 0; // of the timer a tick belongs to
};

// Due is a time on the native clock and wraps around with it, so it is compared by signed
// difference. Pending lasts from the queuing of a tick to its delivery and keeps a slow handler
// from piling up ticks.
struct Timer {
    uint32_t Period = 0;
    uint32_t Due = 0;
    // Taken anew by each SetTimer. If a tick of generation 7 is still queued when the timer is
    // restarted as generation 8, Deliver sees the mismatch and discards the old tick.
    uint64_t Generation = 0;
    bool Pending = false;
};

// The state of one backend run, from StartBackend to StopBackend. The window table and the queue
// have a mutex each; timers, nested loops, capture, focus and cursor state have none and belong to
// the window thread.
struct Core {
    std::unique_ptr<NativeBackend> Native;
    BackendKind Kind = BackendKind::Headless;
    std::thread::id WindowThread;

    // Windows: changed on the window thread only, under TableMutex so that presents from other
    // threads can look them up.
    std::mutex TableMutex;
    // Sorted by id, and ids are handed out in rising order, so a walk from the back meets the
    // newest window first. ChildAt relies on that for the stacking order.
    std::map<WindowId, WindowRecord> Windows;
    std::map<WindowId, Staging> Stagings;
    WindowId NextId = 1;

    // Guards the queue itself and the three fields after it.
    std::mutex QueueMutex;
    std::deque<Queued> Queue;
    bool QuitPosted = false;
    int QuitCode = 0;
    bool DevicesChangedQueued = false;

    std::map<std::pair<WindowId, uint32_t>, Timer> Timers;
    uint64_t NextGeneration = 1;

    // The rules of the nested loops now running, innermost last. They point at the objects given
    // to RunNestedLoop, which must stay alive and in place until that call returns.
    std::vector<const NestedLoopRules*> Nested;
    // The main windows have been asked to close for a termination request.
    bool TerminationServed = false;

    // Both may name a child window, which the native layer knows nothing of; Route uses them to
    // pass input on from the top-level window.
    WindowId Capture = NoWindow;
    WindowId Focus = NoWindow;

    // Counts shows against hides; the cursor is visible at zero and above, so two hides need two
    // shows.
    int ShowCounter = 0;
    bool EndlessDrag = false;
    CCPoint EndlessPoint;
    CursorImageSource CursorSource;
    std::set<uint16_t> KnownCursorImages;
};

// Set by RequestTermination, also from a signal handler: only a lock-free atomic is touched there.
std::atomic<bool> TerminationFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The handlers of SIGTERM and SIGINT that were in place before ours (the desktop library's, which
// wake its event wait), called after ours has noted the request.
struct sigaction PreviousTerm {};
struct sigaction PreviousInt {};
bool SignalsWatched = false;

// Runs in signal context, so it takes no lock and allocates nothing. The request is stored before
// the earlier handler is called: if that handler wakes the loop, the loop already finds the flag
// set. Only a plain one-argument handler is passed the signal, since one installed with SA_SIGINFO
// expects further arguments.
void OnTerminationSignal(int signal) {
    TerminationFlag.store(true);
    const struct sigaction& previous = signal == SIGINT ? PreviousInt : PreviousTerm;
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL &&
        previous.sa_handler != SIG_IGN && previous.sa_handler)
        previous.sa_handler(signal);
}

void WatchTerminationSignals() {
    struct sigaction action {};
    action.sa_handler = &OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts are restarted where the system allows it, so that code
    // elsewhere in the process need not cope with EINTR because of these handlers.
    action.sa_flags = SA_RESTART;
    SignalsWatched = sigaction(SIGTERM, &action, &PreviousTerm) == 0 &&
                     sigaction(SIGINT, &action, &PreviousInt) == 0;
    // A signal the program was started to ignore (SIGINT of a background job) stays ignored.
    const auto keepIgnored = [](int signal, const struct sigaction& previous) {
        // With SA_SIGINFO set, the handler sits in sa_sigaction instead, so sa_handler means
        // SIG_IGN only without that flag.
        if (previous.sa_handler == SIG_IGN && !(previous.sa_flags & SA_SIGINFO))
            sigaction(signal, &previous, nullptr);
    };
    keepIgnored(SIGTERM, PreviousTerm);
    keepIgnored(SIGINT, PreviousInt);
}

void StopWatchingTerminationSignals() {
    // The saved actions are put back only after both handlers went in; otherwise PreviousTerm and
    // PreviousInt may never have been filled, and a headless run would install their zeroed
    // contents.
    if (!SignalsWatched)
        return;
    sigaction(SIGTERM, &PreviousTerm, nullptr);
    sigaction(SIGINT, &PreviousInt, nullptr);
    SignalsWatched = false;
}

// The running backend. The window thread starts and stops it and reaches it through Current;
// other threads (the fade thread, udev, the instance listener) hold it through TheCore, so that a
// stop while they post cannot free it under them.
std::mutex CoreMutex;
std::shared_ptr<Core> TheCore;
std::atomic<Core*> Current{nullptr};

// The plain pointer keeps nothing alive. It suits the window thread, which is the one that stops
// the backend; code that may run on another thread takes Hold instead.
Core* Get() {
    return Current.load();
}

// The copy is made under the mutex and keeps the Core alive for as long as the caller holds it,
// even if StopBackend runs in between. Null when no backend runs.
std::shared_ptr<Core> Hold() {
    std::lock_guard<std::mutex> guard(CoreMutex);
    return TheCore;
}

bool OnWindowThread(const Core& core) {
    return std::this_thread::get_id() == core.WindowThread;
}

// The caller holds TableMutex or is on the window thread, where the table cannot change behind its
// back. The pointer stays good until that window is erased, since adding to a std::map moves no
// other entry.
WindowRecord* Find(Core& core, WindowId id) {
    auto it = core.Windows.find(id);
    return it == core.Windows.end() ? nullptr : &it->second;
}

// The top-left corner of a window in its top-level window's client coordinates.
CCPoint OffsetInTopLevel(Core& core, WindowId id) {
    CCPoint offset;
    // Adds up the corners on the way to the top-level window: a child at (10, 5) inside a child at
    // (100, 50) gives (110, 55). A top-level window ends the walk at once and gets a zero offset,
    // even when it has an owner.
    for (WindowRecord* w = Find(core, id); w && w->Kind == WindowKind::Child;
         w = Find(core, w->Owner)) {
        offset.x += w->Area.left;
        offset.y += w->Area.top;
    }
    return offset;
}

// Follows owners only through child windows. A button inside window 1 is a descendant of 1, but a
// box merely owned by window 1 is not, because the walk stops at the first top-level window. That
// keeps a box usable while its owner is blocked, and alive when its owner is destroyed.
bool IsSelfOrDescendant(Core& core, WindowId id, WindowId ancestor) {
    for (WindowRecord* w = Find(core, id); w; w = Find(core, w->Owner)) {
        if (w->Id == ancestor)
            return true;
        if (w->Kind != WindowKind::Child)
            break;
    }
    return false;
}

void Enqueue(Core& core, Queued item) {
    {
        std::lock_guard<std::mutex> guard(core.QueueMutex);
        core.Queue.push_back(std::move(item));
    }
    // The window thread looks at the queue again before it waits, so only another thread has to
    // interrupt a wait. The wake comes after the push and outside the lock, so the woken loop
    // finds the item.
    if (!OnWindowThread(core))
        core.Native->Wake();
}

// The deepest visible child of a top-level window under a client point of it.
WindowId ChildAt(Core& core, WindowId parent, CCPoint point) {
    // Later children lie above earlier ones.
    for (auto it = core.Windows.rbegin(); it != core.Windows.rend(); ++it) {
        // Area is in the parent's client coordinates, so the point is shifted by the child's
        // corner before the search goes deeper: (120, 60) over a child at (100, 50) goes on as
        // (20, 10). Hidden children are passed over together with all they contain.
        const WindowRecord& w = it->second;
        if (w.Kind == WindowKind::Child && w.Owner == parent && w.Visible &&
            RectContainsPoint(w.Area, point))
            return ChildAt(core, w.Id, CCPoint{point.x - w.Area.left, point.y - w.Area.top});
    }
    // No child lies under the point, so the parent itself is the target; this ends the recursion.
    return parent;
}

// Sends an input event of a top-level window on to the window it is meant for.
Event Route(Core& core, const Event& native) {
    Event e = native;
    // A captured mouse sends its moves and buttons to the capturing window wherever the pointer
    // is. The wheel is left out and goes to the window under the pointer.
    if (e.IsMouse() && e.Type != EventType::Wheel && core.Capture != NoWindow &&
        Find(core, core.Capture)) {
        e.Window = core.Capture;
    } else if (e.IsMouse()) {
        e.Window = ChildAt(core, native.Window, native.Client);
    } else if (e.Type == EventType::KeyDown || e.Type == EventType::KeyUp ||
               e.Type == EventType::Character) {
        // Keys move on to the focus window only when it lies inside the top-level window they
        // arrived at; otherwise they stay with that top-level window.
        if (core.Focus != NoWindow && IsSelfOrDescendant(core, core.Focus, native.Window))
            e.Window = core.Focus;
    }
    if (e.IsMouse() && e.Window != native.Window) {
        const WindowRecord* top = Find(core, native.Window);
        CCPoint from = top ? OffsetInTopLevel(core, native.Window) : CCPoint{};
        CCPoint to = OffsetInTopLevel(core, e.Window);
        if (Find(core, e.Window) && Find(core, e.Window)->TopLevel == native.Window) {
            // Both offsets are measured from the same top-level corner: a click at (150, 80) sent
            // to a child at (100, 50) becomes (50, 30). A captured mouse can give negative values
            // here.
            e.Client = CCPoint{native.Client.x + from.x - to.x, native.Client.y + from.y - to.y};
        } else {
            // The capturing window belongs to another top-level window, so the two client systems
            // have only the screen in common.
            e.Client = ScreenToClient(e.Window, native.Screen);
        }
    }
    return e;
}

enum class Verdict { Deliver, Hold, Drop };

// Decides what the running loops allow for one queued item: Hold leaves it in place for a later
// loop, Drop discards it for good. Without nested loops everything is delivered. The caller holds
// QueueMutex.
Verdict Judge(Core& core, const Queued& q) {
    if (core.Nested.empty())
        return Verdict::Deliver;
    const NestedLoopRules& rules = *core.Nested.back();
    // A paint-only loop lets nothing but drawing through. Timers, tasks and input wait in the
    // queue in their order until that loop has ended.
    if (rules.PaintOnly)
        return q.Flush || q.E.Type == EventType::Paint ? Verdict::Deliver : Verdict::Hold;
    // Input is judged by the top-level window it arrived at, so a blocked child window (the
    // editor area owning a box) blocks its whole top-level window. Every nested loop still
    // running blocks its windows, not only the innermost.
    bool blocked = false;
    for (const NestedLoopRules* outer : core.Nested)
        for (WindowId b : outer->Blocked) {
            const WindowRecord* record = Find(core, b);
            WindowId top = record ? record->TopLevel : b;
            // If child 3 of main window 1 is blocked, top is 1, so input that arrived at 1 counts
            // as blocked, while input of box 4 owned by 1 does not.
            if (q.E.Window != NoWindow && IsSelfOrDescendant(core, q.E.Window, top))
                blocked = true;
        }
    if (!blocked)
        return Verdict::Deliver;
    // Clicks and keys aimed at a blocked window are discarded, so that they do not take effect
    // once the box is closed.
    if (q.E.IsInput())
        return Verdict::Drop;
    // A close is kept rather than dropped, since a termination request queues it just once for
    // each main window.
    if (q.E.Type == EventType::Close)
        return Verdict::Hold;
    // Timers, paints and the other events still reach a blocked window, which goes on drawing and
    // ticking behind the box.
    return Verdict::Deliver;
}

// Only queues ticks and runs no handler, so the timer map cannot change during the walk.
void FireDueTimers(Core& core) {
    uint32_t now = core.Native->Now();
    for (auto& [key, timer] : core.Timers) {
        // The signed difference stays right when the clock wraps: with Due at 0xFFFFFFF0 and now
        // at 5 it is 21, so the timer is due. It holds for times less than 2^31 ms apart, about 24
        // days.
        if (timer.Pending || static_cast<int32_t>(now - timer.Due) < 0)
            continue;
        timer.Pending = true;
        timer.Due = now + timer.Period;
        Queued q;
        q.E.Type = EventType::Timer;
        q.E.Window = key.first;
        q.E.TimerId = key.second;
        q.Generation = timer.Generation;
        Enqueue(core, std::move(q));
    }
}

uint32_t TimeToNextTimer(Core& core) {
    uint32_t now = core.Native->Now();
    uint32_t best = detail::WaitForever;
    for (auto& [key, timer] : core.Timers) {
        // The tick is already queued. If a nested loop holds it back, counting this timer would
        // bring the wait down to zero and keep the loop spinning.
        if (timer.Pending)
            continue;
        // An overdue timer has a negative remainder and gives a wait of 0; cast straight to
        // unsigned, -5 would become a wait of some 49 days.
        int32_t left = static_cast<int32_t>(timer.Due - now);
        best = std::min<uint32_t>(best, left < 0 ? 0u : static_cast<uint32_t>(left));
    }
    return best;
}

// Shows the changed part of a window's staged image. The lock is held through Blit, so that a
// present on another thread cannot write into the pixels while they are being read.
void FlushPresents(Core& core, WindowId top) {
    std::lock_guard<std::mutex> guard(core.TableMutex);
    auto it = core.Stagings.find(top);
    if (it == core.Stagings.end())
        return;
    Staging& s = it->second;
    // Cleared even when nothing is dirty, or later presents from other threads would believe a
    // flush was still on its way and queue none.
    s.FlushQueued = false;
    // A present on the window thread may already have shown these pixels, which leaves the queued
    // flush with nothing to do.
    if (s.Dirty.IsEmpty())
        return;
    CCRect dirty = s.Dirty;
    s.Dirty = CCRect{};
    core.Native->Blit(top, s.Pixels.data(), s.Width, dirty);
}

void DeliverTo(Core& core, const Event& e) {
    // The handler is copied out under the lock and called after it is released. Handlers create,
    // move and destroy windows, which takes the same non-recursive mutex, and the copy outlives a
    // replacement.
    std::shared_ptr<EventHandler> handler;
    {
        std::lock_guard<std::mutex> guard(core.TableMutex);
        if (WindowRecord* w = Find(core, e.Window))
            handler = w->Handler;
    }
    if (handler && *handler)
        (*handler)(e);
}

void Deliver(Core& core, Queued q) {
    if (q.Flush) {
        FlushPresents(core, q.E.Window);
        return;
    }
    Event& e = q.E;
    switch (e.Type) {
    case EventType::Timer: {
        // The key is looked up afresh because the timer may have been erased while the tick
        // waited.
        auto it = core.Timers.find({e.Window, e.TimerId});
        if (it == core.Timers.end() || it->second.Generation != q.Generation)
            return; // killed or restarted since
        // The next period counts from this delivery, so that a long handler is not followed
        // by a burst of ticks.
        it->second.Pending = false;
        it->second.Due = core.Native->Now() + it->second.Period;
        // Both fields are set before the handler runs: it may kill the timer, after which the
        // iterator is no longer valid, or run a nested loop that needs further ticks of this same
        // timer.
        DeliverTo(core, e);
        return;
    }
    case EventType::Task:
        if (e.Task)
            e.Task();
        return;
    case EventType::DevicesChanged: {
        // A change addressed to one window goes to that window alone; one without a window is
        // passed to every top-level window below.
        if (e.Window != NoWindow) {
            DeliverTo(core, e);
            return;
        }
        {
            // Cleared before the handlers run, so that a change reported while they look at the
            // devices queues a new event instead of being merged into this one.
            std::lock_guard<std::mutex> guard(core.QueueMutex);
            core.DevicesChangedQueued = false;
        }
        // The ids are collected first because a handler may create or destroy windows. DeliverTo
        // looks each one up again and skips those that have gone meanwhile.
        std::vector<WindowId> tops;
        {
            std::lock_guard<std::mutex> guard(core.TableMutex);
            for (auto& [id, w] : core.Windows)
                if (w.Kind != WindowKind::Child)
                    tops.push_back(id);
        }
        for (WindowId id : tops) {
            e.Window = id;
            DeliverTo(core, e);
        }
        return;
    }
    case EventType::Activate:
        // A window that loses activation cannot keep the mouse. Its capture, or that of one of its
        // children, is released first, and the holder hears of it before the deactivation itself
        // arrives.
        if (!e.Active && core.Capture != NoWindow &&
            IsSelfOrDescendant(core, core.Capture, e.Window)) {
            WindowId lost = core.Capture;
            // Releasing through SetMouseCapture queues no CaptureLost, so the event is built and
            // delivered here, once.
            SetMouseCapture(lost, false);
            Event c;
            c.Type = EventType::CaptureLost;
            c.Window = lost;
            DeliverTo(core, c);
        }
        DeliverTo(core, e);
        return;
    default:
        break;
    }
    DeliverTo(core, e);
}

// Takes the next event that may be delivered now, dropping the input that the innermost loop
// withholds. Input is routed to its window here, so that blocking sees the real target.
bool TakeNext(Core& core, Queued& out) {
    // Held for the whole scan, with TableMutex taken briefly inside it. PresentRect leaves its
    // TableMutex scope before it queues a flush, so it does not take the two in the opposite
    // order.
    std::lock_guard<std::mutex> guard(core.QueueMutex);
    for (auto it = core.Queue.begin(); it != core.Queue.end();) {
        Queued& q = *it;
        // Flushes need no such check, because FlushPresents ignores a window without staging.
        // Events without a window, such as tasks, have nothing to look up.
        if (!q.Flush && q.E.Window != NoWindow) {
            std::lock_guard<std::mutex> table(core.TableMutex);
            // The window was destroyed while the event waited. DestroyWindow leaves the queue
            // alone, and its leftovers are removed here.
            if (!Find(core, q.E.Window)) {
                it = core.Queue.erase(it);
                continue;
            }
        }
        Verdict v = Judge(core, q);
        if (v == Verdict::Drop) {
            it = core.Queue.erase(it);
            continue;
        }
        if (v == Verdict::Hold) {
            // Held items are stepped over rather than ending the scan, so a later event can
            // overtake them; among themselves they keep their order.
            ++it;
            continue;
        }
        // The item leaves the queue before it is delivered and the lock is released on return, so
        // its handler may post events or run a nested loop over the same queue.
        out = std::move(q);
        core.Queue.erase(it);
        return true;
    }
    return false;
}

bool QuitRequested(Core& core) {
    std::lock_guard<std::mutex> guard(core.QueueMutex);
    return core.QuitPosted;
}

// After a termination request, once: every main window is asked to close. The close waits in
// the queue until the nested loops, which end on the request, have gone.
void ServiceTermination(Core& core) {
    // The flag stays set after a request, so TerminationServed is what keeps the later rounds from
    // queuing the closes again.
    if (core.TerminationServed || !TerminationFlag.load())
        return;
    core.TerminationServed = true;
    std::vector<WindowId> mains;
    {
        std::lock_guard<std::mutex> guard(core.TableMutex);
        for (auto& [id, w] : core.Windows)
            if (w.Kind == WindowKind::Main)
                mains.push_back(id);
    }
    for (WindowId id : mains) {
        Queued q;
        q.E.Type = EventType::Close;
        q.E.Window = id;
        Enqueue(core, std::move(q));
    }
}

// A paint-only loop runs on until its own condition is met, since it holds back the close events
// in any case; other nested loops give up as soon as termination is requested.
bool EndsOnTermination(const NestedLoopRules& rules) {
    return !rules.PaintOnly && TerminationFlag.load();
}

// One round: queue due timers, deliver what may be delivered. Returns how many were delivered.
int DeliverReady(Core& core, const std::function<bool()>* done) {
    int delivered = 0;
    ServiceTermination(core);
    FireDueTimers(core);
    Queued q;
    while (TakeNext(core, q)) {
        // Routing comes after the take, so Judge has seen the top-level window the input arrived
        // at, and Route works with the capture and focus left by the event before this one.
        if (q.E.IsInput() && !q.Flush)
            q.E = Route(core, q.E);
        Deliver(core, std::move(q));
        ++delivered;
        // Each handler may have stopped the backend, posted a quit or met the nested loop's
        // condition, so all three are checked after every delivery. What is still queued stays
        // there. The caller's shared_ptr keeps core valid even after a stop.
        if (Get() != &core || QuitRequested(core) || (done && (*done)()))
            break;
        if (!core.Nested.empty() && EndsOnTermination(*core.Nested.back()))
            break;
        // Ticks that came due during the handler join the same round.
        FireDueTimers(core);
    }
    return delivered;
}

// An item to be dropped counts as work too, so that the next round clears it away. Held items do
// not count, or a loop that withholds something would never sleep.
bool HasDeliverable(Core& core) {
    std::lock_guard<std::mutex> guard(core.QueueMutex);
    for (const Queued& q : core.Queue)
        if (Judge(core, q) != Verdict::Hold)
            return true;
    return false;
}

void WaitForMore(Core& core) {
    if (HasDeliverable(core)) {
        // The native layer gets its turn even while work is waiting, but without sleeping.
        core.Native->Wait(0);
        return;
    }
    // Sleeps at most until the next timer is due; a post from another thread ends the wait earlier
    // through Wake.
    core.Native->Wait(TimeToNextTimer(core));
}

void ApplyCursorVisibility(Core& core) {
    // An endless drag hides the cursor whatever the counter says. The counter is left as it was,
    // so the earlier state returns when the drag ends.
    core.Native->SetCursorVisible(core.ShowCounter >= 0 && !core.EndlessDrag);
}

} // namespace

// ---- backend

bool StartBackend(BackendKind kind) {
    std::lock_guard<std::mutex> guard(CoreMutex);
    if (TheCore)
        return false;
    auto core = std::make_shared<Core>();
    core->Kind = kind;
    // The thread that starts the backend becomes the window thread, and the loop, the windows and
    // the timers are to be used from it.
    core->WindowThread = std::this_thread::get_id();
    core->Native =
        kind == BackendKind::Sdl ? detail::MakeSdlBackend() : detail::MakeHeadlessBackend();
    // Nothing has been published yet, so a failed start leaves no backend behind and StartBackend
    // may be called again.
    if (!core->Native || !core->Native->Start())
        return false;
    TheCore = core;
    Current.store(core.get());
    // A request left over from an earlier run must not close the new one. The signal handlers go
    // in after this and after Native->Start, so that any handlers the native layer installed are
    // saved and still called.
    TerminationFlag.store(false);
    // The desktop's session ends programs with SIGTERM; tests request termination themselves.
    if (kind == BackendKind::Sdl)
        WatchTerminationSignals();
    SetDevicesChangedHandler([] {
        Event e;
        e.Type = EventType::DevicesChanged;
        PostEvent(std::move(e));
    });
    return true;
}

void StopBackend() {
    // The outside sources are cut off first, so that no device change or signal is sent into a
    // backend being taken down.
    SetDevicesChangedHandler(nullptr);
    StopWatchingTerminationSignals();
    std::shared_ptr<Core> core;
    {
        std::lock_guard<std::mutex> guard(CoreMutex);
        if (!TheCore)
            return;
        // From here on Get returns null and the running loops see that their core is no longer
        // current, which makes them return. The local pointer keeps the Core alive for the rest of
        // this function, and threads that got it from Hold keep it longer.
        Current.store(nullptr);
        core = std::move(TheCore);
    }
    std::vector<WindowId> tops;
    for (auto& [id, w] : core->Windows)
        if (w.Kind != WindowKind::Child)
            tops.push_back(id);
    for (WindowId id : tops)
        core->Native->DestroyTopLevel(id);
    // The mouse is given back before the native layer stops, so that it does not stay in relative
    // mode after a stop in the middle of a drag.
    if (core->EndlessDrag)
        core->Native->SetRelativeMouse(false);
    core->Native->Stop();
}

bool BackendRunning() {
    return Hold() != nullptr;
}

BackendKind CurrentBackend() {
    Core* core = Get();
    return core ? core->Kind : BackendKind::Headless;
}

detail::NativeBackend* detail::RunningBackend() {
    Core* core = Get();
    return core ? core->Native.get() : nullptr;
}

// ---- clock

namespace {
// The low 32 bits of the millisecond count, which start again at 0 after about 49.7 days; compare
// two readings by their difference, not by size.
uint32_t SteadyNow() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

// Reads the clock the timers run on while a backend is running, and the steady clock otherwise.
// The two need not agree, so readings from before and after a start or stop should not be
// compared.
uint32_t NowMs() {
    std::shared_ptr<Core> core = Hold();
    return core ? core->Native->Now() : SteadyNow();
}

void SleepMs(uint32_t milliseconds) {
    std::shared_ptr<Core> core = Hold();
    if (core)
        core->Native->Sleep(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// ---- loop

bool PostEvent(Event event) {
    // May be called from any thread: Hold keeps the Core alive through the push and the wake even
    // if the window thread stops the backend meanwhile.
    std::shared_ptr<Core> core = Hold();
    if (!core)
        return false;
    if (event.Type == EventType::DevicesChanged && event.Window == NoWindow) {
        // Device changes come in bursts; one waiting event stands for all of them.
        std::lock_guard<std::mutex> guard(core->QueueMutex);
        if (core->DevicesChangedQueued)
            return true;
        // Set under the lock that Deliver clears it under. The guard ends with this block, before
        // Enqueue locks the same mutex.
        core->DevicesChangedQueued = true;
    }
    Queued q;
    q.E = std::move(event);
    Enqueue(*core, std::move(q));
    return true;
}

// For ordinary threads, since Hold takes a mutex; a signal handler must store the flag directly,
// as OnTerminationSignal does. The request cannot be withdrawn and lasts until the next
// StartBackend.
void RequestTermination() {
    TerminationFlag.store(true);
    // Off the window thread the loop is woken to see it; on it, the loop sees it next round.
    std::shared_ptr<Core> core = Hold();
    if (core && !OnWindowThread(*core))
        core->Native->Wake();
}

bool TerminationRequested() {
    return TerminationFlag.load();
}

// Runs the task on the window thread, in order with the other events. It belongs to no window, so
// blocked windows do not delay it; a paint-only loop does. False when no backend runs, and then
// the task is never called.
bool PostTask(std::function<void()> task) {
    Event e;
    e.Type = EventType::Task;
    e.Task = std::move(task);
    return PostEvent(std::move(e));
}

// Takes effect after the event now being handled, not after the whole queue. Each nested loop sees
// the quit and ends in turn, and RunLoop returns the code; a second call replaces the first one's
// code.
void PostQuit(int exitCode) {
    std::shared_ptr<Core> core = Hold();
    if (!core)
        return;
    {
        std::lock_guard<std::mutex> guard(core->QueueMutex);
        core->QuitPosted = true;
        core->QuitCode = exitCode;
    }
    if (!OnWindowThread(*core))
        core->Native->Wake();
}

int RunLoop() {
    // Held, so that a handler that stops the backend does not free the loop under itself.
    std::shared_ptr<Core> held = Hold();
    Core* core = held.get();
    if (!core || core != Get())
        return -1;
    while (Get() == core && !QuitRequested(*core)) {
        DeliverReady(*core, nullptr);
        // Checked again before waiting, since the round may have ended because of a quit or a
        // stop, and the wait could then last indefinitely.
        if (Get() != core || QuitRequested(*core))
            break;
        WaitForMore(*core);
    }
    // The backend was stopped from inside the loop, so there is no exit code to hand on.
    if (Get() != core)
        return 0;
    std::lock_guard<std::mutex> guard(core->QueueMutex);
    // Only the outermost loop clears the quit. Nested loops leave it set for the loops around
    // them, and a later RunLoop can start afresh.
    core->QuitPosted = false;
    return core->QuitCode;
}

int DispatchPending() {
    std::shared_ptr<Core> held = Hold();
    Core* core = held.get();
    if (!core)
        return 0;
    // Lets the native layer in without blocking, so that its waiting input is part of the round
    // that follows.
    core->Native->Wait(0);
    return DeliverReady(*core, nullptr);
}

NestedLoopResult RunNestedLoop(const std::function<bool()>& done, const NestedLoopRules& rules) {
    std::shared_ptr<Core> held = Hold();
    Core* core = held.get();
    if (!core)
        return NestedLoopResult::Quit;
    // The rules count from here on for every item taken, also in loops nested deeper, because
    // Judge goes through the whole list for blocked windows.
    core->Nested.push_back(&rules);
    NestedLoopResult result = NestedLoopResult::Done;
    while (true) {
        // Quit is tested before done, so a caller told Done knows that no quit or termination was
        // under way at that check.
        if (Get() != core || QuitRequested(*core) || EndsOnTermination(rules)) {
            result = NestedLoopResult::Quit;
            break;
        }
        if (done())
            break;
        DeliverReady(*core, &done);
        if (Get() != core || QuitRequested(*core) || EndsOnTermination(rules)) {
            result = NestedLoopResult::Quit;
            break;
        }
        // Tested again after the round: if the last event met the condition and nothing else
        // arrived, the wait below might not end.
        if (done())
            break;
        WaitForMore(*core);
    }
    // After a stop the list belongs to a dead core and is left alone. Otherwise the loops end in
    // the reverse of the order they began, so the last entry is this loop's own.
    if (Get() == core) {
        core->Nested.pop_back();
        // Events this loop held back may now be deliverable by the loop outside it.
        bool waiting;
        {
            std::lock_guard<std::mutex> guard(core->QueueMutex);
            waiting = !core->Queue.empty();
        }
        if (waiting)
            core->Native->Wake();
    }
    return result;
}

bool IsWindowThread() {
    std::shared_ptr<Core> core = Hold();
    return core && OnWindowThread(*core);
}

int NestedLoopDepth() {
    Core* core = Get();
    return core ? static_cast<int>(core->Nested.size()) : 0;
}

// Starts a timer or restarts the one with the same window and id, and ticks repeat until KillTimer
// or the end of the window. Periods must stay below 2^31 ms, or the signed comparison takes the
// timer for overdue at once.
bool SetTimer(WindowId window, uint32_t id, uint32_t milliseconds) {
    Core* core = Get();
    if (!core || id == 0 || !WindowExists(window))
        return false;
    Timer& t = core->Timers[{window, id}];
    t.Period = milliseconds;
    t.Due = core->Native->Now() + milliseconds;
    t.Generation = core->NextGeneration++;
    t.Pending = false;
    return true;
}

// A tick already in the queue is not removed, but Deliver no longer finds its timer and discards
// it. False when there was no such timer.
bool KillTimer(WindowId window, uint32_t id) {
    Core* core = Get();
    if (!core)
        return false;
    return core->Timers.erase({window, id}) > 0;
}

// ---- windows

WindowId CreateWindow(const WindowDesc& desc) {
    Core* core = Get();
    if (!core || desc.Width <= 0 || desc.Height <= 0)
        return NoWindow;
    WindowRecord record;
    record.Kind = desc.Kind;
    record.Owner = desc.Owner;
    record.Visible = desc.Visible;
    record.Handler = std::make_shared<EventHandler>();
    // Held through the native creation as well, so the native layer must not call anything that
    // locks the window table while it creates a window.
    std::lock_guard<std::mutex> guard(core->TableMutex);
    // The number is used up even when creation fails below. No id is given out twice in one run,
    // so a queued event for a destroyed window cannot reach a newer one.
    record.Id = core->NextId++;
    if (desc.Kind == WindowKind::Child) {
        WindowRecord* owner = Find(*core, desc.Owner);
        if (!owner)
            return NoWindow;
        // Children exist only in this table. The native layer is not told of them, and their
        // pixels go into the top-level window's staging.
        record.TopLevel = owner->TopLevel;
        record.Area = CCRect{desc.Left, desc.Top, desc.Left + desc.Width, desc.Top + desc.Height};
    } else {
        record.TopLevel = record.Id;
        // A box owned by a child window stays above the child's top-level window.
        WindowDesc native = desc;
        if (const WindowRecord* owner = Find(*core, desc.Owner))
            native.Owner = owner->TopLevel;
        if (!core->Native->CreateTopLevel(record.Id, native))
            return NoWindow;
        Staging& s = core->Stagings[record.Id];
        s.Width = desc.Width;
        s.Height = desc.Height;
        s.Pixels.assign(static_cast<size_t>(desc.Width) * desc.Height, 0);
    }
    core->Windows[record.Id] = record;
    return record.Id;
}

bool DestroyWindow(WindowId window) {
    Core* core = Get();
    if (!core)
        return false;
    std::vector<WindowId> doomed;
    {
        std::lock_guard<std::mutex> guard(core->TableMutex);
        if (!Find(*core, window))
            return false;
        // Takes the window and the children below it at any depth. Boxes owned by the window are
        // top-level windows themselves and stay.
        for (auto& [id, w] : core->Windows)
            if (IsSelfOrDescendant(*core, id, window))
                doomed.push_back(id);
    }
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
    // Keys then stay with the top-level window they arrive at until another window gets the focus.
    if (std::find(doomed.begin(), doomed.end(), core->Focus) != doomed.end())
        core->Focus = NoWindow;
    // Taken anew for the removal, so that a present from another thread finds either the window
    // with its staging or neither of them.
    std::lock_guard<std::mutex> guard(core->TableMutex);
    for (WindowId id : doomed) {
        WindowRecord* w = Find(*core, id);
        if (w && w->Kind != WindowKind::Child) {
            core->Native->DestroyTopLevel(id);
            core->Stagings.erase(id);
        }
        core->Windows.erase(id);
    }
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
    // fn gets a copy and runs without the lock, so that it may take TableMutex itself or call
    // other window functions. Changes must go through Find to reach the real record; on the window
    // thread that cannot fail here, since windows are removed only there.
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
        // For a child the flag is the whole effect: ChildAt passes over it, and nothing is
        // redrawn. Whoever hides a child has to present what should appear in its place.
        if (w.Kind == WindowKind::Child) {
            std::lock_guard<std::mutex> guard(core.TableMutex);
            Find(core, window)->Visible = visible;
            return true;
        }
        {
            std::lock_guard<std::mutex> guard(core.TableMutex);
            Find(core, window)->Visible = visible;
        }
        return core.Native->Show(window, visible);
    });
}

bool MoveWindow(WindowId window, int32_t left, int32_t top) {
    return WithWindow(window, [&](Core& core, const WindowRecord& w) {
        if (w.Kind == WindowKind::Child) {
            std::lock_guard<std::mutex> guard(core.TableMutex);
            // Moves a child within its owner's client area and keeps its size: {10, 20, 110, 70}
            // moved to (0, 0) becomes {0, 0, 100, 50}. No pixels move with it.
            CCRect& a = Find(core, window)->Area;
            a = CCRect{left, top, left + a.Width(), top + a.Height()};
            return true;
        }
        return core.Native->Move(window, left, top);
    });
}

bool GetWindowRect(WindowId window, CCRect& rect) {
    return WithWindow(window, [&](Core& core, const WindowRecord& w) {
        CCRect top;
        // The native layer knows just the top-level position, so a child's screen rectangle is
        // that corner plus the offsets of the owners in between.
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
// Calls fn with the window's top-level window, so that a child passed to the functions below acts
// on the window it sits in.
template <typename Fn> bool OnTopLevel(WindowId window, Fn fn) {
    return WithWindow(
        window, [&](Core& core, const WindowRecord& w) { return fn(*core.Native, w.TopLevel); });
}
} // namespace

bool SetTopmost(WindowId window, bool topmost) {
    return WithWindow(window, [&](Core& core, const WindowRecord& w) {
        // Recorded only after the native layer has accepted it, so IsTopmost does not report a
        // refused request.
        if (!core.Native->SetTopmost(w.TopLevel, topmost))
            return false;
        std::lock_guard<std::mutex> guard(core.TableMutex);
        Find(core, w.TopLevel)->Topmost = topmost;
        return true;
    });
}
bool IsTopmost(WindowId window) {
    return WithWindow(window, [&](Core& core, const WindowRecord& w) {
        std::lock_guard<std::mutex> guard(core.TableMutex);
        return Find(core, w.TopLevel)->Topmost;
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
    return OnTopLevel(window, [](NativeBackend& n, WindowId t) { return n.Raise(t); });
}
bool SetColourKey(WindowId window, uint32_t rgb) {
    return OnTopLevel(window, [&](NativeBackend& n, WindowId t) { return n.SetColourKey(t, rgb); });
}
bool BeginWindowDrag(WindowId window) {
    return OnTopLevel(window, [](NativeBackend& n, WindowId t) { return n.BeginDrag(t); });
}

bool FocusWindow(WindowId window) {
    return WithWindow(window, [&](Core& core, const WindowRecord& w) {
        // The child is remembered here while the native layer gives the keyboard to its top-level
        // window; Route brings the two together for each key.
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
            core.Capture = window;
            // The previous holder learns of its loss through the queue, not by a direct call, so
            // its handler does not run inside the caller's. Capturing again for the same window
            // tells nobody.
            if (previous != NoWindow && previous != window) {
                Event lost;
                lost.Type = EventType::CaptureLost;
                lost.Window = previous;
                Enqueue(core, Queued{lost, false, 0});
            }
            return core.Native->Capture(w.TopLevel, true);
        }
        // Only the holder can release, so a window that has already lost the mouse cannot take it
        // from the new holder.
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

CCPoint ClientToScreen(WindowId window, CCPoint client) {
    CCRect rect;
    if (!GetWindowRect(window, rect))
        return client;
    return CCPoint{client.x + rect.left, client.y + rect.top};
}

// For an unknown window the point comes back unchanged, as in ClientToScreen, so a caller that
// must tell the difference checks WindowExists first.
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

bool PresentRect(WindowId window, const BackBufferView& buffer, const CCRect& rect) {
    std::shared_ptr<Core> core = Hold();
    if (!core || !buffer.Bits || buffer.Width <= 0 || buffer.Height <= 0 ||
        buffer.Stride < buffer.Width * 4)
        return false;
    // The window thread shows the pixels before returning. Other threads only stage them and leave
    // the native calls to the window thread.
    bool flushNow = OnWindowThread(*core);
    bool queueFlush = false;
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
        CCPoint offset = OffsetInTopLevel(*core, window);
        // A child may draw within its own area only, a top-level window within its whole image.
        int32_t width = w->Kind == WindowKind::Child ? w->Area.Width() : s.Width;
        int32_t height = w->Kind == WindowKind::Child ? w->Area.Height() : s.Height;
        CCRect clip = rect;
        clip = RectIntersect(
            clip, CCRect{0, 0, std::min(width, buffer.Width), std::min(height, buffer.Height)});
        // The window's image ends at the top-level window's edge.
        clip = RectIntersect(clip,
                             CCRect{-offset.x, -offset.y, s.Width - offset.x, s.Height - offset.y});
        // Nothing of the rectangle can be seen, which counts as success: there is simply nothing
        // to copy.
        if (clip.IsEmpty())
            return true;
        for (int32_t y = clip.top; y < clip.bottom; ++y) {
            const uint8_t* source = buffer.Bits +
                                    static_cast<size_t>(buffer.Height - 1 - y) * buffer.Stride +
                                    static_cast<size_t>(clip.left) * 4;
            uint32_t* target = s.Pixels.data() + static_cast<size_t>(y + offset.y) * s.Width +
                               clip.left + offset.x;
            std::memcpy(target, source, static_cast<size_t>(clip.Width()) * 4);
        }
        // The same rectangle moved from the window's own coordinates to those of the top-level
        // image, which Dirty uses.
        CCRect onTop{clip.left + offset.x, clip.top + offset.y, clip.right + offset.x,
                     clip.bottom + offset.y};
        if (s.Dirty.IsEmpty())
            s.Dirty = onTop;
        else
            RectUnion(s.Dirty, onTop);
        // Decided under the lock, so that of several threads presenting at once just one queues
        // the flush; the pixels of the others are covered by the grown Dirty.
        if (!flushNow && !s.FlushQueued) {
            s.FlushQueued = true;
            queueFlush = true;
        }
    }
    // Reached after the lock is released, since FlushPresents takes the same mutex.
    if (flushNow) {
        FlushPresents(*core, top);
    } else if (queueFlush) {
        Queued q;
        q.E.Type = EventType::Paint;
        q.E.Window = top;
        q.Flush = true;
        Enqueue(*core, std::move(q));
    }
    return true;
}

void StartTextInput(WindowId window, const CCRect& area) {
    WithWindow(window, [&](Core& core, const WindowRecord& w) {
        CCRect screen;
        if (GetWindowRect(window, screen)) {
            CCRect top;
            core.Native->GetRect(w.TopLevel, top);
            // The child's corner within its top-level window, because area is in the client
            // coordinates of the given window. For a child at (100, 50), an area starting at (5,
            // 5) is passed on as starting at (105, 55).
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

std::string GetClipboardText() {
    Core* core = Get();
    return core ? core->Native->GetClipboard() : std::string();
}

bool SetClipboardText(const std::string& text) {
    Core* core = Get();
    return core && core->Native->SetClipboard(text);
}

// ---- cursor

void SetCursorImageSource(CursorImageSource source) {
    if (Core* core = Get()) {
        core->CursorSource = std::move(source);
        // The new source may draw the same ids differently, so every image is asked for again on
        // its next use.
        core->KnownCursorImages.clear();
    }
}

bool SetCursor(SystemCursor cursor) {
    Core* core = Get();
    return core && core->Native->SetSystemCursor(cursor);
}

bool SetImageCursor(uint16_t id) {
    Core* core = Get();
    if (!core)
        return false;
    // The native layer was given this image earlier, so the id alone is passed and the source is
    // not asked again.
    if (core->KnownCursorImages.count(id))
        return core->Native->SetImageCursor(id, nullptr);
    if (!core->CursorSource)
        return false;
    std::optional<CursorImage> image = core->CursorSource(id);
    // The pixel count must match the size exactly: a 32 by 32 image needs 1024 entries.
    if (!image || image->Width <= 0 || image->Height <= 0 ||
        image->Pixels.size() != static_cast<size_t>(image->Width) * image->Height)
        return false;
    if (!core->Native->SetImageCursor(id, &*image))
        return false;
    // Remembered only after success, so a failed image is fetched and tried again next time.
    core->KnownCursorImages.insert(id);
    return true;
}

int ShowCursor(bool show) {
    Core* core = Get();
    if (!core)
        return show ? 0 : -1;
    core->ShowCounter += show ? 1 : -1;
    ApplyCursorVisibility(*core);
    return core->ShowCounter;
}

bool WarpCursor(CCPoint screen) {
    Core* core = Get();
    if (!core)
        return false;
    // During an endless drag the real cursor is hidden and stays put; only the virtual position
    // that GetCursorScreenPos reports is moved.
    if (core->EndlessDrag) {
        core->EndlessPoint = screen;
        return true;
    }
    return core->Native->Warp(screen);
}

CCPoint GetCursorScreenPos() {
    Core* core = Get();
    if (!core)
        return CCPoint{};
    return core->EndlessDrag ? core->EndlessPoint : core->Native->CursorPos();
}

bool BeginEndlessDrag(CCPoint anchorScreen) {
    Core* core = Get();
    if (!core)
        return false;
    core->EndlessPoint = anchorScreen;
    // A second call during a drag just moves the virtual position to the new anchor. Drags are not
    // counted, so one EndEndlessDrag ends them.
    if (core->EndlessDrag)
        return true;
    if (!core->Native->SetRelativeMouse(true))
        return false;
    // Set only once relative mode is on, so a refused start leaves the cursor visible and the
    // normal position in use.
    core->EndlessDrag = true;
    ApplyCursorVisibility(*core);
    return true;
}

void EndEndlessDrag(CCPoint showAtScreen) {
    Core* core = Get();
    if (!core || !core->EndlessDrag)
        return;
    // Cleared first, because ApplyCursorVisibility would otherwise keep the cursor hidden. The
    // cursor is moved before it is shown again, so that it appears at its final place.
    core->EndlessDrag = false;
    core->Native->SetRelativeMouse(false);
    core->Native->Warp(showAtScreen);
    ApplyCursorVisibility(*core);
}

bool IsEndlessDragActive() {
    Core* core = Get();
    return core && core->EndlessDrag;
}

namespace detail::loop {

// Queues an event without the merging that PostEvent does for device changes. It uses Get and not
// Hold, so it is meant for the window thread; an event that comes after a stop is discarded.
void EnqueueNative(Event event) {
    Core* core = Get();
    if (!core)
        return;
    Queued q;
    q.E = std::move(event);
    Enqueue(*core, std::move(q));
}

// Adds a relative movement to the virtual position and returns the result. It is not limited to
// the screen: from x = 100 a movement of -250 gives -150, which lets a drag go on past the edge.
CCPoint EndlessMotion(int32_t dx, int32_t dy) {
    Core* core = Get();
    if (!core)
        return CCPoint{};
    core->EndlessPoint.x += dx;
    core->EndlessPoint.y += dy;
    return core->EndlessPoint;
}

bool EndlessActive() {
    Core* core = Get();
    return core && core->EndlessDrag;
}

} // namespace detail::loop

} // namespace platform
