// The event queue with its nested loops: routing of input to child windows, timers, the
// delivery of presents queued from other threads, and the termination request.

#include "platform/EventLoop.h"
#include "platform/LoopInternal.h"
#include "platform/Window.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

using namespace loopinternal;

namespace loopinternal {

void Enqueue(Core& core, Queued item) {
    {
        std::lock_guard<std::mutex> guard(core.QueueMutex);
        core.Queue.push_back(std::move(item));
    }
    if (!OnWindowThread(core))
        core.Native->Wake();
}

namespace {

// The descriptor of the termination request: an eventfd, written once a request comes and read
// only to take a request back.
std::atomic<int> TerminationFd{-1};
std::mutex TerminationFdMutex;
static_assert(std::atomic<int>::is_always_lock_free);

int EnsureTerminationFd() {
    const int existing = TerminationFd.load();
    if (existing >= 0)
        return existing;
    std::lock_guard<std::mutex> guard(TerminationFdMutex);
    if (TerminationFd.load() < 0)
        TerminationFd.store(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    return TerminationFd.load();
}

// When the first wait for a device saw the request, in steady-clock ticks; 0 before.
std::atomic<std::chrono::steady_clock::rep> GraceStart{0};

} // namespace

void NoteTermination() {
    TerminationFlag.store(true);
    const int fd = TerminationFd.load();
    if (fd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
    }
}

void ResetTermination() {
    const int fd = EnsureTerminationFd();
    TerminationFlag.store(false);
    if (fd >= 0) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = read(fd, &count, sizeof count);
    }
    GraceStart.store(0);
}

} // namespace loopinternal

namespace {

// The deepest visible child of a top-level window under a client point of it.
WindowId ChildAt(Core& core, WindowId parent, CCPoint point) {
    // Later children lie above earlier ones.
    for (auto it = core.Windows.rbegin(); it != core.Windows.rend(); ++it) {
        const WindowRecord& w = it->second;
        if (w.Kind == WindowKind::Child && w.Owner == parent && w.Visible &&
            RectContainsPoint(w.Area, point))
            return ChildAt(core, w.Id, CCPoint{point.x - w.Area.left, point.y - w.Area.top});
    }
    return parent;
}

// Sends an input event of a top-level window on to the window it is meant for.
Event Route(Core& core, const Event& native) {
    Event e = native;
    if (e.IsMouse() && e.Type != EventType::Wheel && core.Capture != NoWindow &&
        Find(core, core.Capture)) {
        e.Window = core.Capture;
    } else if (e.IsMouse()) {
        e.Window = ChildAt(core, native.Window, native.Client);
    } else if (e.Type == EventType::KeyDown || e.Type == EventType::KeyUp ||
               e.Type == EventType::Character) {
        if (core.Focus != NoWindow && IsSelfOrDescendant(core, core.Focus, native.Window))
            e.Window = core.Focus;
    }
    if (e.IsMouse() && e.Window != native.Window) {
        const WindowRecord* top = Find(core, native.Window);
        CCPoint from = top ? OffsetInTopLevel(core, native.Window) : CCPoint{};
        CCPoint to = OffsetInTopLevel(core, e.Window);
        if (Find(core, e.Window) && Find(core, e.Window)->TopLevel == native.Window) {
            e.Client = CCPoint{native.Client.x + from.x - to.x, native.Client.y + from.y - to.y};
        } else {
            e.Client = ScreenToClient(e.Window, native.Screen);
        }
    }
    return e;
}

enum class Verdict { Deliver, Hold, Drop };

Verdict Judge(Core& core, const Queued& q) {
    if (core.Nested.empty())
        return Verdict::Deliver;
    const NestedLoopRules& rules = *core.Nested.back();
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
            if (q.E.Window != NoWindow && IsSelfOrDescendant(core, q.E.Window, top))
                blocked = true;
        }
    if (!blocked)
        return Verdict::Deliver;
    if (q.E.IsInput())
        return Verdict::Drop;
    if (q.E.Type == EventType::Close)
        return Verdict::Hold;
    return Verdict::Deliver;
}

void FireDueTimers(Core& core) {
    uint32_t now = core.Native->Now();
    for (auto& [key, timer] : core.Timers) {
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
        if (timer.Pending)
            continue;
        int32_t left = static_cast<int32_t>(timer.Due - now);
        best = std::min<uint32_t>(best, left < 0 ? 0u : static_cast<uint32_t>(left));
    }
    return best;
}

void DeliverTo(Core& core, const Event& e) {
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
        auto it = core.Timers.find({e.Window, e.TimerId});
        if (it == core.Timers.end() || it->second.Generation != q.Generation)
            return; // killed or restarted since
        // The next period counts from this delivery, so that a long handler is not followed
        // by a burst of ticks.
        it->second.Pending = false;
        it->second.Due = core.Native->Now() + it->second.Period;
        DeliverTo(core, e);
        return;
    }
    case EventType::Task:
        if (e.Task)
            e.Task();
        return;
    case EventType::DevicesChanged: {
        if (e.Window != NoWindow) {
            DeliverTo(core, e);
            return;
        }
        {
            std::lock_guard<std::mutex> guard(core.QueueMutex);
            core.DevicesChangedQueued = false;
        }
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
        if (!e.Active && core.Capture != NoWindow &&
            IsSelfOrDescendant(core, core.Capture, e.Window)) {
            WindowId lost = core.Capture;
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
    std::lock_guard<std::mutex> guard(core.QueueMutex);
    for (auto it = core.Queue.begin(); it != core.Queue.end();) {
        Queued& q = *it;
        if (!q.Flush && q.E.Window != NoWindow) {
            std::lock_guard<std::mutex> table(core.TableMutex);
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
            ++it;
            continue;
        }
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
        if (q.E.IsInput() && !q.Flush)
            q.E = Route(core, q.E);
        Deliver(core, std::move(q));
        ++delivered;
        if (Get() != &core || QuitRequested(core) || (done && (*done)()))
            break;
        if (!core.Nested.empty() && EndsOnTermination(*core.Nested.back()))
            break;
        FireDueTimers(core);
    }
    return delivered;
}

bool HasDeliverable(Core& core) {
    std::lock_guard<std::mutex> guard(core.QueueMutex);
    for (const Queued& q : core.Queue)
        if (Judge(core, q) != Verdict::Hold)
            return true;
    return false;
}

void WaitForMore(Core& core) {
    if (HasDeliverable(core)) {
        core.Native->Wait(0);
        return;
    }
    core.Native->Wait(TimeToNextTimer(core));
}

} // namespace

