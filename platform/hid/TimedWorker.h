#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "platform/Hid.h"

namespace platform::hidbackend {

// Makes blocking calls that cannot be cancelled (reads and writes on a hidraw node) on a thread
// of its own, one at a time, and waits for each only as long as it is told (after a termination
// request no longer than the grace, and past it none is begun). A call that overruns
// its bound is left running and its late result dropped; the worker is broken until it returns,
// and a call made meanwhile waits for it within its own bound, so that no report can follow one
// whose fate is unknown. When the worker is destroyed while a call is still running, its thread
// is left to finish that call and then runs the closing action itself, so that ending never
// waits for the device.
class TimedWorker {
public:
    using Buffer = std::array<std::uint8_t, HidReportSize>;
    // Works on the worker's own copy of the buffer, which stays valid however long it runs.
    using Call = std::function<int(Buffer&)>;
    enum class Outcome { Finished, TimedOut, Refused };

    // close runs exactly once, after the last call has returned.
    explicit TimedWorker(std::function<void()> close);
    ~TimedWorker();
    TimedWorker(const TimedWorker&) = delete;
    TimedWorker& operator=(const TimedWorker&) = delete;

    // On Finished, buffer holds what the call left in it and result what it returned; otherwise
    // both are left as they were. Refused when an earlier call is still running at the end of
    // the bound; the call was not made.
    Outcome Run(Call call, Buffer& buffer, int& result, std::chrono::milliseconds timeout);
    // True while a call that overran its bound has not returned.
    bool IsBroken() const;

private:
    struct State;
    static void Loop(const std::shared_ptr<State>& state);

    std::shared_ptr<State> Shared;
    std::thread Thread;
};

} // namespace platform::hidbackend
