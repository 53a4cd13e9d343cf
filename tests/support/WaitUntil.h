#pragma once

// A real wait for what lies outside the tests' clocks (another process, the X server), polled
// with a bound; and the two fixed waits a test may make, each named for why.

#include <chrono>
#include <functional>
#include <thread>

namespace test_support {

// How a wait lets real time pass: the test's thread sleeps, unless the window's loop runs on
// that thread (a test of the desktop backend in this process), which then goes on delivering
// meanwhile, so that what the test waits for can arrive.
using PassTime = std::function<void(std::chrono::milliseconds)>;

inline void SleepThread(std::chrono::milliseconds time) {
    std::this_thread::sleep_for(time);
}

// True as soon as the condition holds; its last look after the time has passed decides.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
                      const PassTime& pass = SleepThread) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        pass(std::chrono::milliseconds(20));
    }
    return condition();
}

// A fixed wait, only where a test shows that something does NOT happen (no second box, no
// window made another's, a window that stays where it is): there is nothing to poll for, so
// the program is given this long to do the wrong thing. Everything else polls.
inline void Settle(std::chrono::milliseconds time, const PassTime& pass = SleepThread) {
    pass(time);
}

// The pace of a hand on the mouse: between a pointer's arrival and its press, between the steps
// of a drag. It shapes the input, as a user's hand does, and waits for nothing.
inline void HandPace(std::chrono::milliseconds time) {
    std::this_thread::sleep_for(time);
}

} // namespace test_support
