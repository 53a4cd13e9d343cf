#pragma once

// A real wait for what lies outside the tests' clocks (another process, the X server), polled
// with a bound.

#include <chrono>
#include <functional>
#include <thread>

namespace test_support {

// True as soon as the condition holds; its last look after the time has passed decides.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

} // namespace test_support
