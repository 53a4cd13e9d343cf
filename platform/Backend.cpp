// Starting and stopping the backend: the core the other loop files share, the devices-changed
// handler, and the watch for the desktop's termination signals.

#include "platform/Backend.h"
#include "platform/DeviceChanges.h"
#include "platform/EventLoop.h"
#include "platform/LoopInternal.h"

#include <signal.h>

#include <cerrno>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

using namespace loopinternal;

namespace loopinternal {

std::atomic<bool> TerminationFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free);

std::atomic<Core*> Current{nullptr};

namespace {
// What Hold hands out; StartBackend and StopBackend change it with Current.
std::mutex CoreMutex;
std::shared_ptr<Core> TheCore;
} // namespace

std::shared_ptr<Core> Hold() {
    std::lock_guard<std::mutex> guard(CoreMutex);
    return TheCore;
}

} // namespace loopinternal

namespace {

// The handlers of SIGTERM and SIGINT that were in place before ours (the desktop library's, which
// wake its event wait), called after ours has noted the request.
struct sigaction PreviousTerm {};
struct sigaction PreviousInt {};
bool SignalsWatched = false;

void OnTerminationSignal(int signal) {
    // The interrupted code may be about to look at errno.
    const int savedErrno = errno;
    NoteTermination();
    const struct sigaction& previous = signal == SIGINT ? PreviousInt : PreviousTerm;
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL &&
        previous.sa_handler != SIG_IGN && previous.sa_handler)
        previous.sa_handler(signal);
    errno = savedErrno;
}

void WatchTerminationSignals() {
    struct sigaction action {};
    action.sa_handler = &OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    SignalsWatched = sigaction(SIGTERM, &action, &PreviousTerm) == 0 &&
                     sigaction(SIGINT, &action, &PreviousInt) == 0;
    // A signal the program was started to ignore (SIGINT of a background job) stays ignored.
    const auto keepIgnored = [](int signal, const struct sigaction& previous) {
        if (previous.sa_handler == SIG_IGN && !(previous.sa_flags & SA_SIGINFO))
            sigaction(signal, &previous, nullptr);
    };
    keepIgnored(SIGTERM, PreviousTerm);
    keepIgnored(SIGINT, PreviousInt);
}

void StopWatchingTerminationSignals() {
    if (!SignalsWatched)
        return;
    sigaction(SIGTERM, &PreviousTerm, nullptr);
    sigaction(SIGINT, &PreviousInt, nullptr);
    SignalsWatched = false;
}

} // namespace

bool StartBackend(BackendKind kind) {
    std::lock_guard<std::mutex> guard(CoreMutex);
    if (TheCore)
        return false;
    auto core = std::make_shared<Core>();
    core->Kind = kind;
    core->WindowThread = std::this_thread::get_id();
    core->Native =
        kind == BackendKind::Sdl ? detail::MakeSdlBackend() : detail::MakeHeadlessBackend();
    if (!core->Native || !core->Native->Start())
        return false;
    TheCore = core;
    Current.store(core.get());
    ResetTermination();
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
    SetDevicesChangedHandler(nullptr);
    StopWatchingTerminationSignals();
    std::shared_ptr<Core> core;
    {
        std::lock_guard<std::mutex> guard(CoreMutex);
        if (!TheCore)
            return;
        Current.store(nullptr);
        core = std::move(TheCore);
    }
    // A request ends the run it came in; the next run (a test's) starts without it.
    ResetTermination();
    std::vector<WindowId> tops;
    {
        // A present from another thread that holds the core finds no image to write into.
        std::lock_guard<std::mutex> guard(core->TableMutex);
        core->Stagings.clear();
    }
    for (auto& [id, w] : core->Windows)
        if (w.Kind != WindowKind::Child)
            tops.push_back(id);
    for (WindowId id : tops)
        core->Native->DestroyTopLevel(id);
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

} // namespace platform