bool PostEvent(Event event) {
    std::shared_ptr<Core> core = Hold();
    if (!core)
        return false;
    if (event.Type == EventType::DevicesChanged && event.Window == NoWindow) {
        // Device changes come in bursts; one waiting event stands for all of them.
        std::lock_guard<std::mutex> guard(core->QueueMutex);
        if (core->DevicesChangedQueued)
            return true;
        core->DevicesChangedQueued = true;
    }
    Queued q;
    q.E = std::move(event);
    Enqueue(*core, std::move(q));
    return true;
}

void RequestTermination() {
    NoteTermination();
    // Off the window thread the loop is woken to see it; on it, the loop sees it next round.
    std::shared_ptr<Core> core = Hold();
    if (core && !OnWindowThread(*core))
        core->Native->Wake();
}

bool TerminationRequested() {
    return TerminationFlag.load();
}

int TerminationDescriptor() {
    return EnsureTerminationFd();
}

std::chrono::steady_clock::time_point DeviceWaitEnd(std::chrono::steady_clock::time_point deadline) {
    using std::chrono::steady_clock;
    if (!TerminationFlag.load())
        return deadline;
    steady_clock::rep start = GraceStart.load();
    if (start == 0) {
        const steady_clock::rep now = steady_clock::now().time_since_epoch().count();
        // The first to see the request starts the grace for every wait.
        if (GraceStart.compare_exchange_strong(start, now))
            start = now;
    }
    const steady_clock::time_point graceEnd =
        steady_clock::time_point(steady_clock::duration(start)) + TerminationGrace;
    return std::min(deadline, graceEnd);
}

bool SleepForDevice(std::chrono::milliseconds time) {
    using namespace std::chrono;
    const steady_clock::time_point wanted = steady_clock::now() + time;
    for (;;) {
        const steady_clock::time_point end = DeviceWaitEnd(wanted);
        // Rounded up: a poll of the milliseconds left, rounded down, would wake before the end.
        const auto left = ceil<milliseconds>(end - steady_clock::now()).count();
        if (left <= 0)
            return end == wanted;
        // The descriptor wakes the sleep on a request, which then only goes on for the grace.
        pollfd entry{TerminationFlag.load() ? -1 : TerminationDescriptor(), POLLIN, 0};
        poll(&entry, 1, static_cast<int>(left));
    }
}

void SleepUnlessTerminated(uint32_t milliseconds) {
    std::shared_ptr<Core> core = Hold();
    if (core && core->Kind == BackendKind::Headless) {
        core->Native->Sleep(milliseconds);
        return;
    }
    using namespace std::chrono;
    const steady_clock::time_point end = steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!TerminationFlag.load()) {
        const auto left = ceil<std::chrono::milliseconds>(end - steady_clock::now()).count();
        if (left <= 0)
            return;
        pollfd entry{TerminationDescriptor(), POLLIN, 0};
        poll(&entry, 1, static_cast<int>(left));
    }
}

bool PostTask(std::function<void()> task) {
    Event e;
    e.Type = EventType::Task;
    e.Task = std::move(task);
    return PostEvent(std::move(e));
}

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
        if (Get() != core || QuitRequested(*core))
            break;
        WaitForMore(*core);
    }
    if (Get() != core)
        return 0;
    std::lock_guard<std::mutex> guard(core->QueueMutex);
    core->QuitPosted = false;
    return core->QuitCode;
}

int DispatchPending() {
    std::shared_ptr<Core> held = Hold();
    Core* core = held.get();
    if (!core)
        return 0;
    core->Native->Wait(0);
    return DeliverReady(*core, nullptr);
}

NestedLoopResult RunNestedLoop(const std::function<bool()>& done, const NestedLoopRules& rules) {
    std::shared_ptr<Core> held = Hold();
    Core* core = held.get();
    if (!core)
        return NestedLoopResult::Quit;
    core->Nested.push_back(&rules);
    NestedLoopResult result = NestedLoopResult::Done;
    while (true) {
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
        if (done())
            break;
        WaitForMore(*core);
    }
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

bool KillTimer(WindowId window, uint32_t id) {
    Core* core = Get();
    if (!core)
        return false;
    return core->Timers.erase({window, id}) > 0;
}

namespace detail::loop {

void EnqueueNative(Event event) {
    Core* core = Get();
    if (!core)
        return;
    Queued q;
    q.E = std::move(event);
    Enqueue(*core, std::move(q));
}

} // namespace detail::loop

} // namespace platform
