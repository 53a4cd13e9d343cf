#pragma once

// For a test that shows a wait being cut short (by a termination request, say): instead of
// asserting on the time the wait took, the test gives the wait a bound far beyond any run and
// this watchdog lets what is waited for end by itself after a minute. A wait that was not cut
// short then ends with that thing's result, which the test's checks refuse, however loaded the
// machine: what is asserted is an outcome, never a time.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace test_support {

inline constexpr std::chrono::seconds WatchdogDelay{60};

class Watchdog {
public:
    explicit Watchdog(std::function<void()> release, std::chrono::milliseconds after = WatchdogDelay)
        : Thread([this, release = std::move(release), after] {
              std::unique_lock<std::mutex> lock(Mutex);
              if (!Ended.wait_for(lock, after, [this] { return Stopping; }))
                  release();
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> guard(Mutex);
            Stopping = true;
        }
        Ended.notify_all();
        Thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex Mutex;
    std::condition_variable Ended;
    bool Stopping = false;
    std::thread Thread;
};

} // namespace test_support
