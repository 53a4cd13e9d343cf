#include "platform/hid/TimedWorker.h"

#include "platform/EventLoop.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace platform::hidbackend {

// Shared by the owner and the thread, so that a thread left behind by the destructor still has
// everything it touches.
struct TimedWorker::State {
    std::mutex Mutex;
    std::condition_variable Wake;
    std::condition_variable Finished;
    std::function<void()> Close;
    Call Pending;
    Buffer Data{};
    int Result = 0;
    bool Running = false; // a call is waiting for the thread or being made
    bool Done = false;
    bool Broken = false;  // the running call overran its bound
    bool Stopping = false;
    bool Detached = false; // the thread, not the destructor, runs Close
};

TimedWorker::TimedWorker(std::function<void()> close) : Shared(std::make_shared<State>()) {
    Shared->Close = std::move(close);
    Thread = std::thread([state = Shared] { Loop(state); });
}

TimedWorker::~TimedWorker() {
    bool detached = false;
    {
        std::lock_guard<std::mutex> guard(Shared->Mutex);
        Shared->Stopping = true;
        detached = Shared->Detached = Shared->Running;
    }
    Shared->Wake.notify_all();
    if (detached) {
        Thread.detach();
        return;
    }
    Thread.join();
    if (Shared->Close)
        Shared->Close();
}

namespace {

// How often a wait looks for a termination request, which cannot wake a condition variable from
// the signal handler.
constexpr std::chrono::milliseconds TerminationLookMs{20};

// Waits on the condition until done() holds or the device's wait must end; a termination
// request shortens it to the grace.
template <typename Done>
bool WaitBounded(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                 std::chrono::steady_clock::time_point deadline, Done done) {
    for (;;) {
        if (done())
            return true;
        const auto now = std::chrono::steady_clock::now();
        const auto end = DeviceWaitEnd(deadline);
        if (now >= end)
            return false;
        condition.wait_until(lock, std::min(end, now + TerminationLookMs));
    }
}

} // namespace

TimedWorker::Outcome TimedWorker::Run(Call call, Buffer& buffer, int& result,
                                      std::chrono::milliseconds timeout) {
    State& state = *Shared;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> lock(state.Mutex);
    // A call that overran may still return in time for this one.
    if (!WaitBounded(state.Finished, lock, deadline, [&state] { return !state.Running; }))
        return Outcome::Refused;
    // Past the grace of a termination request no call is begun.
    if (DeviceWaitEnd(deadline) <= std::chrono::steady_clock::now())
        return Outcome::Refused;
    state.Pending = std::move(call);
    state.Data = buffer;
    state.Running = true;
    state.Done = false;
    state.Wake.notify_all();
    if (!WaitBounded(state.Finished, lock, deadline, [&state] { return state.Done; })) {
        state.Broken = true;
        return Outcome::TimedOut;
    }
    buffer = state.Data;
    result = state.Result;
    return Outcome::Finished;
}

bool TimedWorker::IsBroken() const {
    std::lock_guard<std::mutex> guard(Shared->Mutex);
    return Shared->Broken;
}

void TimedWorker::Loop(const std::shared_ptr<State>& state) {
    std::unique_lock<std::mutex> lock(state->Mutex);
    for (;;) {
        state->Wake.wait(lock, [&state] { return state->Stopping || state->Running; });
        if (state->Stopping)
            break;
        Call call = std::move(state->Pending);
        state->Pending = nullptr;
        Buffer data = state->Data;
        lock.unlock();
        const int result = call(data);
        lock.lock();
        state->Data = data;
        state->Result = result;
        state->Running = false;
        state->Broken = false;
        state->Done = true;
        state->Finished.notify_all();
    }
    const bool closeHere = state->Detached;
    lock.unlock();
    if (closeHere && state->Close)
        state->Close();
}

} // namespace platform::hidbackend
